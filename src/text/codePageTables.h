// Generated tables; see codePageTables.cpp.
#pragma once

#include <array>

namespace text {

// One table of 128 UTF-16 units for each single-byte code page, room for the bytes 0x80 to 0xFF;
// the lower half has no entries because those bytes are ASCII in each page.
extern const std::array<char16_t, 128> kWindows1252High;
extern const std::array<char16_t, 128> kWindows1251High;
extern const std::array<char16_t, 128> kWindows1250High;
extern const std::array<char16_t, 128> kWindows1253High;
extern const std::array<char16_t, 128> kWindows1254High;
extern const std::array<char16_t, 128> kIso8859_1High;
extern const std::array<char16_t, 128> kIso8859_2High;
extern const std::array<char16_t, 128> kIso8859_5High;
extern const std::array<char16_t, 128> kKoi8RHigh;
extern const std::array<char16_t, 128> kCp866High;

} // namespace text
