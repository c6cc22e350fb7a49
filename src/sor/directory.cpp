// The block directory: where each recognised block name occurs in the file, and
// where each block's bytes are, from the map or from those names.
#include "sor/blockMap.h"
#include "sor/diagnostics.h"
#include "sor/hexFields.h"
#include "sor/otdrRawData.h"

#include <algorithm>
#include <cstring>

namespace sor {

namespace {

// Every non-overlapping occurrence of each name, in one pass over the file: at
// each byte only the names starting with that byte are compared.
std::vector<std::vector<std::int64_t>> findNames(std::string_view content)
{
    constexpr std::size_t kCount = std::size(kBlockNames);
    std::vector<std::uint8_t> byFirst[256];
    for (std::size_t i = 0; i < kCount; ++i)
        byFirst[static_cast<unsigned char>(kBlockNames[i][0])].push_back(static_cast<std::uint8_t>(i));

    std::vector<std::vector<std::int64_t>> found(kCount);
    std::size_t nextAllowed[kCount] = {};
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

std::optional<std::string> OtdrRawData::GetOrder(std::vector<Warning>& warnings)
{
    std::map<std::string, std::vector<std::int64_t>> directory;
    auto found = findNames(Content);
    for (std::size_t i = 0; i < found.size(); ++i)
        directory.emplace(std::string(kBlockNames[i]), std::move(found[i]));

    auto map = readBlockMap(Content, HexContent);
    if (auto* m = std::get_if<BlockMap>(&map)) {
        Blocks = std::move(directory);
        BlocksFromMap = true;
        RevisionOne = m->revisionOne;
        // Revision 2 names each block at its start; the fields follow the name's zero byte.
        auto bodyAt = [&](const std::string& name, std::int64_t offset) {
            return m->revisionOne ? offset : offset + static_cast<std::int64_t>(name.size()) + 1;
        };
        BlockSpans["Map"] = {0, bodyAt("Map", 0), m->size};
        for (const MapEntry& entry : m->entries) {
            const bool recognised =
                std::find(std::begin(kBlockNames), std::end(kBlockNames), entry.name) != std::end(kBlockNames);
            // A zero-size entry holds nothing; a repeated name keeps its first block.
            if (recognised && entry.size > 0 && !BlockSpans.contains(entry.name))
                BlockSpans[entry.name] = {entry.offset, bodyAt(entry.name, entry.offset), entry.offset + entry.size};
        }
        return std::nullopt;
    }

    // Without a map to trust, blocks are found by their names: entry 0 is the
    // mention in the map's table, entry 1 the block itself. A file with neither
    // is not a trace.
    Blocks = std::move(directory);
    for (std::string_view name : kBlockNames) {
        const std::string key(name);
        if (Blocks.at(key).size() < 2)
            continue;
        BlockSpan span;
        span.header = Blocks.at(key)[1];
        span.body = span.header + static_cast<std::int64_t>(name.size()) + 1;
        std::string next = GetNext(key);
        // The last recognised block runs to the end of the file.
        span.end = next.empty() ? static_cast<std::int64_t>(Content.size()) : Blocks.at(next)[1];
        BlockSpans[key] = span;
    }
    if (BlockSpans.empty()) {
        Blocks.clear();
        return FileName + " is not a trace file: it has no block map and no known block";
    }
    warn(warnings, "Map", WarningKind::BlockMapNotUsed,
         "block map not used (" + std::get<std::string>(map) + "): blocks are found by their names");
    return std::nullopt;
}

std::string OtdrRawData::GetNext(const std::string& name) const
{
    auto it = Blocks.find(name);
    if (it == Blocks.end())
        return {};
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

std::optional<BlockSpan> OtdrRawData::blockSpan(const std::string& name) const
{
    auto it = BlockSpans.find(name);
    if (it == BlockSpans.end())
        return std::nullopt;
    return it->second;
}

void OtdrRawData::getBellCoreVersion(std::vector<Warning>& warnings)
{
    HexBody file(HexContent);
    std::int64_t revision = 0;
    if (BlocksFromMap) {
        // Revision 1 starts with the number; revision 2 puts "Map" and its zero byte before it.
        revision = file.value(RevisionOne ? 0 : 4, 2);
    } else {
        auto it = Blocks.find("Map");
        if (it == Blocks.end() || it->second.empty()) {
            warnMissing(warnings, "Map");
            return;
        }
        revision = file.value(it->second[0] + 4, 2);
    }
    if (file.truncated())
        warnTruncated(warnings, "Map");
    BellCoreVersion = static_cast<double>(revision) / 100;
}

} // namespace sor
