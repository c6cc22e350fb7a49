// The trace writer: the original file's blocks in their order, the general
// parameters (and edited key events) rebuilt, a new map and checksum.
#include "sor/writer.h"

#include "sor/blockMap.h"
#include "sor/checksum.h"
#include "sor/fiberEnd.h"
#include "sor/fieldWalk.h"
#include "sor/hexFields.h"
#include "text/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sor {

namespace {

constexpr std::int64_t kRevision = 200;
constexpr std::string_view kStandardBlocks[] = {"GenParams", "SupParams", "FxdParams", "KeyEvents", "DataPts"};

bool isStandard(std::string_view name)
{
    return std::find(std::begin(kStandardBlocks), std::end(kStandardBlocks), name) != std::end(kStandardBlocks);
}

void putU16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void putZeros(std::string& out, std::size_t n)
{
    out.append(n, '\0');
}
// A text field: its bytes up to any zero byte, then the zero byte that ends it.
void putText(std::string& out, std::string_view text)
{
    out += text.substr(0, text.find('\0'));
    out += '\0';
}
// Exactly `n` bytes: cut, or padded with zero bytes.
void putFixed(std::string& out, std::string_view bytes, std::size_t n)
{
    bytes = bytes.substr(0, std::min(bytes.size(), n));
    out += bytes;
    putZeros(out, n - bytes.size());
}

std::int64_t clampTo(double v, std::int64_t lo, std::int64_t hi)
{
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(v), static_cast<double>(lo), static_cast<double>(hi)));
}

std::uint32_t readU16(std::string_view b, std::size_t at)
{
    if (at + 2 > b.size())
        return 0;
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::int32_t readI32(std::string_view b, std::size_t at)
{
    if (at + 4 > b.size())
        return 0;
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = u << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(u);
}

// One block of the new file, its name included.
struct OutBlock {
    std::string name;
    std::int64_t revision = kRevision;
    std::string bytes; // empty for a listed block of size 0
};

// The general parameters as stored, every field kept raw so that an unedited text
// is written back with the very bytes it had.
struct StoredGenParams {
    std::string lang, cableId, fiberId, locationA, locationB, cableCode, buildCondition, operatorName, comment;
    std::uint16_t fiberType = 0, wavelength = 0;
    std::int32_t userOffset = 0, userOffsetDistance = 0;
};

StoredGenParams storedGenParams(const OtdrRawData& record)
{
    StoredGenParams g;
    auto span = record.blockSpan("GenParams");
    if (!span) {
        // No block to copy from: the record's (empty) texts.
        const GenParam& r = record.GeneralParams;
        g.lang = r.Lang;
        g.cableId = r.CableID;
        g.fiberId = r.FiberID;
        g.locationA = r.LocationA;
        g.locationB = r.LocationB;
        g.cableCode = r.CableCode;
        g.buildCondition = r.BuildCondition;
        g.operatorName = r.Operator;
        g.comment = r.Comment;
        return g;
    }
    FieldWalk walk(clampedCut(record.Content, span->body, span->end));
    g.lang = walk.fixed(2);
    g.cableId = walk.zeroTerminated();
    g.fiberId = walk.zeroTerminated();
    if (!record.RevisionOne)
        g.fiberType = walk.u16();
    g.wavelength = walk.u16();
    g.locationA = walk.zeroTerminated();
    g.locationB = walk.zeroTerminated();
    g.cableCode = walk.zeroTerminated();
    g.buildCondition = walk.fixed(2);
    g.userOffset = walk.i32();
    if (!record.RevisionOne)
        g.userOffsetDistance = walk.i32();
    g.operatorName = walk.zeroTerminated();
    g.comment = walk.zeroTerminated();
    return g;
}

class GenParamsWriter {
public:
    GenParamsWriter(const TextEncoder& encode, std::vector<std::string>& notes) : encode_(encode), notes_(notes) {}

    // The stored bytes, or the edit in the trace's code page (UTF-8 when it cannot hold it).
    std::string field(const std::string& stored, const std::optional<std::string>& edit, const char* label)
    {
        if (!edit)
            return stored;
        if (!encode_)
            return *edit;
        const auto encoded = encode_(*edit);
        if (!encoded) {
            notes_.push_back(std::string(label) + " written as UTF-8: the trace's code page cannot hold \"" + *edit +
                             "\"");
            return *edit;
        }
        // Stored bytes that are valid UTF-8 read back as UTF-8 (text::decodeText): code-page
        // bytes that happen to be ("РЁ" in Windows-1251 is the UTF-8 of "Ш") would come back
        // as another text.
        if (*encoded != *edit && text::isValidUtf8(*encoded)) {
            notes_.push_back(std::string(label) + " written as UTF-8: in the trace's code page \"" + *edit +
                             "\" would read back as \"" + *encoded + "\"");
            return *edit;
        }
        return *encoded;
    }

private:
    const TextEncoder& encode_;
    std::vector<std::string>& notes_;
};

std::string genParamsBlock(const OtdrRawData& record, const TraceEdits& edits, const TextEncoder& encode,
                           std::vector<std::string>& notes)
{
    const StoredGenParams g = storedGenParams(record);
    GenParamsWriter w(encode, notes);
    std::string out;
    putText(out, "GenParams");
    putFixed(out, g.lang, 2);
    putText(out, w.field(g.cableId, edits.CableID, "Cable id"));
    putText(out, w.field(g.fiberId, edits.FiberID, "Fiber id"));
    putU16(out, g.fiberType);
    putU16(out, g.wavelength);
    putText(out, w.field(g.locationA, edits.LocationA, "Location A"));
    putText(out, w.field(g.locationB, edits.LocationB, "Location B"));
    putText(out, g.cableCode);
    putFixed(out, g.buildCondition, 2);
    putU32(out, static_cast<std::uint32_t>(g.userOffset));
    putU32(out, static_cast<std::uint32_t>(g.userOffsetDistance));
    putText(out, w.field(g.operatorName, edits.Operator, "Operator"));
    putText(out, w.field(g.comment, edits.Comment, "Comment"));
    return out;
}

// Revision-1 fixed parameters with the five fields revision 2 adds, as zeros: the
// acquisition offset distance, averaging time, acquisition range distance, trace
// type and display window. A block cut short keeps its cut: nothing is added past
// the last field it holds, so the widened block reads back with the same values
// (zeros placed after a cut would read as fields the trace never had).
std::string widenFixedParams(std::string_view body)
{
    const std::size_t n = readU16(body, 12); // pulse widths
    const std::size_t arrays = 14 + 10 * n;  // past the widths, spacings and counts
    std::string out;
    bool whole = true; // every field so far was in the block
    auto copy = [&](std::size_t from, std::size_t to) {
        if (!whole)
            return;
        out += clampedCut(body, static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
        whole = body.size() >= to;
    };
    auto zeros = [&](std::size_t count) {
        if (whole)
            putZeros(out, count);
    };
    copy(0, 12); // date, unit, wavelength, acquisition offset
    zeros(4);    // acquisition offset distance
    copy(12, arrays);
    copy(arrays, arrays + 10); // group index, backscatter, averages
    zeros(2);                  // averaging time
    copy(arrays + 10, arrays + 14);
    zeros(4); // acquisition range distance
    // Front panel offset .. end-of-fibre threshold: older layouts end before them.
    if (body.size() > arrays + 14) {
        copy(arrays + 14, arrays + 30);
        zeros(2 + 16); // trace type, window
    }
    return out;
}

// The events of a key-events block walked by their structure; nullopt when they do not fit.
struct StoredEvents {
    std::vector<std::pair<std::size_t, std::size_t>> fixed; // [start, end) of each event's fixed fields
    std::vector<std::string_view> comments;                 // each comment, its zero byte not included
    std::size_t summary = 0;                                // where the summary starts
};

std::optional<StoredEvents> walkStoredEvents(std::string_view body, std::size_t fixedBytes)
{
    constexpr std::size_t kSummaryBytes = 22;
    if (body.size() < 2)
        return std::nullopt;
    const std::size_t count = readU16(body, 0);
    StoredEvents s;
    std::size_t at = 2;
    for (std::size_t i = 0; i < count; ++i) {
        if (fixedBytes > body.size() - at)
            return std::nullopt;
        const std::size_t zero = body.find('\0', at + fixedBytes);
        if (zero == std::string_view::npos)
            return std::nullopt;
        s.fixed.emplace_back(at, at + fixedBytes);
        s.comments.push_back(body.substr(at + fixedBytes, zero - at - fixedBytes));
        at = zero + 1;
    }
    if (kSummaryBytes > body.size() - at)
        return std::nullopt;
    s.summary = at;
    return s;
}

// Revision-1 key events with the five markers of revision 2, as zeros.
std::optional<std::string> widenKeyEvents(std::string_view body)
{
    auto s = walkStoredEvents(body, 22);
    if (!s)
        return std::nullopt;
    std::string out(body.substr(0, 2));
    for (std::size_t i = 0; i < s->fixed.size(); ++i) {
        out += body.substr(s->fixed[i].first, 22);
        putZeros(out, 20);
        putText(out, s->comments[i]);
    }
    out += body.substr(s->summary);
    return out;
}

constexpr std::int64_t kUnknownTravelTime = 1LL << 31;

// `keepNumbers`: the events' own numbers (the trace's events saved again) rather than 1..n (a list
// the user edited).
// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
std::string keyEventsBody(const OtdrRawData& record, const std::vector<OTDREvent>& events, bool keepNumbers = false,
                          std::optional<double> totalLoss = std::nullopt)
{
    std::string_view stored;
    if (auto span = record.blockSpan("KeyEvents"))
        stored = clampedCut(record.Content, span->body, span->end);
    const std::size_t fixedBytes = record.RevisionOne ? 22 : 42;
    auto walked = walkStoredEvents(stored, fixedBytes);

    // "No reflectance" as this trace stores it: one of the two markers, else 0.
    std::int32_t none = 0;
    if (walked)
        for (const auto& f : walked->fixed)
            if (const std::int32_t r = readI32(stored, f.first + 10); r <= -2147483647)
                none = r;

    // Travel time in 100 ps per scaled distance, the inverse of the reader's rule.
    const double perTick = 0.0001 * record.FixedParams.FiberSpeed;
    const bool speed = perTick > 0 && std::isfinite(perTick);
    std::optional<std::int64_t> endTravel; // of the first end-of-fibre event
    std::string out;
    putU16(out, static_cast<std::uint32_t>(std::min<std::size_t>(events.size(), 0xffff)));
    for (std::size_t i = 0; i < events.size() && i < 0xffff; ++i) {
        const OTDREvent& e = events[i];
        putU16(out, static_cast<std::uint32_t>(keepNumbers ? std::clamp<std::int64_t>(e.EventNumber, 0, 0xffff)
                                                           : static_cast<std::int64_t>(i + 1)));
        // Without a usable fibre speed the reader places a time of 0 at 0 and any other
        // time at infinity (an infinite speed) or at 0 (none): the time that reads back
        // as the same position.
        const std::int64_t travel = std::isnan(e.EventLocM) ? kUnknownTravelTime
                                    : speed                 ? clampTo(e.EventLocM / perTick, 0, kUnknownTravelTime - 1)
                                    : std::isinf(e.EventLocM) ? 1
                                                              : 0;
        putU32(out, static_cast<std::uint32_t>(travel));
        if (!endTravel && isEndOfFiber(e) && travel < kUnknownTravelTime)
            endTravel = travel;
        putU16(out, static_cast<std::uint32_t>(clampTo(e.Slope * 1000, -32768, 32767)));
        putU16(out, static_cast<std::uint32_t>(clampTo(e.SpliceLoss * 1000, -32768, 32767)));
        const std::int64_t reflectance = e.RefLoss ? clampTo(*e.RefLoss * 1000, -2147483646, 2147483647) : none;
        putU32(out, static_cast<std::uint32_t>(reflectance));
        std::string type = e.EventType.substr(0, 8);
        type.resize(8, ' ');
        out += type;
        for (std::int64_t marker :
             {e.EndOfPreviousEvent, e.BegOfCurrentEvent, e.EndOfCurrentEvent, e.BegOfNextEvent, e.PeakCurrentEvent})
            putU32(out, static_cast<std::uint32_t>(std::clamp<std::int64_t>(marker, 0, 0xffffffffLL)));
        putText(out, e.Comment);
    }
    // The summary as stored; without one, the record's total loss and return loss.
    if (walked) {
        out += stored.substr(walked->summary, 22);
    } else if (stored.size() >= 24) {
        out += stored.substr(stored.size() - 22);
    } else {
        putU32(out, static_cast<std::uint32_t>(clampTo(record.TotalLoss.value_or(0) * 1000, INT32_MIN, INT32_MAX)));
        putZeros(out, 8);
        putU16(out, static_cast<std::uint32_t>(clampTo(record.ORL.value_or(0) * 1000, 0, 0xffff)));
        putZeros(out, 8);
    }
    if (totalLoss) {
        // The new total loss and where it was measured: from the start to the end of the fibre.
        const std::size_t summary = out.size() - 22;
        std::string fields;
        putU32(fields, static_cast<std::uint32_t>(clampTo(*totalLoss * 1000, INT32_MIN, INT32_MAX)));
        putU32(fields, 0);
        putU32(fields, static_cast<std::uint32_t>(endTravel.value_or(0)));
        out.replace(summary, fields.size(), fields);
    }
    return out;
}

std::string named(std::string_view name, std::string_view body)
{
    std::string out;
    putText(out, name);
    out += body;
    return out;
}

// The original file's blocks, in order, without the checksum: from the map, or
// when the reader could not use it, the blocks it found by their names.
std::vector<MapEntry> originalBlocks(const OtdrRawData& record, std::vector<std::string>& notes)
{
    if (record.BlocksFromMap) {
        auto map = readBlockMap(record.Content, record.HexContent);
        if (auto* m = std::get_if<BlockMap>(&map))
            return m->entries;
    }
    std::vector<MapEntry> found;
    for (const auto& [name, span] : record.BlockSpans)
        found.push_back({name, kRevision, span.end - span.header, span.header});
    std::sort(found.begin(), found.end(), [](const MapEntry& a, const MapEntry& b) { return a.offset < b.offset; });
    notes.push_back("the trace's map does not match its blocks: only the blocks found by their names are kept");
    return found;
}

// What the original file holds past the end of its last listed block (one instrument
// writes a second checksum there); found by the map only, as blocks found by their
// names run to the file's end.
std::string_view bytesAfterBlocks(const OtdrRawData& record, const std::vector<MapEntry>& blocks)
{
    if (!record.BlocksFromMap)
        return {};
    std::int64_t end = 0;
    for (const MapEntry& entry : blocks)
        end = std::max(end, entry.offset + entry.size);
    return clampedCut(record.Content, end, static_cast<std::int64_t>(record.Content.size()));
}

} // namespace

bool checksumMismatched(const OtdrRawData& record)
{
    return record.ChecksumOk == false;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
WriteResult writeSor(const OtdrRawData& record, const TraceEdits& edits, const TextEncoder& encode)
{
    WriteResult result;
    if (record.Content.empty() || record.BlockSpans.empty()) {
        result.error = "the trace's file bytes are not loaded";
        return result;
    }
    const std::string_view content = record.Content;
    std::vector<OutBlock> blocks;
    bool haveGen = false, haveEvents = false;
    const std::vector<MapEntry> original = originalBlocks(record, result.notes);
    for (const MapEntry& entry : original) {
        if (entry.name == "Cksum" || entry.name == "Map")
            continue;
        // The block the reader decoded under this name (a name listed twice is
        // decoded once; the other copy is kept as it is).
        const auto decoded = record.blockSpan(entry.name);
        const bool isDecoded = decoded && decoded->header == entry.offset;
        const BlockSpan span = isDecoded ? *decoded : BlockSpan{entry.offset, entry.offset, entry.offset + entry.size};
        OutBlock block{entry.name, isStandard(entry.name) ? kRevision : entry.revision, {}};
        if (entry.size == 0 && !(isDecoded && entry.name == "GenParams")) {
            block.revision = entry.revision;
            blocks.push_back(std::move(block));
            continue;
        }
        const std::string_view whole = clampedCut(content, span.header, span.end);
        // In revision 1 most blocks carry no name; a few vendor blocks do.
        std::string_view body = whole;
        bool hasName = !record.RevisionOne || (whole.size() > entry.name.size() && whole.starts_with(entry.name) &&
                                               whole[entry.name.size()] == '\0');
        if (isDecoded)
            body = clampedCut(content, span.body, span.end);
        else if (hasName)
            body = whole.substr(std::min(whole.size(), entry.name.size() + 1));

        if (isDecoded && entry.name == "GenParams") {
            block.bytes = genParamsBlock(record, edits, encode, result.notes);
            haveGen = true;
        } else if (isDecoded && entry.name == "KeyEvents" && edits.Events) {
            block.bytes = named(entry.name, keyEventsBody(record, *edits.Events, false, edits.TotalLoss));
            haveEvents = true;
        } else if (isDecoded && record.RevisionOne && entry.name == "KeyEvents") {
            auto widened = widenKeyEvents(body);
            block.bytes = named(entry.name, widened ? *widened
                                                    : keyEventsBody(
                                                          record,
                                                          [&] {
                                                              std::vector<OTDREvent> events;
                                                              for (const auto& [number, e] : record.Events)
                                                                  events.push_back(e);
                                                              return events;
                                                          }(),
                                                          true));
            haveEvents = true;
        } else if (isDecoded && record.RevisionOne && entry.name == "FxdParams") {
            block.bytes = named(entry.name, widenFixedParams(body));
        } else {
            block.bytes = named(entry.name, body);
            haveEvents = haveEvents || (isDecoded && entry.name == "KeyEvents");
        }
        blocks.push_back(std::move(block));
    }
    if (!haveGen)
        blocks.insert(blocks.begin(),
                      OutBlock{"GenParams", kRevision, genParamsBlock(record, edits, encode, result.notes)});
    if (edits.Events && !haveEvents) {
        auto at = std::find_if(blocks.begin(), blocks.end(), [](const OutBlock& b) { return b.name == "FxdParams"; });
        at = at == blocks.end() ? blocks.end() : at + 1;
        blocks.insert(at, OutBlock{"KeyEvents", kRevision,
                                   named("KeyEvents", keyEventsBody(record, *edits.Events, false, edits.TotalLoss))});
    }

    // The map: its name, the format revision, its own size, the block count with
    // itself, then each block's name, revision and size, the checksum last.
    std::string entries;
    for (const OutBlock& b : blocks) {
        putText(entries, b.name);
        putU16(entries, static_cast<std::uint32_t>(b.revision));
        putU32(entries, static_cast<std::uint32_t>(b.bytes.size()));
    }
    putText(entries, "Cksum");
    putU16(entries, kRevision);
    putU32(entries, 8);
    std::string& out = result.bytes;
    putText(out, "Map");
    putU16(out, kRevision);
    putU32(out, static_cast<std::uint32_t>(4 + 2 + 4 + 2 + entries.size()));
    putU16(out, static_cast<std::uint32_t>(blocks.size() + 2));
    out += entries;
    for (const OutBlock& b : blocks)
        out += b.bytes;
    putText(out, "Cksum");
    putU16(out, crcOver(0xffff, out));
    out += bytesAfterBlocks(record, original);
    return result;
}

} // namespace sor
