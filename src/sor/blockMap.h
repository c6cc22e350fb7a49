// The map block: the file's table of blocks with their sizes, in file order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sor {

struct MapEntry {
    std::string name;          // as listed; vendor names may end in blanks
    std::int64_t revision = 0; // block revision * 100
    std::int64_t size = 0;     // bytes, the name included in revision 2
    std::int64_t offset = 0;   // where the block starts: the map's size plus the sizes listed before it
};

struct BlockMap {
    bool revisionOne = false;        // no "Map" name at the start, no block names
    std::int64_t formatRevision = 0; // format revision * 100, e.g. 200
    std::int64_t size = 0;           // bytes of the map itself, the offset of the first block
    std::vector<MapEntry> entries;   // every listed block but the map, in file order
};

// The map when it agrees with the file: its table ends exactly at its stated size,
// the listed blocks lie back to back within the file, and in revision 2 every
// block of non-zero size starts with its name and a zero byte. Otherwise the text
// says what disagrees. `hex` is `content` as hex text.
std::variant<BlockMap, std::string> readBlockMap(std::string_view content, std::string_view hex);

} // namespace sor
