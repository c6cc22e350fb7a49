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

// Which zero-separated part holds which field. Parts 13 and 14 (revision 1: 9 and
// 10) are the operator and the comment when the user offset fields after the build
// condition are all zero bytes (8 in revision 2, 4 in revision 1); other values
// there shift them.
struct GenParts {
    std::size_t languageAndCable; // language code (2 bytes), then the cable id
    std::size_t fiberId;
    std::size_t fiberAndLocationA; // [fibre type (u16, revision 2 only)], nominal wavelength (u16, nm), location A
    std::size_t locationB;
    std::size_t cableCode;
    std::size_t buildCondition;
    std::size_t operatorName;
    std::size_t comment;
    bool hasFiberType; // revision 1 stores no fibre type
};

constexpr GenParts kGenPartsRevision2{0, 1, 2, 3, 4, 5, 13, 14, true};
constexpr GenParts kGenPartsRevision1{0, 1, 2, 3, 4, 5, 9, 10, false};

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
    const GenParts& at = RevisionOne ? kGenPartsRevision1 : kGenPartsRevision2;
    GenParam& g = GeneralParams;
    bool truncated = false;

    std::string head = extractData(parts, at.languageAndCable);
    if (head.size() < 2)
        truncated = true;
    g.Lang = head.substr(0, 2);
    g.CableID = head.size() > 2 ? head.substr(2) : std::string();

    g.FiberID = extractData(parts, at.fiberId);

    std::string fibre = extractData(parts, at.fiberAndLocationA);
    const std::size_t wavelengthAt = at.hasFiberType ? 2 : 0;
    const std::size_t locationAt = wavelengthAt + 2;
    if (at.hasFiberType && fibre.size() >= 2)
        g.FiberType = "G." + u16Text(std::string_view(fibre).substr(0, 2));
    if (fibre.size() >= locationAt) {
        g.OTDRWavelength = u16Text(std::string_view(fibre).substr(wavelengthAt, 2));
        g.LocationA = fibre.substr(locationAt);
    } else {
        truncated = true;
    }

    g.LocationB = extractData(parts, at.locationB);
    g.CableCode = extractData(parts, at.cableCode);
    g.BuildCondition = extractData(parts, at.buildCondition);
    g.Operator = extractData(parts, at.operatorName);
    g.Comment = extractData(parts, at.comment);

    if (truncated)
        warn("GenParams section is truncated");
}

} // namespace sor
