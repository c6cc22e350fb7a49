#include "text/codePage.h"

#include "text/codePageTables.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace text {
namespace {

constexpr std::array<EncodingInfo, 11> kEncodings{{
    {Encoding::Automatic, "automatic", "Automatic"},
    {Encoding::Windows1252, "windows-1252", "Windows-1252 (Western)"},
    {Encoding::Windows1251, "windows-1251", "Windows-1251 (Cyrillic)"},
    {Encoding::Windows1250, "windows-1250", "Windows-1250 (Central European)"},
    {Encoding::Windows1253, "windows-1253", "Windows-1253 (Greek)"},
    {Encoding::Windows1254, "windows-1254", "Windows-1254 (Turkish)"},
    {Encoding::Iso8859_1, "iso-8859-1", "ISO-8859-1 (Latin-1)"},
    {Encoding::Iso8859_2, "iso-8859-2", "ISO-8859-2 (Latin-2)"},
    {Encoding::Iso8859_5, "iso-8859-5", "ISO-8859-5 (Cyrillic)"},
    {Encoding::Koi8R, "koi8-r", "KOI8-R (Cyrillic)"},
    {Encoding::Cp866, "cp866", "CP866 (DOS Cyrillic)"},
}};

struct Alias {
    const char* name;
    Encoding encoding;
};
constexpr Alias kAliases[] = {
    {"auto", Encoding::Automatic},     {"cp1252", Encoding::Windows1252}, {"cp1251", Encoding::Windows1251},
    {"cp1250", Encoding::Windows1250}, {"cp1253", Encoding::Windows1253}, {"cp1254", Encoding::Windows1254},
    {"latin1", Encoding::Iso8859_1},   {"latin-1", Encoding::Iso8859_1},  {"latin2", Encoding::Iso8859_2},
    {"latin-2", Encoding::Iso8859_2},  {"ibm866", Encoding::Cp866},
};

const std::array<char16_t, 128>& upperHalf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Windows1251:
        return kWindows1251High;
    case Encoding::Windows1250:
        return kWindows1250High;
    case Encoding::Windows1253:
        return kWindows1253High;
    case Encoding::Windows1254:
        return kWindows1254High;
    case Encoding::Iso8859_1:
        return kIso8859_1High;
    case Encoding::Iso8859_2:
        return kIso8859_2High;
    case Encoding::Iso8859_5:
        return kIso8859_5High;
    case Encoding::Koi8R:
        return kKoi8RHigh;
    case Encoding::Cp866:
        return kCp866High;
    case Encoding::Automatic:
    case Encoding::Windows1252:
        break;
    }
    return kWindows1252High;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isAsciiLetter(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Letters of Windows-1251: А-я and Ё, ё.
bool isCyrillicLetter(unsigned char b)
{
    return b >= 0xC0 || b == 0xA8 || b == 0xB8;
}

} // namespace

std::span<const EncodingInfo> encodings()
{
    return kEncodings;
}

const EncodingInfo& encodingInfo(Encoding encoding)
{
    for (const auto& info : kEncodings)
        if (info.encoding == encoding)
            return info;
    return kEncodings.front();
}

std::optional<Encoding> encodingFromName(std::string_view name)
{
    for (const auto& info : kEncodings)
        if (sameIgnoringCase(name, info.name))
            return info.encoding;
    for (const auto& alias : kAliases)
        if (sameIgnoringCase(name, alias.name))
            return alias.encoding;
    return std::nullopt;
}

std::string encodingNames()
{
    std::string names;
    for (const auto& info : kEncodings) {
        if (!names.empty())
            names += ", ";
        names += info.name;
    }
    return names;
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || c > 0xF4 || s.size() - i < len)
            return false;
        std::uint32_t r = c & (0xFF >> (len + 1));
        for (std::size_t k = 1; k < len; ++k) {
            if ((at(i + k) & 0xC0) != 0x80)
                return false;
            r = (r << 6) | (at(i + k) & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid.
        if ((len == 3 && r < 0x800) || (len == 4 && (r < 0x10000 || r > 0x10FFFF)) || (r >= 0xD800 && r <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

Encoding guessCodePage(std::span<const std::string_view> texts)
{
    // A run of two or more Cyrillic letters counts its letters for Windows-1251. A
    // single high byte next to an ASCII letter ("Müller", "José") counts for
    // Windows-1252. A single high byte between blanks or punctuation ("А.В.", "à")
    // counts for neither.
    std::size_t cyrillic = 0;
    std::size_t western = 0;
    for (std::string_view t : texts) {
        if (isValidUtf8(t))
            continue;
        std::size_t i = 0;
        while (i < t.size()) {
            if (static_cast<unsigned char>(t[i]) < 0x80) {
                ++i;
                continue;
            }
            std::size_t end = i;
            std::size_t letters = 0;
            while (end < t.size() && static_cast<unsigned char>(t[end]) >= 0x80) {
                if (isCyrillicLetter(static_cast<unsigned char>(t[end])))
                    ++letters;
                ++end;
            }
            if (end - i >= 2) {
                cyrillic += letters;
            } else {
                const bool letterBefore = i > 0 && isAsciiLetter(static_cast<unsigned char>(t[i - 1]));
                const bool letterAfter = end < t.size() && isAsciiLetter(static_cast<unsigned char>(t[end]));
                if (letterBefore || letterAfter)
                    ++western;
            }
            i = end;
        }
    }
    return cyrillic > western ? Encoding::Windows1251 : Encoding::Windows1252;
}

std::string decodeText(std::string_view bytes, Encoding codePage)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    const auto& high = upperHalf(codePage);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        appendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{high[b - 0x80]});
    }
    return out;
}

} // namespace text

namespace text {

std::optional<std::string> encodeText(std::string_view utf8, Encoding codePage)
{
    if (!isValidUtf8(utf8))
        return std::nullopt;
    const auto& high = upperHalf(codePage);
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        char32_t r = c & (0xFF >> (len + 1));
        for (std::size_t k = 1; k < len; ++k)
            r = (r << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        const auto at = std::find(high.begin(), high.end(), static_cast<char16_t>(r));
        if (r > 0xFFFF || r == 0xFFFD || at == high.end())
            return std::nullopt;
        out += static_cast<char>(0x80 + (at - high.begin()));
    }
    return out;
}

} // namespace text
