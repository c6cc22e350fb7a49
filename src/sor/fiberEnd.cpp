#include "sor/fiberEnd.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
        return end->EventLocM / kScaledPerMetre;
    return std::nullopt;
}

} // namespace sor

namespace sor {

const OTDREvent* launchEvent(const OtdrRawData& record)
{
    const double spacing = record.FixedParams.Resolution.empty() ? 0 : record.FixedParams.Resolution.front();
    const OTDREvent* first = nullptr;
    for (const auto& [number, event] : record.Events)
        if (std::isfinite(event.EventLocM) && (!first || event.EventLocM < first->EventLocM))
            first = &event;
    return first && first->EventLocM <= std::max(0.0, spacing) ? first : nullptr;
}

std::vector<const OTDREvent*> linkEvents(const OtdrRawData& record)
{
    const OTDREvent* launch = launchEvent(record);
    double end = std::numeric_limits<double>::infinity();
    for (const auto& [number, event] : record.Events) {
        const bool outOfRange = event.EventType.size() >= 2 && (event.EventType[1] == 'O' || event.EventType[1] == 'o');
        if ((isEndOfFiber(event) || outOfRange) && std::isfinite(event.EventLocM))
            end = std::min(end, event.EventLocM);
    }
    std::vector<const OTDREvent*> link;
    for (const auto& [number, event] : record.Events)
        if (std::isfinite(event.EventLocM) && event.EventLocM < end && (!launch || event.EventLocM > launch->EventLocM))
            link.push_back(&event);
    std::stable_sort(link.begin(), link.end(),
                     [](const OTDREvent* a, const OTDREvent* b) { return a->EventLocM < b->EventLocM; });
    return link;
}

} // namespace sor
