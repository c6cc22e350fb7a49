#include "sor/blockMap.h"

#include "sor/hexFields.h"

namespace sor {

namespace {

// Revision 2 opens with the map's own name; revision 1 has none, so its header
// fields sit 4 bytes earlier.
constexpr std::string_view kMapName{"Map\0", 4};

// Header fields, by byte offset from the end of the name (or the file's start in revision 1).
constexpr std::int64_t kRevisionAt = 0;  // u16, format revision * 100
constexpr std::int64_t kMapSizeAt = 2;   // u32, bytes of the map from file offset 0
constexpr std::int64_t kCountAt = 6;     // u16, number of blocks, the map included
constexpr std::int64_t kHeaderBytes = 8; // the entries follow

// Each entry: the name with its zero byte, then these two fields.
constexpr std::int64_t kEntryRevisionAt = 0; // u16, block revision * 100
constexpr std::int64_t kEntrySizeAt = 2;     // u32, block size in bytes
constexpr std::int64_t kEntryFieldBytes = 6;

} // namespace

std::variant<BlockMap, std::string> readBlockMap(std::string_view content, std::string_view hex)
{
    const auto fileSize = static_cast<std::int64_t>(content.size());
    BlockMap map;
    map.revisionOne = !content.starts_with(kMapName);
    // Without the name, what disagrees may just be a file that has no map at all.
    auto unusable = [&](const std::string& reason) {
        return map.revisionOne ? "no \"Map\" name, and not a revision-1 map: " + reason : reason;
    };
    const std::int64_t header = map.revisionOne ? 0 : static_cast<std::int64_t>(kMapName.size());
    HexBody file(hex);
    if (!file.fits(header, kHeaderBytes))
        return unusable("the file is too short");
    map.formatRevision = file.value(header + kRevisionAt, 2);
    map.size = file.value(header + kMapSizeAt, 4);
    const std::int64_t count = file.value(header + kCountAt, 2);
    if (map.size > fileSize || map.size < header + kHeaderBytes)
        return unusable("the map's size " + std::to_string(map.size) + " does not fit the file");
    if (count < 2)
        return unusable("the map lists no block");

    // The table, bounded by the map's stated size.
    const std::string_view table = content.substr(0, static_cast<std::size_t>(map.size));
    std::int64_t at = header + kHeaderBytes;
    for (std::int64_t i = 1; i < count; ++i) {
        const std::size_t zero = table.find('\0', static_cast<std::size_t>(at));
        if (zero == std::string_view::npos || static_cast<std::int64_t>(zero) + 1 + kEntryFieldBytes > map.size)
            return unusable("the map's table runs past its size " + std::to_string(map.size));
        MapEntry entry;
        entry.name = std::string(table.substr(static_cast<std::size_t>(at), zero - static_cast<std::size_t>(at)));
        const auto fields = static_cast<std::int64_t>(zero) + 1;
        entry.revision = file.value(fields + kEntryRevisionAt, 2);
        entry.size = file.value(fields + kEntrySizeAt, 4);
        at = fields + kEntryFieldBytes;
        map.entries.push_back(std::move(entry));
    }
    if (at != map.size)
        return unusable("the map's table ends at byte " + std::to_string(at) + ", not at its size " +
                        std::to_string(map.size));

    // Blocks lie back to back from the map's end.
    std::int64_t offset = map.size;
    for (MapEntry& entry : map.entries) {
        if (entry.size > fileSize - offset)
            return unusable("the listed block sizes run past the end of the file (" + entry.name + ")");
        entry.offset = offset;
        offset += entry.size;
        // A zero-size entry (an empty LnkParams) has no bytes, so no name either.
        if (map.revisionOne || entry.size == 0)
            continue;
        const std::string named = entry.name + '\0';
        if (entry.size < static_cast<std::int64_t>(named.size()) ||
            content.compare(static_cast<std::size_t>(entry.offset), named.size(), named) != 0)
            return entry.name + " is not at its listed offset " + std::to_string(entry.offset);
    }
    return map;
}

} // namespace sor
