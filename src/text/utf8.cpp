#include "text/utf8.h"

namespace text {

std::size_t decodeUtf8(std::string_view s, char32_t& cp)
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

bool isValidUtf8(std::string_view s)
{
    while (!s.empty()) {
        // ASCII runs are the common case: no decoding needed.
        if (static_cast<unsigned char>(s.front()) < 0x80) {
            s.remove_prefix(1);
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(s, cp);
        if (len == 0)
            return false;
        s.remove_prefix(len);
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF)
        cp = kReplacementCharacter;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace text
