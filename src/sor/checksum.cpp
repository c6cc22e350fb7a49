// "Cksum": the stored CRC-16 against the file's own bytes. Informational only:
// no file is refused for its checksum.
#include "sor/checksum.h"

#include "sor/blockBodies.h"
#include "sor/diagnostics.h"

#include <array>
#include <cstdio>

namespace sor {

namespace {

// The stored value: a u16 right after "Cksum" and its zero byte (revision 1: the
// block is the value alone).
constexpr std::int64_t kValueBytes = 2;

// CRC-16 with polynomial 0x1021, not reflected, no final xor; writers differ in
// the start value and in what they cover. Eight bytes at a time: table k gives the
// CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;
constexpr CrcTables kCrcTables = [] {
    CrcTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        auto crc = static_cast<std::uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        t[0][b] = crc;
    }
    for (std::size_t k = 1; k < t.size(); ++k)
        for (unsigned b = 0; b < 256; ++b)
            t[k][b] = static_cast<std::uint16_t>((t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 8]);
    return t;
}();

// Whether `stored` is one of the three ways real writers compute the value:
// CCITT-FALSE (start 0xffff) over every byte before the value, "Cksum" included;
// the same over the whole file with the value's two bytes as zeros; XMODEM
// (start 0) over every byte before the value. `beforeValue` gets the first.
bool checksumMatches(std::string_view file, std::size_t valueAt, std::uint16_t stored, std::uint16_t& beforeValue)
{
    const std::string_view before = file.substr(0, valueAt);
    beforeValue = crcOver(0xffff, before);
    if (stored == beforeValue)
        return true;
    constexpr char kZeros[kValueBytes] = {};
    const std::uint16_t zeroed =
        crcOver(crcOver(beforeValue, std::string_view(kZeros, kValueBytes)), file.substr(valueAt + kValueBytes));
    return stored == zeroed || stored == crcOver(0, before);
}

std::string hex16(std::uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

} // namespace

std::uint16_t crcOver(std::uint16_t crc, std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const auto& t = kCrcTables;
    for (; n >= 8; n -= 8, p += 8) {
        const auto first = static_cast<std::uint16_t>(crc ^ ((p[0] << 8) | p[1]));
        crc = static_cast<std::uint16_t>(t[7][first >> 8] ^ t[6][first & 0xff] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                                         t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; n > 0; --n, ++p)
        crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ *p) & 0xff]);
    return crc;
}

void OtdrRawData::getChecksum(std::vector<Warning>& warnings)
{
    ChecksumOk.reset();
    auto span = blockSpan("Cksum");
    if (!span) {
        warn(warnings, "Cksum", WarningKind::MissingBlock, "no checksum block");
        return;
    }
    HexBody body(hexBody(*this, *span));
    const auto stored = static_cast<std::uint16_t>(body.value(0, kValueBytes));
    if (body.truncated()) {
        warnTruncated(warnings, "Cksum");
        return;
    }
    std::uint16_t computed = 0;
    if (checksumMatches(Content, static_cast<std::size_t>(span->body), stored, computed)) {
        ChecksumOk = true;
        return;
    }
    // Several writers store 0: they computed nothing, so nothing can mismatch.
    if (stored == 0) {
        debug("no checksum stored (the value is 0)");
        return;
    }
    ChecksumOk = false;
    warn(warnings, "Cksum", WarningKind::ChecksumMismatch,
         "checksum mismatch: stored " + hex16(stored) + ", computed " + hex16(computed));
}

} // namespace sor
