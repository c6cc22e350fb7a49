#include "sor/units.h"

#include "sor/otdrRawData.h"

#include <cmath>

namespace sor {

double dB(std::int64_t v)
{
    return static_cast<double>(v * -1000) * 0.000001;
}

double level(std::int64_t v, std::int64_t scaleFactor)
{
    return static_cast<double>(v * -scaleFactor) * 0.000001;
}

double firstSampleDistance(const FixInfo& fixed, double userOffset)
{
    // Times are 100 ps of one-way travel; FiberSpeed is scaled distance per microsecond.
    const double frontPanel = fixed.FrontPanelOffset != 0 ? fixed.FrontPanelOffset : -fixed.AO;
    const double distance = -(frontPanel + userOffset) * 0.0001 * fixed.FiberSpeed;
    return std::isfinite(distance) ? distance : 0;
}

} // namespace sor
