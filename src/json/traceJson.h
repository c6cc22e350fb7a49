// The trace record as one JSON document: the contract of `tracelume-cli dump`.
#pragma once

#include "sor/otdrRawData.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// Every member of the record except Content and HexContent, under its own name.
std::string traceJson(const sor::OtdrRawData& record);
// The same text written to `file` as it is made; the system's reason when a write or
// the final flush fails.
std::optional<std::string> writeTraceJson(const sor::OtdrRawData& record, std::FILE* file);

// Building blocks, exposed for their tests.
std::string jsonNumber(double v);                         // shortest round-trip form; null when not finite
std::string jsonString(std::string_view bytes);           // valid UTF-8 kept, other bytes as U+0000..U+00FF
std::string localIsoTime(std::int64_t secondsSinceEpoch); // "YYYY-MM-DDTHH:MM:SS+HH:MM"

} // namespace json
