// Numeric fields are cut out of the file's hex text (two lowercase characters
// per byte) and read little-endian; every cut is bounded by the block it is in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sor {

// Bytes -> lowercase hex, high nibble first.
std::string toHex(std::string_view bytes);
// Hex -> bytes; characters that are not hex digits read as 0 (our hex text has none).
std::string fromHex(std::string_view hex);

// Little-endian hex text -> unsigned value; 0 when it is not hex or does not fit. The
// decoders only read hex they made themselves, so that never happens there.
std::int64_t parsHexValue(std::string_view hex);
// Four hex characters -> signed 16-bit little-endian value.
std::int64_t parseHexValueSigned(std::string_view hex);

// One block's hex text, read by byte offsets within it. A field that does not
// fit reads as missing (0 or empty) and marks the block as truncated, so that
// nothing outside the block is ever looked at.
class HexBody {
public:
    explicit HexBody(std::string_view hex) : hex_(hex) {}

    // Unsigned little-endian value of `width` bytes at `byteOffset`, read with parsHexValue.
    std::int64_t value(std::int64_t byteOffset, std::int64_t width);
    // The same for a 2-byte field, without the general parser: the sample loop's fast path.
    std::int64_t u16(std::int64_t byteOffset);
    // Two bytes at `byteOffset` as a signed 16-bit little-endian value.
    std::int64_t signedValue(std::int64_t byteOffset);
    // Four bytes at `byteOffset` as a signed 32-bit little-endian value.
    std::int64_t signed32(std::int64_t byteOffset);
    // `width` raw bytes at `byteOffset`.
    std::string bytes(std::int64_t byteOffset, std::int64_t width);

    bool fits(std::int64_t byteOffset, std::int64_t width) const;
    bool truncated() const { return truncated_; }
    std::string_view text() const { return hex_; }

private:
    std::string_view hex_;
    bool truncated_ = false;
};

// A block's hex text for a diagnostic line: at most the first 256 hex characters,
// then "… (N bytes)" with the whole length, so that one line stays readable.
std::string cappedHex(std::string_view hex);

// Cuts [from, to) out of `text`, clamped to its size; empty when from >= to.
std::string_view clampedCut(std::string_view text, std::int64_t from, std::int64_t to);

} // namespace sor
