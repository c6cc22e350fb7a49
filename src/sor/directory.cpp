// The block directory: where each recognised block name occurs in the file.
#include "diagnostics.h"
#include "hexFields.h"
#include "otdrRawData.h"

#include <cstring>

namespace sor {

namespace {

// Start offsets of every non-overlapping occurrence of `name`, ascending.
std::vector<std::int64_t> occurrences(std::string_view content, std::string_view name)
{
    std::vector<std::int64_t> found;
    const char* base = content.data();
    std::size_t pos = 0;
    while (pos + name.size() <= content.size()) {
        const void* hit = memmem(base + pos, content.size() - pos, name.data(), name.size());
        if (!hit)
            break;
        auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        found.push_back(static_cast<std::int64_t>(at));
        pos = at + name.size();
    }
    return found;
}

} // namespace

std::optional<std::string> OtdrRawData::GetOrder()
{
    std::map<std::string, std::vector<std::int64_t>> directory;
    for (std::string_view name : kBlockNames)
        directory.emplace(std::string(name), occurrences(Content, name));
    // Entry 0 is the mention in the map's table, entry 1 the block itself.
    if (directory["Cksum"].size() < 2)
        return FileName + " file has no checksum\n";
    Blocks = std::move(directory);
    return std::nullopt;
}

std::string OtdrRawData::GetNext(const std::string& name) const
{
    auto it = Blocks.find(name);
    if (it == Blocks.end()) {
        logLine(name + " not found");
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
        logLine("Map section is missing");
        return;
    }
    // The revision follows "Map" and its terminating zero byte.
    HexBody file(HexContent);
    std::int64_t revision = file.value(it->second[0] + 4, 2);
    if (file.truncated())
        logLine("Map section is truncated");
    BellCoreVersion = static_cast<double>(revision) / 100;
}

} // namespace sor
