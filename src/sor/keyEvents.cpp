// "KeyEvents": the events the instrument's analysis found, the total loss and
// return loss of its summary, and the fibre length from the end-of-fibre event.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/fiberEnd.h"

#include <cmath>
#include <limits>

namespace sor {

namespace {

// The block's fields: a u16 event count, the events back to back (fixed fields,
// then a zero-terminated comment), then the summary. Some writers leave stale
// bytes after the summary inside the block.
constexpr std::int64_t kEventCountBytes = 2;

// Fields of one event, by byte offset from its start.
struct EventLayout {
    static constexpr std::int64_t kNumber = 0;       // u16, the stored label; not always 1..n
    static constexpr std::int64_t kTravelTime = 2;   // u32, one-way, 100 ps; 2^31 and above: unknown
    static constexpr std::int64_t kSlope = 6;        // i16, 0.001 dB/km, of the fibre leading in
    static constexpr std::int64_t kSpliceLoss = 8;   // i16, 0.001 dB
    static constexpr std::int64_t kReflectance = 10; // i32, 0.001 dB; 0 and kNoReflectance: none
    static constexpr std::int64_t kType = 14;        // char[8]
    static constexpr std::int64_t kTypeBytes = 8;
    static constexpr std::int64_t marker(int i) { return 22 + 4 * i; } // u32, 100 ps, revision 2 only
    static constexpr std::int64_t kFixedBytesRevision2 = 42;           // the comment follows
    static constexpr std::int64_t kFixedBytesRevision1 = 22;           // no markers
    static constexpr std::int64_t kCommentBytesKept = 9;               // what the record keeps of a comment at most
};

// The summary after the last event.
struct SummaryLayout {
    static constexpr std::int64_t kTotalLoss = 0; // i32, 0.001 dB, end to end
    static constexpr std::int64_t kOrl = 12;      // u16, 0.001 dB, optical return loss
    static constexpr std::int64_t kBytes = 22;
};

// Travel times from here on mean "unknown" (a user-added event without a place).
constexpr std::int64_t kUnknownTravelTime = 1LL << 31;
// Stored reflectances that mean "no reflectance".
constexpr std::int64_t kNoReflectance[] = {-2147483647LL - 1, -2147483647LL};

struct EventCut {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans; // hex offsets into the body, in file order
    std::optional<std::int64_t> summary;                      // byte offset of the summary
};

// The events walked by their structure: fixed fields, comment up to its zero byte,
// and after the last one the summary, all inside `bytes`. The spans are what the
// search finds in a clean block: an event runs to the end of its comment's zero
// byte, the last one to just before it.
std::optional<EventCut> walkEvents(std::string_view bytes, std::string_view hex, std::int64_t fixedBytes)
{
    const auto size = static_cast<std::int64_t>(bytes.size());
    HexBody fields(hex);
    const std::int64_t count = fields.value(0, kEventCountBytes);
    if (fields.truncated())
        return std::nullopt;
    EventCut cut;
    std::int64_t at = kEventCountBytes;
    for (std::int64_t i = 0; i < count; ++i) {
        if (fixedBytes > size - at)
            return std::nullopt;
        const std::size_t zero = bytes.find('\0', static_cast<std::size_t>(at + fixedBytes));
        if (zero == std::string_view::npos)
            return std::nullopt;
        const auto end = static_cast<std::int64_t>(zero);
        cut.spans.emplace_back(2 * at, 2 * (i + 1 == count ? end : end + 1));
        at = end + 1;
    }
    if (SummaryLayout::kBytes > size - at)
        return std::nullopt;
    cut.summary = at;
    return cut;
}

// Without a structure that fits, the summary is taken as the block's last bytes.
std::optional<std::int64_t> trailingSummary(std::int64_t size)
{
    if (size < kEventCountBytes + SummaryLayout::kBytes)
        return std::nullopt;
    return size - SummaryLayout::kBytes;
}

double round3(double x)
{
    return std::round(x * 1000) / 1000;
}

// "0200" for event number 2: the number as a 2-byte little-endian field.
std::string eventNumberText(std::int64_t number)
{
    std::string bytes{static_cast<char>(number & 0xff), static_cast<char>((number >> 8) & 0xff)};
    return toHex(bytes);
}

// Position in scaled distance, where the stored travel time puts it (not moved to
// a sample: the instrument's own display shows it there too).
double eventPosition(std::int64_t travel, const FixInfo& fixed)
{
    if (travel >= kUnknownTravelTime)
        return std::numeric_limits<double>::quiet_NaN();
    double loc = 0.0001 * static_cast<double>(travel) * fixed.FiberSpeed; // travel time in 0.1 ns
    if (std::isnan(loc))
        return 0; // no fibre speed (group index 0) and no travel time
    return round3(loc);
}

// dB, or nullopt for the values that mean "none": the two markers, and 0, which
// non-reflective events store (and a saturated one that could not be measured):
// no connector reflects all the light back.
std::optional<double> reflectanceDb(std::int64_t stored)
{
    for (std::int64_t none : kNoReflectance)
        if (stored == none)
            return std::nullopt;
    if (stored == 0)
        return std::nullopt;
    return static_cast<double>(stored) / 1000; // -40.574, not -40.574000000000005
}

} // namespace

std::optional<std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>>
OtdrRawData::mapKeyEvents(std::string_view body, std::int64_t fixedBytes) const
{
    const auto L = static_cast<std::int64_t>(body.size());
    const std::int64_t fixedHex = 2 * fixedBytes;
    // The last event stops before the summary and the zero byte of its comment.
    const std::int64_t summaryHex = 2 * (SummaryLayout::kBytes + 1);
    HexBody fields(body);
    const std::int64_t count = fields.value(0, kEventCountBytes);
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> spans;
    std::int64_t start = 2 * kEventCountBytes;
    for (std::int64_t i = 1; i <= count; ++i) {
        if (i == count) {
            spans[i] = {start, L - summaryHex};
            break;
        }
        // The next event starts with its number, on a byte boundary, past this event's fixed fields.
        std::string next = eventNumberText(i + 1);
        auto from = static_cast<std::size_t>(start + fixedHex);
        std::size_t end = std::string_view::npos;
        while (from < body.size()) {
            std::size_t hit = body.find(next, from);
            if (hit == std::string_view::npos || hit % 2 == 0) {
                end = hit;
                break;
            }
            from = hit + 1;
        }
        if (end == std::string_view::npos)
            return std::nullopt;
        spans[i] = {start, static_cast<std::int64_t>(end)};
        start = static_cast<std::int64_t>(end);
    }
    return spans;
}

void OtdrRawData::getKeyEvents(std::vector<Warning>& warnings)
{
    Events.clear();
    auto span = blockSpan("KeyEvents");
    if (!span) {
        warnMissing(warnings, "KeyEvents");
        return;
    }
    const std::int64_t fixedBytes = RevisionOne ? EventLayout::kFixedBytesRevision1 : EventLayout::kFixedBytesRevision2;
    std::string_view body = hexBody(*this, *span);
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    if (auto cut = walkEvents(textBody(*this, *span), body, fixedBytes)) {
        spans = std::move(cut->spans);
    } else {
        warn(warnings, "KeyEvents", WarningKind::EventsSearched,
             "KeyEvents events do not fit the block: they are cut by searching for their numbers");
        auto found = mapKeyEvents(body, fixedBytes);
        if (!found) {
            warn(warnings, "KeyEvents", WarningKind::EventsUnreadable, "pattern not found: " + cappedHex(body));
            return;
        }
        for (const auto& [index, range] : *found)
            spans.push_back(range);
    }

    bool malformed = false;
    for (const auto& range : spans) {
        std::string_view text = clampedCut(body, range.first, range.second);
        // A last event that ends before it starts (or before its number) is not an event.
        if (range.second < range.first + 4) {
            malformed = true;
            continue;
        }
        using E = EventLayout;
        HexBody e(text);
        OTDREvent ev;
        ev.EventNumber = e.value(E::kNumber, 2);
        ev.EventLocM = eventPosition(e.value(E::kTravelTime, 4), FixedParams);
        ev.Slope = static_cast<double>(e.signedValue(E::kSlope)) / 1000;
        ev.SpliceLoss = static_cast<double>(e.signedValue(E::kSpliceLoss)) / 1000;
        ev.RefLoss = reflectanceDb(e.signed32(E::kReflectance));
        ev.EventType = e.bytes(E::kType, E::kTypeBytes);
        if (!RevisionOne) {
            ev.EndOfPreviousEvent = e.value(E::marker(0), 4);
            ev.BegOfCurrentEvent = e.value(E::marker(1), 4);
            ev.EndOfCurrentEvent = e.value(E::marker(2), 4);
            ev.BegOfNextEvent = e.value(E::marker(3), 4);
            ev.PeakCurrentEvent = e.value(E::marker(4), 4);
        }
        if (e.truncated())
            malformed = true;

        // The comment: at most 9 bytes after the fixed fields, its zero byte kept
        // when inside; one that leaves at most 2 bytes after them is not kept.
        const auto n = static_cast<std::int64_t>(text.size());
        const std::int64_t commentHex = 2 * fixedBytes;
        const std::int64_t keptHex = commentHex + 2 * E::kCommentBytesKept;
        if (n > commentHex + 4)
            ev.Comment = fromHex(text.substr(static_cast<std::size_t>(commentHex),
                                             static_cast<std::size_t>(std::min(n, keptHex) - commentHex)));
        Events[ev.EventNumber] = std::move(ev);
    }
    if (malformed)
        warnTruncated(warnings, "KeyEvents");
}

void OtdrRawData::getTotalLoss()
{
    TotalLoss.reset();
    ORL.reset();
    auto span = blockSpan("KeyEvents");
    if (!span)
        return;
    const std::int64_t fixedBytes = RevisionOne ? EventLayout::kFixedBytesRevision1 : EventLayout::kFixedBytesRevision2;
    const std::string_view bytes = textBody(*this, *span);
    auto cut = walkEvents(bytes, hexBody(*this, *span), fixedBytes);
    auto summary = cut ? cut->summary : trailingSummary(static_cast<std::int64_t>(bytes.size()));
    if (!summary)
        return;
    HexBody s(hexBody(*this, *span, *summary));
    // Writers that fill no summary store zeros: a link always has some loss.
    if (const std::int64_t total = s.signed32(SummaryLayout::kTotalLoss); total != 0)
        TotalLoss = static_cast<double>(total) / 1000;
    if (const std::int64_t orl = s.value(SummaryLayout::kOrl, 2); orl != 0)
        ORL = static_cast<double>(orl) / 1000;
}

void OtdrRawData::getFiberLength()
{
    FiberLength.reset();
    if (const OTDREvent* end = fiberEndEvent(*this))
        FiberLength = end->EventLocM;
}

} // namespace sor
