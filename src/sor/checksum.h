// The CRC the checksum block holds.
#pragma once

#include <cstdint>
#include <string_view>

namespace sor {

// CRC-16 with polynomial 0x1021, not reflected, no final xor, continued from `crc`:
// start at 0xffff for CCITT-FALSE (what this system writes), at 0 for XMODEM.
std::uint16_t crcOver(std::uint16_t crc, std::string_view bytes);

} // namespace sor
