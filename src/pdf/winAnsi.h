#pragma once

#include <string>
#include <string_view>

namespace pdf {

// The core fonts print single bytes through WinAnsiEncoding (Windows-1252).
// Every character that Windows-1252 has maps to its byte; any other character,
// and every byte that does not start a valid UTF-8 sequence, becomes "?".
std::string toWinAnsi(std::string_view utf8);

// Whether the core fonts print the text as well as any font could: every character
// is one that Windows-1252 has, or a control character or malformed byte, which no
// font prints.
bool fitsWinAnsi(std::string_view utf8);

// C0 and C1 control characters and DEL.
inline bool isControl(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// The way back, for texts that the writer hands out again (split lines).
std::string fromWinAnsi(std::string_view winAnsi);

} // namespace pdf
