#include "sor/linkEvents.h"

#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/metres.h"

#include <algorithm>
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

double launchZoneMetres(const FixInfo& fixed)
{
    double zone = std::max(kLeastLaunchZoneMetres, pulseLengthMetres(fixed));
    if (const auto spacing = sampleSpacingMetres(fixed); spacing && std::isfinite(*spacing))
        zone = std::max(zone, 3 * *spacing);
    return zone;
}

bool isGhost(const OTDREvent& event)
{
    return event.Comment == kGhostComment;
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

    const double launchZone = launchZoneMetres(record.FixedParams);
    for (const auto& [number, event] : record.Events) {
        if (!std::isfinite(event.EventLocM) || isEndOfFiber(event) || isOutOfRange(event.EventType))
            continue;
        if (eventMetres(event) <= launchZone && (!parts.launch || event.EventLocM < parts.launch->EventLocM))
            parts.launch = &event;
    }

    for (const auto& [number, event] : record.Events) {
        const bool endsLink = isEndOfFiber(event) || isOutOfRange(event.EventType);
        if (&event == parts.launch)
            continue;
        const bool counts =
            !isGhost(event) && (std::isfinite(event.EventLocM) ? event.EventLocM < linkEnd && !endsLink : !endsLink);
        if (counts)
            parts.link.push_back(&event);
        else
            parts.uncounted.push_back(&event);
    }
    return parts;
}

} // namespace sor
