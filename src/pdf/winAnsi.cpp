#include "pdf/winAnsi.h"

#include "text/codePage.h"
#include "text/utf8.h"

namespace pdf {
namespace {

// WinAnsiEncoding is Windows-1252, as the C library's converter knows it.
constexpr auto kWinAnsi = text::Encoding::Windows1252;

char winAnsiByte(char32_t cp)
{
    if (cp == 0)
        return '?'; // a NUL would end the text inside the PDF writer
    const auto byte = text::codePageByte(kWinAnsi, cp);
    return byte ? static_cast<char>(*byte) : '?';
}

} // namespace

std::string toWinAnsi(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto lead = static_cast<unsigned char>(utf8.front());
        if (lead != 0 && lead < 0x80) { // ASCII other than NUL, the common case
            out += static_cast<char>(lead);
            utf8.remove_prefix(1);
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = text::decodeUtf8(utf8, cp);
        // A malformed byte prints as "?" and the walk goes on with the next byte.
        out += len == 0 ? '?' : winAnsiByte(cp);
        utf8.remove_prefix(len == 0 ? 1 : len);
    }
    return out;
}

std::string fromWinAnsi(std::string_view winAnsi)
{
    std::string out;
    out.reserve(winAnsi.size());
    for (char c : winAnsi)
        text::appendUtf8(out, text::codePageCharacter(kWinAnsi, static_cast<unsigned char>(c)).value_or(U'?'));
    return out;
}

bool fitsWinAnsi(std::string_view utf8)
{
    while (!utf8.empty()) {
        char32_t cp = 0;
        const std::size_t len = text::decodeUtf8(utf8, cp);
        if (len != 0 && !isControl(cp) && cp != '?' && winAnsiByte(cp) == '?')
            return false;
        utf8.remove_prefix(len == 0 ? 1 : len);
    }
    return true;
}

} // namespace pdf
