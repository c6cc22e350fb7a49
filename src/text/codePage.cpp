#include "text/codePage.h"

#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include <iconv.h>

namespace text {
namespace {

constexpr std::array<EncodingInfo, 11> kEncodings{{
    {Encoding::Automatic, "automatic", "Automatic"},
    {Encoding::Windows1252, "windows-1252", "Windows-1252 (Western)"},
    {Encoding::Windows1251, "windows-1251", "Windows-1251 (Cyrillic)"},
    {Encoding::Windows1250, "windows-1250", "Windows-1250 (Central European)"},
    {Encoding::Windows1253, "windows-1253", "Windows-1253 (Greek)"},
    {Encoding::Windows1254, "windows-1254", "Windows-1254 (Turkish)"},
    {Encoding::Iso8859p1, "iso-8859-1", "ISO-8859-1 (Latin-1)"},
    {Encoding::Iso8859p2, "iso-8859-2", "ISO-8859-2 (Latin-2)"},
    {Encoding::Iso8859p5, "iso-8859-5", "ISO-8859-5 (Cyrillic)"},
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
    {"latin1", Encoding::Iso8859p1},   {"latin-1", Encoding::Iso8859p1},  {"latin2", Encoding::Iso8859p2},
    {"latin-2", Encoding::Iso8859p2},  {"ibm866", Encoding::Cp866},
};

// The name the C library's converter knows each code page by.
const char* iconvName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Windows1251:
        return "CP1251";
    case Encoding::Windows1250:
        return "CP1250";
    case Encoding::Windows1253:
        return "CP1253";
    case Encoding::Windows1254:
        return "CP1254";
    case Encoding::Iso8859p1:
        return "ISO-8859-1";
    case Encoding::Iso8859p2:
        return "ISO-8859-2";
    case Encoding::Iso8859p5:
        return "ISO-8859-5";
    case Encoding::Koi8R:
        return "KOI8-R";
    case Encoding::Cp866:
        return "CP866";
    case Encoding::Automatic:
    case Encoding::Windows1252:
        break;
    }
    return "CP1252";
}

// Bytes 0x80-0xFF of one code page as iconv reads them, both ways.
struct UpperHalf {
    std::array<char32_t, 128> characters{}; // by byte - 0x80; 0 where the byte is undefined
    struct Entry {
        char32_t character;
        unsigned char byte;
    };
    std::array<Entry, 128> byCharacter{}; // the first `defined` entries, sorted by character
    std::size_t defined = 0;
};

// One descriptor per code page, opened and closed here: iconv descriptors are not
// shared between threads, and a trace's texts cost a table look-up per byte rather
// than a converter call per text. A single-byte code page converts each byte on its
// own, so the 128 answers are the whole code page. Without the C library's
// converter modules every byte above 0x7F reads as undefined.
UpperHalf readUpperHalf(Encoding encoding)
{
    UpperHalf half;
    iconv_t cd = iconv_open("UTF-8", iconvName(encoding));
    if (reinterpret_cast<std::intptr_t>(cd) == -1) // iconv_open's (iconv_t)-1
        return half;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* inAt = &in;
        char* outAt = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh state after a refused byte
        if (iconv(cd, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            continue; // EILSEQ: the code page has no character for this byte
        const std::string_view utf8(out, static_cast<std::size_t>(outAt - out));
        char32_t c = 0;
        // One character of the Basic Multilingual Plane, as every single-byte code page has.
        if (decodeUtf8(utf8, c) == utf8.size() && c != 0 && c <= 0xFFFF)
            half.characters[b - 0x80] = c;
    }
    iconv_close(cd);
    for (std::size_t i = 0; i < half.characters.size(); ++i)
        if (half.characters[i] != 0)
            half.byCharacter[half.defined++] = {half.characters[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(half.byCharacter.begin(), half.byCharacter.begin() + static_cast<std::ptrdiff_t>(half.defined),
              [](const auto& a, const auto& b) { return a.character < b.character; });
    return half;
}

// Each code page is read once, on first use, by whichever thread needs it first.
const UpperHalf& upperHalf(Encoding encoding)
{
    if (encoding == Encoding::Automatic)
        encoding = Encoding::Windows1252;
    static std::array<std::once_flag, kEncodings.size()> once;
    static std::array<UpperHalf, kEncodings.size()> halves;
    const auto i = static_cast<std::size_t>(encoding);
    std::call_once(once[i], [&] { halves[i] = readUpperHalf(encoding); });
    return halves[i];
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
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

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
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
    const UpperHalf& half = upperHalf(codePage);
    // Every character of these code pages is in the Basic Multilingual Plane: at most
    // three bytes of UTF-8 for each byte.
    std::string out(bytes.size() * 3, '\0');
    char* at = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b;
        if (b >= 0x80) {
            c = half.characters[b - 0x80];
            if (c == 0)
                c = b < 0xA0 ? char32_t{b} : kReplacementCharacter;
        }
        at = writeUtf8(at, c);
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

std::optional<char32_t> codePageCharacter(Encoding codePage, unsigned char byte)
{
    if (byte < 0x80)
        return char32_t{byte};
    const char32_t c = upperHalf(codePage).characters[byte - 0x80];
    return c != 0 ? std::optional<char32_t>(c) : std::nullopt;
}

std::optional<unsigned char> codePageByte(Encoding codePage, char32_t c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    const UpperHalf& half = upperHalf(codePage);
    const auto end = half.byCharacter.begin() + static_cast<std::ptrdiff_t>(half.defined);
    const auto found = std::lower_bound(half.byCharacter.begin(), end, c,
                                        [](const UpperHalf::Entry& e, char32_t value) { return e.character < value; });
    if (found == end || found->character != c)
        return std::nullopt;
    return found->byte;
}

} // namespace text

namespace text {

std::optional<std::string> encodeText(std::string_view utf8, Encoding codePage)
{
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(utf8, c);
        if (length == 0)
            return std::nullopt;
        utf8.remove_prefix(length);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const auto byte = codePageByte(codePage, c);
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

} // namespace text
