// Vendor blocks: five are only written as debug lines, "MiscParams" keeps two texts.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/textParts.h"

namespace sor {

namespace {

// One debug line: the label and the block's hex from 10 bytes past the start of its name
// (the block's start when it has no name), at most 256 hex characters of it.
// The skip is the same whatever the name's length, so long names show their last characters.
void dumpBlock(const OtdrRawData& d, const std::string& name, std::string_view label)
{
    constexpr std::int64_t kDumpSkip = 10;
    auto span = d.blockSpan(name);
    if (!span)
        return;
    const std::int64_t from = span->body > span->header ? span->header + kDumpSkip : span->body;
    std::string line(label);
    line += ' ';
    line += cappedHex(clampedCut(d.HexContent, 2 * from, 2 * span->end));
    debug(line);
}

} // namespace

void OtdrRawData::getSetupParams()
{
    dumpBlock(*this, "SetupParams", "setupParams");
}
void OtdrRawData::getViewParams()
{
    dumpBlock(*this, "ViewParams", "viewParams");
}
void OtdrRawData::getSystemParams()
{
    dumpBlock(*this, "SystemParams", "SystemParams");
}
void OtdrRawData::getAnalysisParams()
{
    dumpBlock(*this, "AnalysisParams", "AnalyticsParams");
}
void OtdrRawData::getAcqParam()
{
    dumpBlock(*this, "AcqParam", "AcqParams");
}

void OtdrRawData::getMiscParams()
{
    auto span = blockSpan("MiscParams");
    if (!span)
        return;
    // In a named block, from the zero byte that ends the name, the empty part
    // before it dropped.
    constexpr std::int64_t kNameBytes = 10; // "MiscParams"
    std::vector<std::string_view> parts;
    if (span->body > span->header) {
        parts = splitAtZero(clampedCut(Content, span->header + kNameBytes, span->end));
        parts.erase(parts.begin());
    } else {
        parts = splitAtZero(textBody(*this, *span));
    }
    MiscField1 = extractData(parts, 0);
    MiscField2 = extractData(parts, 1);
}

} // namespace sor
