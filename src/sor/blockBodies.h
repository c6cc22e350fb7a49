// The two ways the decoders cut a block's body out of the file.
#pragma once

#include "sor/hexFields.h"
#include "sor/otdrRawData.h"

#include <string_view>

namespace sor {

// Bytes from `skip` bytes past the block's name to the next block.
inline std::string_view textBody(const OtdrRawData& d, const BlockSpan& span, std::int64_t skip = 10)
{
    return clampedCut(d.Content, span.header + skip, span.end);
}

// The same range in the hex text. Most blocks skip 10 bytes: a nine-character
// name and its terminating zero byte.
inline std::string_view hexBody(const OtdrRawData& d, const BlockSpan& span, std::int64_t skip = 10)
{
    return clampedCut(d.HexContent, 2 * (span.header + skip), 2 * span.end);
}

} // namespace sor
