#include "sor/fiberEnd.h"

#include <cmath>

namespace sor {

bool isEndOfFiber(const OTDREvent& event)
{
    if (event.EventType.size() < 2)
        return false;
    const char kind = event.EventType[1];
    return kind == 'E' || kind == 'e' || kind == 'D' || kind == 'd';
}

std::optional<double> fiberEndMetres(const OtdrRawData& record)
{
    std::optional<double> nearest;
    for (const auto& [number, event] : record.Events) {
        if (!isEndOfFiber(event) || !std::isfinite(event.EventLocM))
            continue;
        const double metres = event.EventLocM / kScaledPerMetre;
        if (!nearest || metres < *nearest)
            nearest = metres;
    }
    return nearest;
}

} // namespace sor
