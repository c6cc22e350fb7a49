// "FxdParams": how the trace was acquired.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/fiberRules.h"
#include "sor/metres.h"

#include <cstdlib>

namespace sor {

namespace {

// Byte offsets of the fields from the start of the block's fields. N pulse
// widths are stored as three arrays (all widths, all spacings, all counts), so
// the fields after them move with N. Revision 1 lacks the acquisition offset
// distance and the averaging time (and, unread here, the range distance, trace
// type and window coordinates).
struct FxdLayout {
    bool revisionOne = false;
    std::int64_t n = 0; // number of pulse widths

    static constexpr std::int64_t kDateTime = 0;                      // u32, seconds since 1970-01-01 UTC
    static constexpr std::int64_t kUnit = 4;                          // char[2], distance unit code
    static constexpr std::int64_t kWavelength = 6;                    // u16, 0.1 nm (whole nm in a few files)
    static constexpr std::int64_t kAcquisitionOffset = 8;             // i32, 100 ps
    static constexpr std::int64_t kAcquisitionOffsetDistance = 12;    // i32, revision 2 only
    std::int64_t pulseCount() const { return revisionOne ? 12 : 16; } // u16, N
    std::int64_t arrays() const { return pulseCount() + 2; }
    std::int64_t pulseWidth(std::int64_t i) const { return arrays() + 2 * i; }          // u16, ns
    std::int64_t dataSpacing(std::int64_t i) const { return arrays() + 2 * n + 4 * i; } // u32, 1e-8 per point
    std::int64_t sampleCount(std::int64_t i) const { return arrays() + 6 * n + 4 * i; } // u32
    std::int64_t groupIndex() const { return arrays() + 10 * n; }                       // u32, index * 100000
    std::int64_t backscatter() const { return groupIndex() + 4; }                       // u16, -0.1 dB
    std::int64_t averages() const { return backscatter() + 2; }                         // u32
    std::int64_t averagingTime() const { return averages() + 4; }                       // u16, revision 2 only
    // Past the range (and, in revision 2, the averaging time and the range distance).
    std::int64_t frontPanelOffset() const { return averages() + (revisionOne ? 8 : 14); } // i32, 100 ps
    // Past the range, front panel offset, noise floor and power offset (revision 1
    // lacks the averaging time and the range distance): the analysis thresholds.
    std::int64_t lossThreshold() const { return averages() + (revisionOne ? 18 : 24); } // u16, 0.001 dB
    std::int64_t reflectanceThreshold() const { return lossThreshold() + 2; }           // u16, -0.001 dB
    std::int64_t endOfFiberThreshold() const { return lossThreshold() + 4; }            // u16, 0.001 dB
};

// Most files store the actual wavelength in 0.1 nm; a few store whole nm. A value
// this close to the nominal wavelength (whole nm) is in whole nm.
constexpr double kWholeNmTolerance = 5; // nm

} // namespace

void OtdrRawData::getFixedParams(std::vector<Warning>& warnings)
{
    auto span = blockSpan("FxdParams");
    if (!span) {
        warnMissing(warnings, "FxdParams");
        return;
    }
    HexBody body(hexBody(*this, *span));
    FixInfo f;
    FxdLayout at;
    at.revisionOne = RevisionOne;

    f.DateTime = body.value(at.kDateTime, 4);
    std::string unit = body.bytes(at.kUnit, 2);
    const auto wavelength = static_cast<double>(body.value(at.kWavelength, 2));
    const auto nominal = nominalWavelength(GeneralParams);
    const bool wholeNm = nominal && std::abs(wavelength - *nominal) <= kWholeNmTolerance;
    f.ActualWL = wholeNm ? wavelength : wavelength / 10;
    f.AO = static_cast<double>(body.signed32(at.kAcquisitionOffset));
    if (!at.revisionOne)
        f.AOD = static_cast<double>(body.signed32(at.kAcquisitionOffsetDistance));
    const std::int64_t n = body.value(at.pulseCount(), 2);
    at.n = n;
    f.PulseWidthNo = n;

    // Pulse width i is kept only when all three of its fields lie inside the
    // block (its sample count is the farthest), so a short block gives short
    // lists rather than invented zeros.
    std::int64_t listed = 0;
    while (listed < n && body.fits(at.sampleCount(listed), 4))
        ++listed;
    if (listed < n)
        body.value(at.sampleCount(listed), 4); // marks the block truncated

    for (std::int64_t i = 0; i < listed; ++i)
        f.PulseWidth.push_back(body.value(at.pulseWidth(i), 2));
    std::vector<double> spacing; // data spacing, stored in units of 1e-8 (kept for the resolution)
    for (std::int64_t i = 0; i < listed; ++i)
        spacing.push_back(static_cast<double>(body.value(at.dataSpacing(i), 4)) * 1e-8);
    for (std::int64_t i = 0; i < listed; ++i)
        f.SampleQTY.push_back(body.value(at.sampleCount(i), 4));

    f.IOR = static_cast<double>(body.value(at.groupIndex(), 4)) / 100000;
    // 0.00001, not 1: every distance of the record is scaled by 100000 from here on.
    f.RefIndex = 0.00001 * f.IOR;
    f.FiberSpeed = 299.79181901 / f.RefIndex;
    for (double ds : spacing)
        f.Resolution.push_back(ds * f.FiberSpeed);

    f.Backscattering = -0.1 * static_cast<double>(body.value(at.backscatter(), 2));
    f.Averaging = body.value(at.averages(), 4);
    if (!at.revisionOne)
        f.AveragingTime = static_cast<double>(body.value(at.averagingTime(), 2)) / 600;
    for (std::size_t i = 0; i < f.SampleQTY.size(); ++i)
        f.Range.push_back(static_cast<double>(f.SampleQTY[i]) * f.Resolution[i]);

    if (body.fits(at.frontPanelOffset(), 4))
        f.FrontPanelOffset = static_cast<double>(body.signed32(at.frontPanelOffset()));

    // Older layouts may end before the thresholds: they are optional, never a truncation.
    if (body.fits(at.endOfFiberThreshold(), 2)) {
        f.LossThreshold = static_cast<double>(body.value(at.lossThreshold(), 2)) / 1000;
        f.ReflectanceThreshold = -static_cast<double>(body.value(at.reflectanceThreshold(), 2)) / 1000;
        f.EndOfFiberThreshold = static_cast<double>(body.value(at.endOfFiberThreshold(), 2)) / 1000;
    }

    f.Unit = unit;
    // A block cut before its group index says so already; a stored 0 is said here.
    if (auto why = body.fits(at.groupIndex(), 4) ? missingDistances(f) : std::nullopt)
        warn(warnings, "FxdParams", WarningKind::NoDistances, "FxdParams: " + *why);
    FixedParams = std::move(f);
    if (body.truncated())
        warnTruncated(warnings, "FxdParams");
}

} // namespace sor
