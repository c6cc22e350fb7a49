#include "sor/hexFields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace sor {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Hex digit value per character, -1 for anything else.
constexpr std::array<std::int8_t, 256> kNibble = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        t['a' + i] = static_cast<std::int8_t>(10 + i);
        t['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return t;
}();

int nibble(char c)
{
    return kNibble[static_cast<unsigned char>(c)];
}

} // namespace

std::string toHex(std::string_view bytes)
{
    static const std::array<std::array<char, 2>, 256> pairs = [] {
        std::array<std::array<char, 2>, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = {kDigits[b >> 4], kDigits[b & 0x0f]};
        return t;
    }();
    std::string hex(bytes.size() * 2, '\0');
    char* out = hex.data();
    for (unsigned char b : bytes) {
        std::memcpy(out, pairs[b].data(), 2);
        out += 2;
    }
    return hex;
}

std::string fromHex(std::string_view hex)
{
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int hi = nibble(hex[2 * i]);
        int lo = nibble(hex[2 * i + 1]);
        bytes[i] = static_cast<char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
    }
    return bytes;
}

std::int64_t parsHexValue(std::string_view hex)
{
    // The text is little-endian: the last pair holds the most significant byte.
    bool problem = false;
    std::uint64_t value = 0;
    int significantDigits = 0;
    if (hex.empty() || hex.size() % 2 != 0) {
        problem = true;
    } else {
        for (std::size_t pair = hex.size() / 2; pair-- > 0 && !problem;) {
            for (std::size_t k = 0; k < 2; ++k) {
                int d = nibble(hex[2 * pair + k]);
                if (d < 0) {
                    problem = true;
                    break;
                }
                if (significantDigits > 0 || d != 0)
                    ++significantDigits;
                value = (value << 4) | static_cast<std::uint64_t>(d);
            }
        }
        if (!problem &&
            (significantDigits > 16 || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
            problem = true;
    }
    if (problem)
        return 0;
    return static_cast<std::int64_t>(value);
}

std::int64_t parseHexValueSigned(std::string_view hex)
{
    if (hex.size() != 4)
        return 0;
    std::string b = fromHex(hex);
    auto u = static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8));
    return static_cast<std::int16_t>(u);
}

bool HexBody::fits(std::int64_t byteOffset, std::int64_t width) const
{
    auto size = static_cast<std::int64_t>(hex_.size()) / 2;
    return byteOffset >= 0 && width >= 0 && byteOffset <= size && width <= size - byteOffset;
}

std::int64_t HexBody::value(std::int64_t byteOffset, std::int64_t width)
{
    if (!fits(byteOffset, width)) {
        truncated_ = true;
        return 0;
    }
    return parsHexValue(hex_.substr(static_cast<std::size_t>(2 * byteOffset), static_cast<std::size_t>(2 * width)));
}

std::int64_t HexBody::u16(std::int64_t byteOffset)
{
    if (!fits(byteOffset, 2)) {
        truncated_ = true;
        return 0;
    }
    const char* h = hex_.data() + 2 * byteOffset;
    int d[4] = {nibble(h[0]), nibble(h[1]), nibble(h[2]), nibble(h[3])};
    if ((d[0] | d[1] | d[2] | d[3]) < 0)
        return parsHexValue(std::string_view(h, 4)); // reports the bad text
    return (d[2] << 12) | (d[3] << 8) | (d[0] << 4) | d[1];
}

std::int64_t HexBody::signedValue(std::int64_t byteOffset)
{
    if (!fits(byteOffset, 2)) {
        truncated_ = true;
        return 0;
    }
    return parseHexValueSigned(hex_.substr(static_cast<std::size_t>(2 * byteOffset), 4));
}

std::int64_t HexBody::signed32(std::int64_t byteOffset)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value(byteOffset, 4)));
}

std::string HexBody::bytes(std::int64_t byteOffset, std::int64_t width)
{
    if (!fits(byteOffset, width)) {
        truncated_ = true;
        return {};
    }
    return fromHex(hex_.substr(static_cast<std::size_t>(2 * byteOffset), static_cast<std::size_t>(2 * width)));
}

std::string cappedHex(std::string_view hex)
{
    constexpr std::size_t kShownHex = 256;
    if (hex.size() <= kShownHex)
        return std::string(hex);
    return std::string(hex.substr(0, kShownHex)) + "\xe2\x80\xa6 (" // "…" in UTF-8
           + std::to_string(hex.size() / 2) + " bytes)";
}

std::string_view clampedCut(std::string_view text, std::int64_t from, std::int64_t to)
{
    auto size = static_cast<std::int64_t>(text.size());
    from = std::clamp<std::int64_t>(from, 0, size);
    to = std::clamp<std::int64_t>(to, 0, size);
    if (from >= to)
        return {};
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

} // namespace sor
