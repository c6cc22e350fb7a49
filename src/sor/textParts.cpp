/*
 * Cuts stored text bytes into parts, trims them and turns them into UTF-8. Splitting and trimming
 * return views into the caller's bytes, which must outlive them, while extractData and bytesAsUtf8
 * return copies. Trimming and conversion treat a 0 from decodeUtf8 as bytes that form no valid
 * character.
 */
#include "sor/textParts.h"

#include "text/utf8.h"

#include <cstdint>

namespace sor {

using text::decodeUtf8;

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

std::string bytesAsUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t rune = 0;
        std::size_t n = decodeUtf8(bytes, rune);
        if (n == 0) {
            // A lone 0xE9 comes out as C3 A9; stepping one byte keeps the loop moving.
            text::appendUtf8(out, static_cast<unsigned char>(bytes.front()));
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
    // "ab\0c\0" gives "ab", "c" and ""; an empty body still gives one empty part.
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
    char32_t rune = 0;
    while (!text.empty()) {
        std::size_t n = decodeUtf8(text, rune);
        // An undecodable byte ends the trimming, so a lone 0xA0 stays although U+00A0 is removed.
        if (n == 0 || !isSpaceRune(rune))
            break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        // The last character starts at most 4 bytes before the end.
        std::size_t n = 0;
        for (std::size_t len = 1; len <= 4 && len <= text.size(); ++len) {
            std::string_view tail = text.substr(text.size() - len);
            // The decoded length must fill the tail: E3 80 80 (U+3000) matches at len 3, not on
            // its trailing bytes alone.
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
