// How the decoders report what they could not read: as Warning values added to
// the load's list (nothing is printed while decoding), and vendor blocks' bytes as
// debug lines, which are no warnings.
#pragma once

#include "sor/otdrRawData.h"

#include <string>
#include <string_view>
#include <vector>

namespace sor {

inline void warn(std::vector<Warning>& warnings, std::string block, WarningKind kind, std::string text)
{
    warnings.push_back({std::move(block), kind, std::move(text)});
}

// "<block> section is missing" / "<block> section is truncated".
inline void warnMissing(std::vector<Warning>& warnings, const std::string& block)
{
    warn(warnings, block, WarningKind::MissingBlock, block + " section is missing");
}
inline void warnTruncated(std::vector<Warning>& warnings, const std::string& block)
{
    warn(warnings, block, WarningKind::TruncatedBlock, block + " section is truncated");
}

// A line for whoever debugs the reader (logging::debugLine); never a warning.
void debug(std::string_view text);

} // namespace sor
