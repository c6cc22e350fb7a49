// "DataPts": the trace samples.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/units.h"

#include <cmath>

namespace sor {

void OtdrRawData::getDataPoints()
{
    auto span = blockSpan("DataPts");
    if (!span) {
        warn("DataPts section is missing");
        return;
    }
    // Skipped: the name and its zero byte (8 bytes) and 12 bytes of header
    // (point counts, trace count, scale factor). Every sample is read in 0.001 dB.
    HexBody samples(hexBody(*this, *span, 20));
    const auto available = static_cast<std::int64_t>(samples.text().size()) / 4;

    const FixInfo& f = FixedParams;
    DataPoints.reserve(static_cast<std::size_t>(available));
    double x = 0;
    std::int64_t first = 0; // index of the first sample of the current pulse width
    for (std::size_t i = 0; i < f.SampleQTY.size() && i < f.Resolution.size(); ++i) {
        const double step = f.Resolution[i];
        // Samples past the block's end are not there: stop at the end instead of counting on.
        const std::int64_t end = std::min(first + f.SampleQTY[i], available);
        for (std::int64_t k = first; k < end; ++k) {
            double y = std::round(dB(samples.u16(2 * k)) * 1000) / 1000;
            DataPoints.emplace_back(std::round(x * 1000) / 1000, y);
            x += step;
        }
        first += f.SampleQTY[i];
        if (first > available) {
            warn("DataPts section is truncated");
            break;
        }
    }
}

} // namespace sor
