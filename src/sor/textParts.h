// Text blocks are zero-separated runs of bytes ("parts").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sor {

// Splits at every zero byte. A body ending in a zero byte yields a final empty part.
std::vector<std::string_view> splitAtZero(std::string_view body);

// White space removed from both ends: ASCII white space, and the other Unicode
// white-space characters where the bytes form valid UTF-8.
std::string_view trimSpace(std::string_view text);

// Stored text bytes as UTF-8 without losing any: valid UTF-8 sequences as they
// stand, every other byte as the character U+0000..U+00FF of the same value.
std::string bytesAsUtf8(std::string_view bytes);

// Part i trimmed, or "" when there are fewer parts.
std::string extractData(const std::vector<std::string_view>& parts, std::size_t i);

} // namespace sor
