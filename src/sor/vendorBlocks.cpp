// Vendor blocks: five are only written to the log, "MiscParams" keeps two texts.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/textParts.h"

namespace sor {

namespace {

// One logger line: the label and the block's hex from 10 bytes past the start of its name.
// The skip is the same whatever the name's length, so long names show their last characters.
void dumpBlock(const OtdrRawData& d, const std::string& name, std::string_view label)
{
    auto span = d.blockSpan(name);
    if (!span)
        return;
    std::string line(label);
    line += ' ';
    line += hexBody(d, *span);
    warn(line);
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
    // From the zero byte that ends the ten-character name; the empty part before it is dropped.
    auto parts = splitAtZero(textBody(*this, *span));
    parts.erase(parts.begin());
    MiscField1 = extractData(parts, 0);
    MiscField2 = extractData(parts, 1);
}

} // namespace sor
