// The block directory: where each recognised block name occurs in the file.
#include "sor/diagnostics.h"
#include "sor/hexFields.h"
#include "sor/otdrRawData.h"

#include <cstring>

namespace sor {

namespace {

// Every non-overlapping occurrence of each name, in one pass over the file: at
// each byte only the names starting with that byte are compared.
std::vector<std::vector<std::int64_t>> findNames(std::string_view content)
{
    constexpr std::size_t count = std::size(kBlockNames);
    std::vector<std::uint8_t> byFirst[256];
    for (std::size_t i = 0; i < count; ++i)
        byFirst[static_cast<unsigned char>(kBlockNames[i][0])].push_back(static_cast<std::uint8_t>(i));

    std::vector<std::vector<std::int64_t>> found(count);
    std::size_t nextAllowed[count] = {};
    const char* data = content.data();
    const std::size_t size = content.size();
    for (std::size_t p = 0; p < size; ++p) {
        const auto& candidates = byFirst[static_cast<unsigned char>(data[p])];
        for (std::uint8_t i : candidates) {
            std::string_view name = kBlockNames[i];
            if (p >= nextAllowed[i] && name.size() <= size - p &&
                std::memcmp(data + p, name.data(), name.size()) == 0) {
                found[i].push_back(static_cast<std::int64_t>(p));
                nextAllowed[i] = p + name.size();
            }
        }
    }
    return found;
}

} // namespace

std::optional<std::string> OtdrRawData::GetOrder()
{
    std::map<std::string, std::vector<std::int64_t>> directory;
    auto found = findNames(Content);
    for (std::size_t i = 0; i < found.size(); ++i)
        directory.emplace(std::string(kBlockNames[i]), std::move(found[i]));
    // Entry 0 is the mention in the map's table, entry 1 the block itself.
    if (directory["Cksum"].size() < 2)
        return FileName + " file has no checksum";
    Blocks = std::move(directory);
    return std::nullopt;
}

std::string OtdrRawData::GetNext(const std::string& name) const
{
    auto it = Blocks.find(name);
    if (it == Blocks.end()) {
        warn(name + " not found");
        return {};
    }
    if (it->second.size() < 2)
        return {};
    std::int64_t header = it->second[1];
    std::string next;
    std::int64_t nextHeader = 0;
    for (const auto& [other, offsets] : Blocks) {
        if (other == name || offsets.size() < 2 || offsets[1] <= header)
            continue;
        if (next.empty() || offsets[1] < nextHeader) {
            next = other;
            nextHeader = offsets[1];
        }
    }
    return next;
}

bool OtdrRawData::isPresent(const std::string& name) const
{
    auto it = Blocks.find(name);
    return it != Blocks.end() && it->second.size() >= 2;
}

std::optional<BlockSpan> OtdrRawData::blockSpan(const std::string& name) const
{
    if (!isPresent(name))
        return std::nullopt;
    BlockSpan span;
    span.header = Blocks.at(name)[1];
    std::string next = GetNext(name);
    // The last recognised block runs to the end of the file.
    span.end = next.empty() ? static_cast<std::int64_t>(Content.size()) : Blocks.at(next)[1];
    return span;
}

void OtdrRawData::getBellCoreVersion()
{
    auto it = Blocks.find("Map");
    if (it == Blocks.end() || it->second.empty()) {
        warn("Map section is missing");
        return;
    }
    // The revision follows "Map" and its terminating zero byte.
    HexBody file(HexContent);
    std::int64_t revision = file.value(it->second[0] + 4, 2);
    if (file.truncated())
        warn("Map section is truncated");
    BellCoreVersion = static_cast<double>(revision) / 100;
}

} // namespace sor
