#include "sor/textParts.h"

#include <cstdint>

namespace sor {

namespace {

bool isSpaceRune(std::uint32_t r)
{
    switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return r >= 0x2000 && r <= 0x200A;
    }
}

} // namespace

std::size_t decodeUtf8(std::string_view s, std::uint32_t& rune)
{
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty())
        return 0;
    unsigned char c = b(0);
    if (c < 0x80) {
        rune = c;
        return 1;
    }
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || s.size() < len)
        return 0;
    std::uint32_t r = c & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        r = (r << 6) | (b(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if ((len == 3 && r < 0x800) || (len == 4 && (r < 0x10000 || r > 0x10FFFF)) || (r >= 0xD800 && r <= 0xDFFF))
        return 0;
    rune = r;
    return len;
}

std::string bytesAsUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::uint32_t rune = 0;
        std::size_t n = decodeUtf8(bytes, rune);
        if (n == 0) {
            auto b = static_cast<unsigned char>(bytes.front());
            if (b < 0x80) {
                out += static_cast<char>(b);
            } else {
                out += static_cast<char>(0xC0 | (b >> 6));
                out += static_cast<char>(0x80 | (b & 0x3F));
            }
            n = 1;
        } else {
            out.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
    }
    return out;
}

std::vector<std::string_view> splitAtZero(std::string_view body)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t zero = body.find('\0', start);
        if (zero == std::string_view::npos) {
            parts.push_back(body.substr(start));
            return parts;
        }
        parts.push_back(body.substr(start, zero - start));
        start = zero + 1;
    }
}

std::string_view trimSpace(std::string_view text)
{
    std::uint32_t rune = 0;
    while (!text.empty()) {
        std::size_t n = decodeUtf8(text, rune);
        if (n == 0 || !isSpaceRune(rune))
            break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        // The last character starts at most 4 bytes before the end.
        std::size_t n = 0;
        for (std::size_t len = 1; len <= 4 && len <= text.size(); ++len) {
            std::string_view tail = text.substr(text.size() - len);
            if (decodeUtf8(tail, rune) == len) {
                n = len;
                break;
            }
        }
        if (n == 0 || !isSpaceRune(rune))
            break;
        text.remove_suffix(n);
    }
    return text;
}

std::string extractData(const std::vector<std::string_view>& parts, std::size_t i)
{
    if (i >= parts.size())
        return {};
    return std::string(trimSpace(parts[i]));
}

} // namespace sor
