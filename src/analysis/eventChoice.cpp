/*
 * Decides which key events stand for a trace: the record's own, or those of a fresh analysis
 * turned into the record's form. On the analysis path, thresholds are merged first, then the
 * samples are analysed, then each event is rounded and clamped to what the key-events block can
 * hold. shownEvents only reads the record; showEvents then overwrites it, so an Auto choice has to
 * be evaluated before that, while the record still holds its own events.
 */
#include "analysis/eventChoice.h"

#include "sor/fiberRules.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace analysis {

namespace {

// Values as the key-events block holds them: thousandths, within its fields' ranges.
double stored3(double value, double limit)
{
    // Rounds, then limits: 0.1934 gives 0.193, and 40 with the i16 limit gives 32.767. Clamping
    // does not filter out NaN, so callers test isfinite first.
    return std::clamp(std::round(value * 1000) / 1000, -limit, limit);
}
constexpr double kI16Limit = 32.767;      // dB or dB/km in an i16 of 0.001
constexpr double kI32Limit = 2147483.646; // dB in an i32 of 0.001, short of the "none" values

char reflectionCode(const Event& e)
{
    if (e.kind == EventKind::Launch || e.kind == EventKind::Reflective)
        return e.saturated ? '2' : '1';
    // An end counts as reflective only with a measured reflectance; a plain fall into the noise
    // gets '0', as in "0E9999LS".
    if (e.kind == EventKind::End && e.reflectance)
        return e.saturated ? '2' : '1';
    return '0';
}

// Reflection, found or end, no landmark, the method: "1F9999LS".
std::string typeCode(const Event& e)
{
    // The braces build a string of two characters; parentheses would take the first one as a
    // repeat count.
    return std::string{reflectionCode(e), e.kind == EventKind::End ? 'E' : 'F'} + "9999" +
           std::string(methodName(e.method));
}

} // namespace

std::optional<EventSource> eventSourceFromName(std::string_view name)
{
    if (name == "stored")
        return EventSource::Stored;
    if (name == "analysed")
        return EventSource::Analysed;
    if (name == "auto")
        return EventSource::Auto;
    return std::nullopt;
}

Thresholds thresholdsFor(const sor::OtdrRawData& record, const GivenThresholds& given)
{
    Thresholds t = storedThresholds(record);
    t.spliceLoss = given.spliceLoss.value_or(t.spliceLoss);
    t.reflectance = given.reflectance.value_or(t.reflectance);
    t.endOfFiber = given.endOfFiber.value_or(t.endOfFiber);
    return t;
}

Analysis analyseRecord(const sor::OtdrRawData& record, const GivenThresholds& given)
{
    TraceInput input = traceInput(record);
    input.thresholds = thresholdsFor(record, given);
    return analyseTrace(input);
}

std::vector<sor::OTDREvent> keyEvents(const Analysis& analysis, const sor::OtdrRawData& record)
{
    // Travel times (100 ps) at the record's fibre speed; without a usable one the markers stay 0.
    const TraceInput frame = traceFrame(record);
    const auto ticksAt = [&](std::size_t sample) -> std::int64_t {
        const auto ticks = sor::timeUnitsAt(record.FixedParams, metresAt(frame, sample));
        if (!ticks || !(frame.spacing > 0))
            return 0;
        // Clamped before the cast, so samples ahead of the instrument's zero give 0 and far ones
        // stop at the largest i32.
        return static_cast<std::int64_t>(std::clamp(std::round(*ticks), 0.0, 2147483647.0));
    };

    std::vector<sor::OTDREvent> events;
    const std::vector<Event>& found = analysis.events;
    for (std::size_t k = 0; k < found.size(); ++k) {
        const Event& a = found[k];
        sor::OTDREvent e;
        e.EventNumber = static_cast<std::int64_t>(k + 1);
        e.EventLocM = std::isfinite(a.position) ? sor::storedEventPosition(a.position) : 0;
        e.Slope = a.attenuation && std::isfinite(*a.attenuation) ? stored3(*a.attenuation, kI16Limit) : 0;
        e.SpliceLoss = a.loss && std::isfinite(*a.loss) ? stored3(*a.loss, kI16Limit) : 0;
        if (a.reflectance && std::isfinite(*a.reflectance)) {
            // A stored 0 reads as "no reflectance".
            const double r = stored3(*a.reflectance, kI32Limit);
            // A reflectance of -0.0004 rounds to zero, so the nearest nonzero step below it is
            // stored.
            e.RefLoss = r == 0 ? -0.001 : r;
        }
        e.EventType = typeCode(a);
        e.EndOfPreviousEvent = k > 0 ? ticksAt(found[k - 1].endIndex) : 0;
        e.BegOfCurrentEvent = ticksAt(a.index);
        // The max keeps the end marker from falling before the event's start, whatever endIndex
        // holds.
        e.EndOfCurrentEvent = ticksAt(std::max(a.endIndex, a.index));
        // The last event has no successor, so its own end marker stands in.
        e.BegOfNextEvent = k + 1 < found.size() ? ticksAt(found[k + 1].index) : e.EndOfCurrentEvent;
        if (a.ghost)
            e.Comment = std::string(sor::kGhostComment);
        events.push_back(std::move(e));
    }
    return events;
}

double totalLossToStore(const std::optional<double>& analysedTotalLoss)
{
    return analysedTotalLoss && std::isfinite(*analysedTotalLoss) ? *analysedTotalLoss : 0;
}

EventKind storedEventKind(const sor::OTDREvent& event, const sor::OTDREvent* launch, const sor::OTDREvent* end)
{
    // Compared by address: `event` must be the very object the pointers refer to, since a copy
    // would match neither. The end is tested first, and null pointers simply never match.
    if (&event == end)
        return EventKind::End;
    if (&event == launch)
        return EventKind::Launch;
    if (sor::isReflective(event.EventType))
        return EventKind::Reflective;
    return std::isfinite(event.SpliceLoss) && event.SpliceLoss < 0 ? EventKind::Gainer : EventKind::NonReflective;
}

bool usesAnalysis(const sor::OtdrRawData& record, const EventChoice& choice)
{
    return choice.source == EventSource::Analysed || (choice.source == EventSource::Auto && record.Events.empty());
}

ShownEvents shownEvents(const sor::OtdrRawData& record, const EventChoice& choice)
{
    ShownEvents shown;
    if (!usesAnalysis(record, choice)) {
        shown.events = record.Events;
        shown.totalLoss = record.TotalLoss;
        return shown;
    }
    const Analysis analysis = analyseRecord(record, choice.thresholds);
    for (sor::OTDREvent& e : keyEvents(analysis, record))
        shown.events.emplace(e.EventNumber, std::move(e));
    if (analysis.totalLoss && std::isfinite(*analysis.totalLoss))
        shown.totalLoss = analysis.totalLoss;
    // Taken from the analysis, which may have put defaults in place of out-of-range values.
    shown.analysedWith = analysis.thresholds;
    return shown;
}

void showEvents(sor::OtdrRawData& record, ShownEvents shown)
{
    record.Events = std::move(shown.events);
    record.TotalLoss = shown.totalLoss;
    // Has to follow the new events, so that the record's fibre length is worked out from them.
    record.getFiberLength();
}

} // namespace analysis
