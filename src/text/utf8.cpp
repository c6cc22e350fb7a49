/*
 * Walks text character by character through decodeUtf8: validation gives up at the first byte that
 * starts no valid sequence, while the counting functions step over such a byte as one character,
 * so their loops still advance.
 */
#include "text/utf8.h"

namespace text {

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

namespace {

std::size_t characterLength(std::string_view s)
{
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(s, cp);
    return len == 0 ? 1 : len;
}

} // namespace

std::vector<std::size_t> characterStarts(std::string_view s)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); i += characterLength(s.substr(i)))
        starts.push_back(i);
    return starts;
}

std::string_view firstCharacters(std::string_view s, std::size_t count)
{
    std::size_t i = 0;
    // For the bytes 61 C3 A9 FF and a count of 2, `i` goes 0, 1, 3 and the first three bytes are
    // returned; a count beyond the end gives all of `s`.
    for (std::size_t seen = 0; i < s.size() && seen < count; ++seen)
        i += characterLength(s.substr(i));
    return s.substr(0, i);
}

} // namespace text
