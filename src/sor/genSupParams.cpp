// "GenParams" and "SupParams": zero-terminated texts.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/fieldWalk.h"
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

// A stored text as the record keeps it: up to its first zero byte (a fixed-width
// field may hold one), white space trimmed.
std::string text(std::string_view stored)
{
    return std::string(trimSpace(stored.substr(0, stored.find('\0'))));
}

} // namespace

void OtdrRawData::getSupParams(std::vector<Warning>& warnings)
{
    auto span = blockSpan("SupParams");
    if (!span) {
        warnMissing(warnings, "SupParams");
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

void OtdrRawData::getGenParams(std::vector<Warning>& warnings)
{
    auto span = blockSpan("GenParams");
    if (!span) {
        warnMissing(warnings, "GenParams");
        return;
    }
    // The fields in stored order. Revision 1 has no fibre type and no user offset
    // distance. A zero byte inside a fixed-width or numeric field is data, so the
    // block is walked field by field, never cut at its zero bytes.
    FieldWalk walk(textBody(*this, *span));
    GenParam& g = GeneralParams;
    g.Lang = text(walk.fixed(2)); // not checked: some writers store garbage here
    g.CableID = text(walk.zeroTerminated());
    g.FiberID = text(walk.zeroTerminated());
    if (!RevisionOne) {
        const std::uint16_t fiberType = walk.u16(); // ITU-T G.65x number; 0: none, as in revision 1
        if (!walk.overrun() && fiberType != 0)
            g.FiberType = "G." + std::to_string(fiberType);
    }
    const std::uint16_t wavelength = walk.u16(); // nm
    if (!walk.overrun())
        g.OTDRWavelength = std::to_string(wavelength);
    g.LocationA = text(walk.zeroTerminated());
    g.LocationB = text(walk.zeroTerminated());
    g.CableCode = text(walk.zeroTerminated());
    g.BuildCondition = text(walk.fixed(2));
    const std::int32_t userOffset = walk.i32(); // 100 ps
    if (!walk.overrun())
        UserOffset = userOffset;
    if (!RevisionOne)
        walk.i32(); // user offset distance: not kept (writers disagree on its unit)
    g.Operator = text(walk.zeroTerminated());
    g.Comment = text(walk.zeroTerminated());

    if (walk.overrun())
        warnTruncated(warnings, "GenParams");
}

} // namespace sor
