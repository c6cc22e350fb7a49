// The code page of one trace's texts, decided from all of them together.
#pragma once

#include "sor/otdrRawData.h"
#include "sor/writer.h"
#include "text/codePage.h"

#include <string>
#include <string_view>
#include <vector>

namespace sor {

// Every stored text of the trace that a person may have typed: general and supplier
// parameters and the event comments.
std::vector<std::string_view> storedTexts(const OtdrRawData& record);

// `choice`, or for Automatic the code page guessed from the trace's stored texts.
text::Encoding traceCodePage(const OtdrRawData& record, text::Encoding choice);

// How the writer stores edited texts for this trace: as UTF-8 when the trace's own
// non-ASCII texts are UTF-8, otherwise in traceCodePage(record, choice).
TextEncoder traceTextEncoder(const OtdrRawData& record, text::Encoding choice);

} // namespace sor
