#pragma once

#include <string>
#include <string_view>

namespace pdf {

// The core fonts print single bytes through WinAnsiEncoding (Windows-1252).
// Every character that Windows-1252 has maps to its byte; any other character,
// and every malformed UTF-8 sequence, becomes "?".
std::string toWinAnsi(std::string_view utf8);

// Whether every character of the text is one that Windows-1252 has.
bool fitsWinAnsi(std::string_view utf8);

// The way back, for texts that the writer hands out again (split lines).
std::string fromWinAnsi(std::string_view winAnsi);

} // namespace pdf
