#include "sor/units.h"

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

} // namespace sor
