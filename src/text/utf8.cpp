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

} // namespace text
