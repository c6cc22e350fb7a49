/*
 * Sorts a record's events into the launch, the link, the fibre's end and the rest, then cuts the
 * link down to what lies between the test cords. linkEvents finds where the link closes, picks the
 * launch and splits the remaining events by position and type. Only then does placeOnCords turn
 * positions into metres, have spanBounds locate the cord connectors and move cord events out of
 * the link. The results point into the record's own event map, so nothing here copies an event.
 */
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
    // The finite test matters for minus infinity, which would pass the comparison alone; exactly 0
    // dB passes.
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
    // The constant comes first because std::max keeps its first argument when the other is NaN, so
    // an unknown pulse length leaves 1 m.
    double zone = std::max(kLeastLaunchZoneMetres, pulseLengthMetres(fixed));
    if (const auto spacing = sampleSpacingMetres(fixed); spacing && std::isfinite(*spacing))
        zone = std::max(zone, 3 * *spacing);
    return zone;
}

bool isGhost(const OTDREvent& event)
{
    return event.Comment == kGhostComment;
}

double cordTolerance(double cordMetres, double pulseMetres)
{
    constexpr double kLeastCordTolerance = 10; // m: closer than a patch cord's own spread of lengths
    constexpr double kCordLengthShare = 0.02;  // of the cord's length
    constexpr double kCordTolerancePulses = 2; // pulse lengths: the trace cannot place an event closer
    // A NaN or infinite pulse adds nothing; infinity would otherwise let an event at any distance
    // match. A 1000 m cord with a 5 m pulse gives max(10, 20, 10) = 20 m.
    const double pulses = std::isfinite(pulseMetres) ? kCordTolerancePulses * pulseMetres : 0;
    return std::max({kLeastCordTolerance, kCordLengthShare * cordMetres, pulses});
}

namespace {

// The position in `positions` nearest `target`, within `tolerance` and inside
// [low, high]; nullopt when none is.
std::optional<std::size_t> nearestWithin(const std::vector<double>& positions, double target, double tolerance,
                                         double low, double high)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double p = positions[i];
        // Both bounds are exclusive, so an event exactly at the launch or the fibre's end cannot
        // be taken for a cord's connector.
        if (!std::isfinite(p) || p <= low || p >= high || std::abs(p - target) > tolerance)
            continue;
        // The strict comparison keeps the earlier index when two events are equally near.
        if (!best || std::abs(p - target) < std::abs(positions[*best] - target))
            best = i;
    }
    return best;
}

} // namespace

SpanBounds spanBounds(const std::vector<double>& positions, double launchAt, std::optional<double> fiberEnd,
                      const Cords& cords, double pulseMetres)
{
    SpanBounds span;
    span.start = launchAt;
    const double high = fiberEnd.value_or(std::numeric_limits<double>::infinity());
    // The launch side is settled first because its result is the lower bound for the receive side.
    // With launch 0, end 10500, both cords 500 and a 5 m pulse, the tolerance is 10: an event at
    // 504 becomes the start, while one at 9985 misses the target of 10000, so the end is 10000 and
    // endFound is false.
    if (cords.launch > 0) {
        const double target = launchAt + cords.launch;
        span.startAt = nearestWithin(positions, target, cordTolerance(cords.launch, pulseMetres), launchAt, high);
        span.startFound = span.startAt.has_value();
        span.start = span.startAt ? positions[*span.startAt] : target;
    }
    if (!fiberEnd)
        return span;
    span.end = fiberEnd;
    if (cords.receive > 0) {
        const double target = *fiberEnd - cords.receive;
        span.endAt = nearestWithin(positions, target, cordTolerance(cords.receive, pulseMetres), span.start, high);
        span.endFound = span.endAt.has_value();
        // Cords longer than the fibre would put the end before the start; the maximum collapses
        // the span to zero length instead.
        span.end = span.endAt ? positions[*span.endAt] : std::max(span.start, target);
    }
    return span;
}

namespace {

// Moves the events of `parts.link` that lie on the cords into `uncounted`, and
// names the connectors at the span's two ends.
void placeOnCords(LinkEvents& parts, const OtdrRawData& record, const Cords& cords)
{
    // Filled in step with positions, so an index from spanBounds leads back to its event.
    std::vector<const OTDREvent*> placed;
    std::vector<double> positions;
    for (const OTDREvent* e : parts.link)
        if (std::isfinite(e->EventLocM)) {
            placed.push_back(e);
            positions.push_back(eventMetres(*e));
        }
    const double launchAt = parts.launch ? std::max(0.0, eventMetres(*parts.launch)) : 0.0;
    // Only the fibre's end bounds the span; when just an out-of-range event closes the link,
    // span.end stays empty.
    const std::optional<double> end = parts.end && std::isfinite(parts.end->EventLocM)
                                          ? std::optional<double>(eventMetres(*parts.end))
                                          : std::nullopt;
    parts.span = spanBounds(positions, launchAt, end, cords, pulseLengthMetres(record.FixedParams));
    if (parts.span.startAt)
        parts.spanStart = placed[*parts.span.startAt];
    if (parts.span.endAt)
        parts.spanEnd = placed[*parts.span.endAt];
    if (!cords.any())
        return;
    const double start = parts.span.start;
    const double stop = parts.span.end.value_or(std::numeric_limits<double>::infinity());
    std::vector<const OTDREvent*> kept;
    for (const OTDREvent* e : parts.link) {
        // An event of unknown position is treated as lying at the start, which is neither before
        // the start nor past the stop, so it stays in the link.
        const double at = std::isfinite(e->EventLocM) ? eventMetres(*e) : start;
        if (e != parts.spanStart && cords.launch > 0 && at < start)
            parts.launchCord.push_back(e);
        else if (e != parts.spanEnd && cords.receive > 0 && at > stop)
            parts.receiveCord.push_back(e);
        else
            kept.push_back(e);
    }
    parts.link = std::move(kept);
    parts.uncounted.insert(parts.uncounted.end(), parts.launchCord.begin(), parts.launchCord.end());
    parts.uncounted.insert(parts.uncounted.end(), parts.receiveCord.begin(), parts.receiveCord.end());
}

} // namespace

LinkEvents linkEvents(const OtdrRawData& record, const Cords& cords)
{
    LinkEvents parts;
    parts.end = fiberEndEvent(record);

    // The link ends at the end of the fibre or where the range ran out, whichever
    // comes first; the event there is the first at that position to end it.
    const OTDREvent* closing = parts.end;
    // Binding by reference is required: the addresses kept here must be those of the map's events.
    // On equal positions the fibre's end, or else the lower event number, stays the closing event.
    for (const auto& [number, event] : record.Events)
        if (isOutOfRange(event.EventType) && std::isfinite(event.EventLocM) &&
            (!closing || event.EventLocM < closing->EventLocM))
            closing = &event;
    const double linkEnd = closing ? closing->EventLocM : std::numeric_limits<double>::infinity();

    const double launchZone = launchZoneMetres(record.FixedParams);
    for (const auto& [number, event] : record.Events) {
        if (!std::isfinite(event.EventLocM) || isEndOfFiber(event) || isOutOfRange(event.EventType))
            continue;
        // Positions before zero qualify too, and the smallest one wins whatever its event number.
        if (eventMetres(event) <= launchZone && (!parts.launch || event.EventLocM < parts.launch->EventLocM))
            parts.launch = &event;
    }

    for (const auto& [number, event] : record.Events) {
        const bool endsLink = isEndOfFiber(event) || isOutOfRange(event.EventType);
        if (&event == parts.launch)
            continue;
        // With the end at 10 km and an out-of-range event at 8 km, a splice at 9 km is not
        // counted.
        const bool counts =
            !isGhost(event) && (std::isfinite(event.EventLocM) ? event.EventLocM < linkEnd && !endsLink : !endsLink);
        if (counts)
            parts.link.push_back(&event);
        else
            parts.uncounted.push_back(&event);
    }
    placeOnCords(parts, record, cords);
    return parts;
}

} // namespace sor
