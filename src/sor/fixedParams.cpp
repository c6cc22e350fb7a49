// "FxdParams": how the trace was acquired.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"

namespace sor {

void OtdrRawData::getFixedParams()
{
    auto span = blockSpan("FxdParams");
    if (!span) {
        warn("FxdParams section is missing");
        return;
    }
    HexBody body(hexBody(*this, *span));
    FixInfo f;

    f.DateTime = body.value(0, 4); // seconds since 1970-01-01 UTC
    std::string unit = body.bytes(4, 2);
    f.ActualWL = static_cast<double>(body.value(6, 2)) / 10; // stored in 0.1 nm
    f.AO = static_cast<double>(body.value(8, 4));
    f.AOD = static_cast<double>(body.value(12, 4));
    const std::int64_t n = body.value(16, 2);
    f.PulseWidthNo = n;

    // Pulse width i is kept only when all three of its fields lie inside the
    // block (its sample count is the farthest), so a short block gives short
    // lists rather than invented zeros.
    std::int64_t listed = 0;
    while (listed < n && body.fits(18 + 6 * n + 4 * listed, 4))
        ++listed;
    if (listed < n)
        body.value(18 + 6 * n + 4 * listed, 4); // marks the block truncated

    for (std::int64_t i = 0; i < listed; ++i)
        f.PulseWidth.push_back(body.value(18 + 2 * i, 2)); // ns
    std::vector<double> spacing; // data spacing, stored in units of 1e-8 (kept for the resolution)
    for (std::int64_t i = 0; i < listed; ++i)
        spacing.push_back(static_cast<double>(body.value(18 + 2 * n + 4 * i, 4)) * 1e-8);
    for (std::int64_t i = 0; i < listed; ++i)
        f.SampleQTY.push_back(body.value(18 + 6 * n + 4 * i, 4));

    f.IOR = static_cast<double>(body.value(18 + 10 * n, 4)) / 100000;
    // 0.00001, not 1: every distance of the record is scaled by 100000 from here on.
    f.RefIndex = 0.00001 * f.IOR;
    f.FiberSpeed = 299.79181901 / f.RefIndex;
    for (double ds : spacing)
        f.Resolution.push_back(ds * f.FiberSpeed);

    f.Backscattering = -0.1 * static_cast<double>(body.value(22 + 10 * n, 2)); // stored in 0.1 dB
    f.Averaging = body.value(24 + 10 * n, 4);
    f.AveragingTime = static_cast<double>(body.value(28 + 10 * n, 2)) / 600;
    for (std::size_t i = 0; i < f.SampleQTY.size(); ++i)
        f.Range.push_back(static_cast<double>(f.SampleQTY[i]) * f.Resolution[i]);

    f.Unit = unit;
    FixedParams = std::move(f);
    if (body.truncated())
        warn("FxdParams section is truncated");
}

} // namespace sor
