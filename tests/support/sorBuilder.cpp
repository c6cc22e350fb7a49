#include "support/sorBuilder.h"

#include <algorithm>

namespace sortest {

std::string u16(std::uint32_t v)
{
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
    return u32(static_cast<std::uint32_t>(v));
}

std::string cstr(const std::string& text)
{
    return text + std::string(1, '\0');
}

std::string genParamsBody(const GenFields& f)
{
    return f.lang + cstr(f.cableId) + cstr(f.fiberId) + u16(f.fiberType) + u16(f.wavelength) + cstr(f.locationA) +
           cstr(f.locationB) + cstr(f.cableCode) + f.buildCondition + u32(f.userOffset) + u32(f.userOffsetDistance) +
           cstr(f.operatorName) + cstr(f.comment);
}

std::string supParamsBody(const SupFields& f)
{
    std::string body;
    for (const auto& t : f.texts)
        body += cstr(t);
    return body;
}

std::string fxdParamsBody(const FxdFields& f)
{
    std::string body = u32(f.timestamp) + f.unit + u16(f.actualWavelength) + i32(f.ao) + i32(f.aod) +
                       u16(static_cast<std::uint32_t>(f.pulseWidths.size()));
    for (auto p : f.pulseWidths)
        body += u16(p);
    for (auto s : f.dataSpacing)
        body += u32(s);
    for (auto c : f.sampleCounts)
        body += u32(c);
    body += u32(f.groupIndex) + u16(f.backscatter) + u32(f.averages) + u16(f.averagingTime) + f.tail;
    return body;
}

std::string keyEventsBody(const KeyEventFields& f)
{
    std::string body = u16(static_cast<std::uint32_t>(f.events.size()));
    for (const auto& e : f.events) {
        body += u16(e.number) + u32(e.travelTime) + u16(e.slope) + i16(e.spliceLoss) + i32(e.reflectance);
        body += e.type.substr(0, 8) + std::string(8 - std::min<std::size_t>(8, e.type.size()), ' ');
        for (auto m : e.markers)
            body += u32(m);
        body += cstr(e.comment);
    }
    // Summary: total loss, fibre start, fibre length, ORL, ORL start, ORL finish.
    body += i32(f.totalLoss) + i32(0) + u32(0) + u16(0) + i32(0) + u32(0);
    return body;
}

std::string dataPtsBody(const std::vector<std::uint16_t>& samples)
{
    auto n = static_cast<std::uint32_t>(samples.size());
    std::string body = u32(n) + u16(1) + u32(n) + u16(1000);
    body.reserve(body.size() + 2 * samples.size());
    for (auto s : samples)
        body += u16(s);
    return body;
}

SorBuilder& SorBuilder::add(std::string name, std::string body)
{
    blocks_.emplace_back(std::move(name), std::move(body));
    return *this;
}

SorBuilder& SorBuilder::withoutChecksum()
{
    checksum_ = false;
    return *this;
}

namespace {

// CRC-16/CCITT-FALSE, the checksum the format stores.
std::uint16_t crc16(const std::string& data)
{
    std::uint16_t crc = 0xffff;
    for (unsigned char c : data) {
        crc ^= static_cast<std::uint16_t>(c << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace

std::string SorBuilder::build() const
{
    auto entries = blocks_;
    if (checksum_)
        entries.emplace_back("Cksum", u16(0)); // size placeholder; the value is written below

    // Map: name, revision 200, its own size, the block count (itself included), then one
    // entry per other block: name, revision, size of the whole block.
    std::string table;
    for (const auto& [name, body] : entries)
        table += cstr(name) + u16(200) + u32(static_cast<std::uint32_t>(name.size() + 1 + body.size()));
    std::string map = cstr("Map") + u16(200);
    const auto mapSize = static_cast<std::uint32_t>(map.size() + 4 + 2 + table.size());
    map += u32(mapSize) + u16(static_cast<std::uint32_t>(entries.size() + 1)) + table;

    std::string file = map;
    for (const auto& [name, body] : blocks_)
        file += cstr(name) + body;
    if (checksum_) {
        file += cstr("Cksum");
        file += u16(crc16(file));
    }
    return file;
}

std::string standardTrace()
{
    FxdFields fxd;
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
