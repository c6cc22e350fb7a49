// "GenParams" and "SupParams": zero-terminated texts.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/textParts.h"

namespace sor {

namespace {

// The body's parts without the last one (what follows the last zero byte is never used).
std::vector<std::string_view> bodyParts(std::string_view body)
{
    std::vector<std::string_view> parts = splitAtZero(body);
    parts.pop_back();
    return parts;
}

std::string u16Text(std::string_view twoBytes)
{
    return std::to_string(parsHexValue(toHex(twoBytes)));
}

} // namespace

void OtdrRawData::getSupParams()
{
    auto span = blockSpan("SupParams");
    if (!span) {
        warn("SupParams section is missing");
        return;
    }
    auto parts = bodyParts(textBody(*this, *span));
    SupParam& s = SupplierParams;
    s.OTDRSupplier = extractData(parts, 0);
    s.OTDRName = extractData(parts, 1);
    s.OTDRsn = extractData(parts, 2);
    s.OTDRModuleName = extractData(parts, 3);
    s.OTDRModuleSN = extractData(parts, 4);
    s.OTDRswVersion = extractData(parts, 5);
    s.OTDROtherInfo = extractData(parts, 6);
}

void OtdrRawData::getGenParams()
{
    auto span = blockSpan("GenParams");
    if (!span) {
        warn("GenParams section is missing");
        return;
    }
    auto parts = bodyParts(textBody(*this, *span));
    GenParam& g = GeneralParams;
    bool truncated = false;

    // Part 0: the two-character language code, then the cable id.
    std::string head = extractData(parts, 0);
    if (head.size() < 2)
        truncated = true;
    g.Lang = head.substr(0, 2);
    g.CableID = head.size() > 2 ? head.substr(2) : std::string();

    g.FiberID = extractData(parts, 1);

    // Part 2: fibre type (2 bytes) and nominal wavelength (2 bytes), then the originating location.
    std::string fibre = extractData(parts, 2);
    if (fibre.size() >= 2)
        g.FiberType = "G." + u16Text(std::string_view(fibre).substr(0, 2));
    if (fibre.size() >= 4) {
        g.OTDRWavelength = u16Text(std::string_view(fibre).substr(2, 2));
        g.LocationA = fibre.substr(4);
    } else {
        truncated = true;
    }

    g.LocationB = extractData(parts, 3);
    g.CableCode = extractData(parts, 4);
    g.BuildCondition = extractData(parts, 5);
    g.Operator = extractData(parts, 13);
    g.Comment = extractData(parts, 14);

    if (truncated)
        warn("GenParams section is truncated");
}

} // namespace sor
