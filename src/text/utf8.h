// The one UTF-8 walk: every module that reads or writes UTF-8 by hand goes through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isValidUtf8(std::string_view s);

// The byte offset at which each character of `s` begins: a valid sequence is one
// character, and so is any byte that does not start one.
std::vector<std::size_t> characterStarts(std::string_view s);
// `s` cut after its first `count` characters (counted as characterStarts does).
std::string_view firstCharacters(std::string_view s, std::size_t count);

// decodeUtf8 and writeUtf8 run once per character of every text, so they are
// defined here, where callers can inline them.

// The length of the valid UTF-8 sequence at the start of `s` and its character in
// `cp`; 0 (and `cp` untouched) when `s` is empty or does not start with one. Overlong
// forms, surrogates and values past U+10FFFF are not valid.
inline std::size_t decodeUtf8(std::string_view s, char32_t& cp)
{
    if (s.empty())
        return 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(0);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || s.size() < len)
        return 0;
    char32_t r = c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        if ((at(k) & 0xC0) != 0x80)
            return 0;
        r = (r << 6) | (at(k) & 0x3F);
    }
    if ((len == 3 && r < 0x800) || (len == 4 && (r < 0x10000 || r > 0x10FFFF)) || (r >= 0xD800 && r <= 0xDFFF))
        return 0;
    cp = r;
    return len;
}

// Writes `cp` as UTF-8 at `at`, which has room for 4 bytes, and returns the end
// (at most U+10FFFF; anything larger is the caller's fault and is written as U+FFFD).
inline char* writeUtf8(char* at, char32_t cp)
{
    if (cp > 0x10FFFF)
        cp = kReplacementCharacter;
    if (cp < 0x80) {
        *at++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *at++ = static_cast<char>(0xC0 | (cp >> 6));
        *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *at++ = static_cast<char>(0xE0 | (cp >> 12));
        *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *at++ = static_cast<char>(0xF0 | (cp >> 18));
        *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return at;
}

inline void appendUtf8(std::string& out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(writeUtf8(bytes, cp) - bytes));
}

} // namespace text
