// The two ways the decoders cut a block's body out of the file.
#pragma once

#include "sor/hexFields.h"
#include "sor/otdrRawData.h"

#include <string_view>

namespace sor {

// Bytes from `skip` bytes past the start of the block's fields to the block's end.
inline std::string_view textBody(const OtdrRawData& d, const BlockSpan& span, std::int64_t skip = 0)
{
    return clampedCut(d.Content, span.body + skip, span.end);
}

// The same range in the hex text. Field offsets in the decoders count from the
// start of the fields: past the name and its zero byte, or the block's start in
// revision 1.
inline std::string_view hexBody(const OtdrRawData& d, const BlockSpan& span, std::int64_t skip = 0)
{
    return clampedCut(d.HexContent, 2 * (span.body + skip), 2 * span.end);
}

} // namespace sor
