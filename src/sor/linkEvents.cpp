#include "sor/linkEvents.h"

#include "sor/fiberEnd.h"

#include <cmath>
#include <limits>

namespace sor {

bool isOutOfRange(std::string_view typeCode)
{
    return typeCode.size() >= 2 && (typeCode[1] == 'O' || typeCode[1] == 'o');
}

bool isPlausibleReflectance(double dB)
{
    return std::isfinite(dB) && dB <= 0;
}

std::optional<double> measuredReflectance(const OTDREvent& event)
{
    if (event.RefLoss && isPlausibleReflectance(*event.RefLoss))
        return event.RefLoss;
    return std::nullopt;
}

LinkEvents linkEvents(const OtdrRawData& record)
{
    LinkEvents parts;
    parts.end = fiberEndEvent(record);

    // The link ends at the end of the fibre or where the range ran out, whichever
    // comes first; the event there is the first at that position to end it.
    const OTDREvent* closing = parts.end;
    for (const auto& [number, event] : record.Events)
        if (isOutOfRange(event.EventType) && std::isfinite(event.EventLocM) &&
            (!closing || event.EventLocM < closing->EventLocM))
            closing = &event;
    const double linkEnd = closing ? closing->EventLocM : std::numeric_limits<double>::infinity();

    for (const auto& [number, event] : record.Events) {
        if (!std::isfinite(event.EventLocM) || isEndOfFiber(event) || isOutOfRange(event.EventType))
            continue;
        if (event.EventLocM <= kLaunchToleranceMetres * kScaledPerMetre &&
            (!parts.launch || event.EventLocM < parts.launch->EventLocM))
            parts.launch = &event;
    }

    for (const auto& [number, event] : record.Events) {
        const bool endsLink = isEndOfFiber(event) || isOutOfRange(event.EventType);
        if (&event == parts.launch)
            continue;
        if (std::isfinite(event.EventLocM) ? event.EventLocM < linkEnd && !endsLink : !endsLink)
            parts.link.push_back(&event);
        else
            parts.uncounted.push_back(&event);
    }
    return parts;
}

} // namespace sor
