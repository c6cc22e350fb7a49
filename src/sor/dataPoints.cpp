// "DataPts": the trace samples.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/units.h"

#include <cmath>

namespace sor {

namespace {

// The block's header, by byte offset from the start of its fields. Only the
// first group of samples is read; no file has more than one.
struct DataPtsLayout {
    [[maybe_unused]] static constexpr std::int64_t kTotalPoints = 0; // u32
    [[maybe_unused]] static constexpr std::int64_t kGroups = 4;      // u16, scale-factor groups
    static constexpr std::int64_t kGroupPoints = 6;                  // u32, points in group 1
    static constexpr std::int64_t kScaleFactor = 10;                 // u16, of group 1; 1000 = 1.0
    static constexpr std::int64_t kSamples = 12; // u16 each, 0.001 dB below the top (times the factor)
};

// The factor that leaves stored samples as they are.
constexpr std::int64_t kUnitScaleFactor = 1000;

} // namespace

void OtdrRawData::getDataPoints(std::vector<Warning>& warnings)
{
    auto span = blockSpan("DataPts");
    if (!span) {
        warnMissing(warnings, "DataPts");
        return;
    }
    HexBody header(hexBody(*this, *span));
    HexBody samples(hexBody(*this, *span, DataPtsLayout::kSamples));
    const auto available = static_cast<std::int64_t>(samples.text().size()) / 4;
    // Without a header, or with a factor of 0, samples are read as stored.
    std::int64_t scale = kUnitScaleFactor;
    std::int64_t stored = 0; // samples the block says it holds
    if (header.fits(0, DataPtsLayout::kSamples)) {
        if (std::int64_t factor = header.value(DataPtsLayout::kScaleFactor, 2); factor != 0)
            scale = factor;
        stored = header.value(DataPtsLayout::kGroupPoints, 4);
    }

    const FixInfo& f = FixedParams;
    DataPoints.reserve(static_cast<std::size_t>(available));
    double x = firstSampleDistance(f, UserOffset);
    double step = 0;
    std::int64_t first = 0; // index of the first sample of the current pulse width
    auto append = [&](std::int64_t k) {
        double y = std::round(level(samples.u16(2 * k), scale) * 1000) / 1000;
        DataPoints.emplace_back(std::round(x * 1000) / 1000, y);
        x += step;
    };
    bool truncated = false;
    for (std::size_t i = 0; i < f.SampleQTY.size() && i < f.Resolution.size(); ++i) {
        step = f.Resolution[i];
        // Samples past the block's end are not there: stop at the end instead of counting on.
        const std::int64_t end = std::min(first + f.SampleQTY[i], available);
        for (std::int64_t k = first; k < end; ++k)
            append(k);
        first += f.SampleQTY[i];
        if (first > available) {
            truncated = true;
            break;
        }
    }
    // Some instruments store more samples than the fixed parameters announce: they
    // continue at the last pulse width's resolution.
    if (!truncated && !f.Resolution.empty() && !f.SampleQTY.empty() && first < stored) {
        step = f.Resolution[std::min(f.SampleQTY.size(), f.Resolution.size()) - 1];
        for (std::int64_t k = first; k < std::min(stored, available); ++k)
            append(k);
        truncated = stored > available;
    }
    if (truncated)
        warnTruncated(warnings, "DataPts");
}

} // namespace sor
