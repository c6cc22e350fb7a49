/*
 * Turns field values into little-endian byte strings and joins them into a complete trace file.
 * The body functions produce the bytes of one block each, the builder collects named bodies in
 * call order, and build() puts a map in front of them and, unless switched off, a checksum behind.
 * The map lists the size of each block, so bodies have to be finished before they are added. The
 * revision is given to the body functions and to the builder separately, and the two must agree.
 */
#include "support/sorBuilder.h"

#include <algorithm>

namespace sortest {

std::string u16(std::uint32_t v)
{
    // Low byte first, bits above 16 dropped: 1550 = 0x060E gives 0E 06.
    return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}

std::string u32(std::uint32_t v)
{
    return u16(v & 0xffff) + u16(v >> 16);
}

std::string i16(std::int32_t v)
{
    return u16(static_cast<std::uint16_t>(v));
}

std::string i32(std::int32_t v)
{
    // The cast keeps the two's complement bits: -40000 = 0xFFFF63C0 gives C0 63 FF FF.
    return u32(static_cast<std::uint32_t>(v));
}

std::string cstr(const std::string& text)
{
    // The zero is built by count, since appending the literal "\0" would add nothing.
    return text + std::string(1, '\0');
}

std::string genParamsBody(const GenFields& f, int revision)
{
    const bool two = revision >= 2;
    // The language and build condition go in without a terminator, so changing the length of
    // either shifts every field after it.
    return f.lang + cstr(f.cableId) + cstr(f.fiberId) + (two ? u16(f.fiberType) : "") + u16(f.wavelength) +
           cstr(f.locationA) + cstr(f.locationB) + cstr(f.cableCode) + f.buildCondition + u32(f.userOffset) +
           (two ? u32(f.userOffsetDistance) : "") + cstr(f.operatorName) + cstr(f.comment);
}

std::string supParamsBody(const SupFields& f)
{
    std::string body;
    // No count is written, so only the order tells the texts apart.
    for (const auto& t : f.texts)
        body += cstr(t);
    return body;
}

std::string fxdParamsBody(const FxdFields& f, int revision)
{
    const bool two = revision >= 2;
    // The number of pulse widths is the only count written for the three lists below, so spacings
    // and sample counts need as many entries.
    std::string body = u32(f.timestamp) + f.unit + u16(f.actualWavelength) + i32(f.ao) + (two ? i32(f.aod) : "") +
                       u16(static_cast<std::uint32_t>(f.pulseWidths.size()));
    for (auto p : f.pulseWidths)
        body += u16(p);
    for (auto s : f.dataSpacing)
        body += u32(s);
    for (auto c : f.sampleCounts)
        body += u32(c);
    body += u32(f.groupIndex) + u16(f.backscatter) + u32(f.averages) + (two ? u16(f.averagingTime) : "") + f.tail;
    return body;
}

std::string keyEventsBody(const KeyEventFields& f, int revision)
{
    std::string body = u16(static_cast<std::uint32_t>(f.events.size()));
    for (const auto& e : f.events) {
        body += u16(e.number) + u32(e.travelTime) + i16(e.slope) + i16(e.spliceLoss) + i32(e.reflectance);
        // Cut or padded with spaces to exactly 8 bytes: "1F" gets six spaces. The min keeps the
        // unsigned subtraction from wrapping when the type is longer.
        body += e.type.substr(0, 8) + std::string(8 - std::min<std::size_t>(8, e.type.size()), ' ');
        if (revision >= 2)
            for (auto m : e.markers)
                body += u32(m);
        body += cstr(e.comment);
    }
    // Summary: total loss, fibre start, fibre length, ORL, ORL start, ORL finish.
    body += i32(f.totalLoss) + i32(0) + u32(0) + u16(f.orl) + i32(0) + u32(0);
    return body;
}

std::string dataPtsBody(const std::vector<std::uint16_t>& samples, std::uint16_t scaleFactor)
{
    auto n = static_cast<std::uint32_t>(samples.size());
    // The sample count stands both before and after the group count of 1. Four samples give a
    // 12-byte head and 8 bytes of levels.
    std::string body = u32(n) + u16(1) + u32(n) + u16(scaleFactor);
    body.reserve(body.size() + 2 * samples.size());
    for (auto s : samples)
        body += u16(s);
    return body;
}

SorBuilder& SorBuilder::add(std::string name, std::string body)
{
    blocks_.push_back({std::move(name), std::move(body)});
    return *this;
}

SorBuilder& SorBuilder::addEmpty(std::string name)
{
    blocks_.push_back({std::move(name), {}, true});
    return *this;
}

SorBuilder& SorBuilder::withoutChecksum()
{
    checksum_ = false;
    return *this;
}

SorBuilder& SorBuilder::storedChecksum(std::uint16_t value)
{
    storedChecksum_ = value;
    return *this;
}

SorBuilder& SorBuilder::revisionOne()
{
    revisionOne_ = true;
    return *this;
}

std::uint16_t crc16(const std::string& data, std::uint16_t init)
{
    std::uint16_t crc = init;
    for (unsigned char c : data) {
        // Each byte enters at the top of the register, then eight shifts push it through, most
        // significant bit first. Reading it as unsigned char keeps bytes from 0x80 up from being
        // sign-extended. Empty data returns init unchanged.
        crc ^= static_cast<std::uint16_t>(c << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::string SorBuilder::build() const
{
    // A copy, so that build() can run repeatedly. The checksum joins only this copy: it is listed
    // in the map but left out of the loop that writes the bodies.
    auto entries = blocks_;
    if (checksum_)
        entries.push_back({"Cksum", u16(0)}); // the value is written below
    // Revision 2 opens the map and every block with its name and a zero byte.
    auto named = [&](const std::string& name) { return revisionOne_ ? std::string() : cstr(name); };
    const std::uint32_t revision = revisionOne_ ? 100 : 200;

    // Map: [name], revision, its own size, the block count (itself included), then one
    // entry per other block: name, revision, size of the whole block.
    std::string table;
    // The entry's own name is terminated in both revisions, while the size counts a name only in
    // revision 2: the checksum block is 8 bytes there (6 + 2) and 2 in revision 1.
    for (const auto& [name, body, empty] : entries)
        table +=
            cstr(name) + u16(revision) + u32(empty ? 0 : static_cast<std::uint32_t>(named(name).size() + body.size()));
    std::string map = named("Map") + u16(revision);
    // The 4 and 2 are the size field and the block count, which are not in the string yet. A
    // revision 2 map without entries is 4 + 2 + 4 + 2 = 12 bytes.
    const auto mapSize = static_cast<std::uint32_t>(map.size() + 4 + 2 + table.size());
    map += u32(mapSize) + u16(static_cast<std::uint32_t>(entries.size() + 1)) + table;

    std::string file = map;
    for (const auto& [name, body, empty] : blocks_)
        if (!empty)
            file += named(name) + body;
    if (checksum_) {
        // The name has to be in place before the CRC is taken, because the checksum covers it too.
        file += named("Cksum");
        file += u16(storedChecksum_.value_or(crc16(file)));
    }
    return file;
}

std::string standardTrace()
{
    FxdFields fxd;
    // Must equal the number of samples passed to dataPtsBody below.
    fxd.sampleCounts = {4};
    KeyEventFields ke;
    EventFields e1;
    e1.number = 1;
    e1.travelTime = 0;
    e1.type = "1F9999LS";
    EventFields e2;
    e2.number = 2;
    e2.travelTime = 1000;
    e2.type = "1E9999LS";
    e2.spliceLoss = 500;
    e2.reflectance = -40000;
    ke.events = {e1, e2};
    ke.totalLoss = 1234;
    return SorBuilder()
        .add("GenParams", genParamsBody({}))
        .add("SupParams", supParamsBody({}))
        .add("FxdParams", fxdParamsBody(fxd))
        .add("KeyEvents", keyEventsBody(ke))
        .add("DataPts", dataPtsBody({1000, 2000, 3000, 4000}))
        .build();
}

} // namespace sortest
