#include "sor/fiberEnd.h"

#include "sor/metres.h"

#include <cmath>

namespace sor {

bool isEndOfFiber(std::string_view typeCode)
{
    if (typeCode.size() < 2)
        return false;
    const char kind = typeCode[1];
    return kind == 'E' || kind == 'e' || kind == 'D' || kind == 'd';
}

bool isEndOfFiber(const OTDREvent& event)
{
    return isEndOfFiber(event.EventType);
}

const OTDREvent* fiberEndEvent(const OtdrRawData& record)
{
    const OTDREvent* nearest = nullptr;
    for (const auto& [number, event] : record.Events) {
        if (!isEndOfFiber(event) || !std::isfinite(event.EventLocM))
            continue;
        if (!nearest || event.EventLocM < nearest->EventLocM)
            nearest = &event;
    }
    return nearest;
}

std::optional<double> fiberEndMetres(const OtdrRawData& record)
{
    if (const OTDREvent* end = fiberEndEvent(record))
        return eventMetres(*end);
    return std::nullopt;
}

} // namespace sor
