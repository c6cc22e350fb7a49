// "Cksum": the stored CRC-16 against the file's own bytes. Informational only:
// no file is refused for its checksum.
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
// the start value and in what they cover.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        auto crc = static_cast<std::uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        t[b] = crc;
    }
    return t;
}();

std::uint16_t crcStep(std::uint16_t crc, unsigned char byte)
{
    return static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xff]);
}

std::uint16_t crcOver(std::uint16_t crc, std::string_view bytes)
{
    for (unsigned char b : bytes)
        crc = crcStep(crc, b);
    return crc;
}

// The three ways real writers compute the value (their start value and range):
struct Computed {
    std::uint16_t beforeValue = 0; // CCITT-FALSE (start 0xffff) over every byte before the value, "Cksum" included
    std::uint16_t valueZeroed = 0; // CCITT-FALSE over the whole file with the value's two bytes as zeros
    std::uint16_t xmodem = 0;      // start 0 over every byte before the value
};

Computed computeChecksums(std::string_view file, std::size_t valueAt)
{
    Computed c;
    std::uint16_t ccitt = 0xffff;
    std::uint16_t xmodem = 0;
    for (unsigned char b : file.substr(0, valueAt)) {
        ccitt = crcStep(ccitt, b);
        xmodem = crcStep(xmodem, b);
    }
    c.beforeValue = ccitt;
    c.xmodem = xmodem;
    c.valueZeroed = crcOver(crcStep(crcStep(ccitt, 0), 0), file.substr(valueAt + kValueBytes));
    return c;
}

std::string hex16(std::uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

} // namespace

void OtdrRawData::getChecksum()
{
    ChecksumOk.reset();
    auto span = blockSpan("Cksum");
    if (!span) {
        warn("no checksum block");
        return;
    }
    HexBody body(hexBody(*this, *span));
    const auto stored = static_cast<std::uint16_t>(body.value(0, kValueBytes));
    if (body.truncated()) {
        warn("Cksum section is truncated");
        return;
    }
    const Computed c = computeChecksums(Content, static_cast<std::size_t>(span->body));
    if (stored == c.beforeValue || stored == c.valueZeroed || stored == c.xmodem) {
        ChecksumOk = true;
        return;
    }
    // Several writers store 0: they computed nothing.
    if (stored == 0) {
        warn("no checksum stored (the value is 0)");
        return;
    }
    ChecksumOk = false;
    warn("checksum mismatch: stored " + hex16(stored) + ", computed " + hex16(c.beforeValue));
}

} // namespace sor
