#include "analysis/linkFigures.h"

#include "analysis/stages/fit.h"
#include "analysis/stages/measure.h"
#include "analysis/stages/trace.h"
#include "analysis/stages/tuning.h"
#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/metres.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

using namespace stages;

namespace {

// A plainly contradicted stored loss: over 1 dB under the trace's and under half of it.
constexpr double kContradictionDb = 1.0;
constexpr double kContradictionShare = 0.5;
// Events whose losses a level may be carried over where the fibre between them is too short to fit.
constexpr std::size_t kCarriedEvents = 3;
// Metres within which an event counts as lying at the span's start or end.
constexpr double kOnSpanMetres = 1e-6;

// A fall off the fibre's line deeper than this ends the fibre within a stretch: the
// trace's own end placed late by the instrument, or a step no event names.
constexpr double kFallOffLineDb = 0.5;
constexpr double kFallNoiseFactor = 4; // the mean's own noise, in standard deviations

// The stretch up to where its mean over a pulse first falls off the line fitted to
// its first half: the fibre, without a fall into the noise at its end.
Stretch beforeAnyFall(const Trace& t, const Sums& sums, Stretch s)
{
    const std::size_t window = std::max<std::size_t>(t.pulse, kTuning.minFitSamples);
    if (s.size() < 4 * window)
        return s;
    const std::size_t half = s.first + s.size() / 2;
    const Sums::Fit f = sums.fit(s.first, half);
    double squares = 0;
    for (std::size_t i = s.first; i < half; ++i) {
        const double r = t.y[i] - f.at(static_cast<double>(i));
        squares += r * r;
    }
    const double deviation = std::sqrt(squares / static_cast<double>(half - s.first));
    const double depth =
        std::max(kFallOffLineDb, kFallNoiseFactor * deviation / std::sqrt(static_cast<double>(window)));
    for (std::size_t j = half; j + window <= s.last; j += window / 2 + 1) {
        const double mean = sums.mean(j, j + window);
        const double line = f.at(static_cast<double>(j) + static_cast<double>(window - 1) / 2);
        if (mean < line - depth) {
            s.last = std::max(half, j > window ? j - window : 0);
            break;
        }
    }
    return s;
}

// The fibre's line over a stretch: least squares over enough samples, else through
// its first and last sample; nullopt for a stretch of fewer than two samples or one
// steeper than any fibre (the tail of a reflection).
std::optional<Line> fibreLine(const Trace& t, const Sums& sums, Stretch s)
{
    s = beforeAnyFall(t, sums, s);
    std::optional<Line> line;
    if (s.size() >= kTuning.minFitSamples) {
        line = lineOver(t, sums, s.first, s.last);
    } else if (s.size() >= 2 && t.spacing > 0) {
        Line two;
        two.origin = t.metres(s.first);
        two.level = t.y[s.first];
        two.slope = (t.y[s.last - 1] - t.y[s.first]) / (t.metres(s.last - 1) - t.metres(s.first));
        two.first = s.first;
        two.last = s.last - 1;
        line = two;
    }
    if (line && t.spacing > 0 && std::abs(line->attenuation()) > kTuning.steepestFibre)
        return std::nullopt;
    return line;
}

struct Frame {
    const Trace& t;
    const Sums& sums;
    const std::vector<Event>& events;
    const Layout& layout;

    std::optional<double> before(std::size_t k) const // the fibre's level just before event k
    {
        if (k == 0)
            return std::nullopt;
        const auto line = fibreLine(t, sums, layout.stretches[k - 1]);
        return line ? std::optional<double>(line->at(events[k].position)) : std::nullopt;
    }
    std::optional<double> after(std::size_t k) const // the fibre's level just after event k
    {
        if (k + 1 >= events.size())
            return std::nullopt;
        const auto line = fibreLine(t, sums, layout.stretches[k]);
        return line ? std::optional<double>(line->at(events[k].position)) : std::nullopt;
    }
    // At a distance between events: the line of the stretch it lies in.
    std::optional<double> at(double metres) const
    {
        for (std::size_t k = 0; k + 1 < events.size(); ++k)
            if (metres >= events[k].position && metres <= events[k + 1].position) {
                const auto line = fibreLine(t, sums, layout.stretches[k]);
                return line ? std::optional<double>(line->at(metres)) : std::nullopt;
            }
        return std::nullopt;
    }
    // The level entering the span at its start: before the connector there (its loss
    // counts), or after it when the cord before it is too short to fit.
    std::optional<double> entering(std::size_t k) const
    {
        if (const auto level = before(k))
            return level;
        const auto level = after(k);
        return level && events[k].loss ? std::optional<double>(*level + *events[k].loss) : std::nullopt;
    }
    // The level at the launch: the line after it, or, where the fibre there is too
    // short to fit, the first line after it carried back over the events' losses.
    std::optional<double> launched() const
    {
        double losses = 0;
        for (std::size_t k = 0; k + 1 < events.size() && k <= kCarriedEvents; ++k) {
            if (k > 0) {
                if (!events[k].loss)
                    return std::nullopt;
                losses += *events[k].loss;
            }
            if (const auto level = after(k))
                return *level + losses;
        }
        return std::nullopt;
    }
    // The level at the end of the fibre (the last event): the line before it, or the
    // last line before it carried on over the events' losses.
    std::optional<double> ended() const
    {
        double losses = 0;
        for (std::size_t k = events.size() - 1; k > 0 && events.size() - k <= kCarriedEvents + 1; --k) {
            if (k + 1 < events.size()) {
                if (!events[k].loss)
                    return std::nullopt;
                losses += *events[k].loss;
            }
            if (const auto level = before(k))
                return *level - losses;
        }
        return std::nullopt;
    }
    // The level leaving the span at its end: after the connector there, or before it.
    std::optional<double> leaving(std::size_t k) const
    {
        if (const auto level = after(k))
            return level;
        const auto level = before(k);
        return level && events[k].loss ? std::optional<double>(*level - *events[k].loss) : std::nullopt;
    }
};

// One slope for all the span's stretches of fibre, each with its own level: the
// fibre's attenuation with every event's step left out.
std::optional<double> pooledAttenuation(const Frame& f, double start, double end)
{
    double weighted = 0;
    double weights = 0;
    for (std::size_t k = 0; k + 1 < f.events.size(); ++k) {
        if (f.events[k + 1].position <= start || f.events[k].position >= end)
            continue;
        // A span's end at a bare distance cuts the stretch it lies in.
        Stretch s = f.layout.stretches[k];
        const auto sampleAt = [&](double metres) {
            return static_cast<std::size_t>(
                std::clamp((metres - f.t.origin) / f.t.spacing, 0.0, static_cast<double>(f.t.n)));
        };
        s.first = std::max(s.first, sampleAt(start));
        s.last = std::min(s.last, sampleAt(end) + 1);
        if (s.size() < kTuning.minFitSamples)
            continue;
        const auto line = fibreLine(f.t, f.sums, s);
        if (!line)
            continue;
        // The weight of a stretch is its samples' spread: n (n² - 1) / 12.
        const auto n = static_cast<double>(s.size());
        const double spread = n * (n * n - 1) / 12;
        weighted += line->attenuation() * spread;
        weights += spread;
    }
    return weights > 0 ? std::optional<double>(weighted / weights) : std::nullopt;
}

} // namespace

bool inSpan(const sor::SpanBounds& span, double position)
{
    if (!std::isfinite(position))
        return false;
    const double end = span.end.value_or(std::numeric_limits<double>::infinity());
    return position >= span.start - kOnSpanMetres && position <= end + kOnSpanMetres;
}

LinkFigures measureLink(const TraceInput& input, const std::vector<Event>& events, const sor::Cords& cords)
{
    LinkFigures out;
    std::vector<double> positions;
    std::vector<std::size_t> indexOf;
    for (std::size_t k = 1; k < events.size(); ++k)
        if (events[k].kind != EventKind::End && !events[k].ghost) {
            positions.push_back(events[k].position);
            indexOf.push_back(k);
        }
    const bool launched = !events.empty() && events.front().kind == EventKind::Launch;
    const bool ended = events.size() > 1 && events.back().kind == EventKind::End;
    const double launchAt = launched ? std::max(0.0, events.front().position) : 0.0;
    const std::optional<double> fiberEnd = ended ? std::optional<double>(events.back().position) : std::nullopt;
    const double pulseMetres = sor::pulseLengthMetres(input.pulseWidth, input.groupIndex);
    out.span = sor::spanBounds(positions, launchAt, fiberEnd, cords, pulseMetres);
    if (out.span.end)
        out.length = *out.span.end - out.span.start;

    const Trace t = prepare(input);
    if (!launched || t.n == 0 || t.spacing <= 0)
        return out;
    const Sums sums(t.y);
    const Layout layout = layoutOf(t, events);
    const Frame frame{t, sums, events, layout};

    std::optional<double> startLevel;
    if (out.span.startAt)
        startLevel = frame.entering(indexOf[*out.span.startAt]);
    else if (cords.launch > 0)
        startLevel = frame.at(out.span.start);
    else
        startLevel = frame.launched();
    std::optional<double> endLevel;
    if (out.span.endAt)
        endLevel = frame.leaving(indexOf[*out.span.endAt]);
    else if (out.span.end && cords.receive > 0)
        endLevel = frame.at(*out.span.end);
    else if (ended)
        endLevel = frame.ended();
    if (startLevel && endLevel)
        out.loss = *startLevel - *endLevel;
    if (out.span.end)
        out.attenuation = pooledAttenuation(frame, out.span.start, *out.span.end);
    return out;
}

std::vector<Event> eventsOnTrace(const sor::OtdrRawData& record, const TraceInput& input)
{
    const sor::LinkEvents parts = sor::linkEvents(record);
    std::vector<const sor::OTDREvent*> placed;
    for (const sor::OTDREvent* e : parts.link)
        if (std::isfinite(e->EventLocM))
            placed.push_back(e);
    std::stable_sort(placed.begin(), placed.end(),
                     [](const sor::OTDREvent* a, const sor::OTDREvent* b) { return a->EventLocM < b->EventLocM; });
    const double endAt = parts.end && std::isfinite(parts.end->EventLocM) ? sor::eventMetres(*parts.end)
                                                                          : std::numeric_limits<double>::infinity();

    std::vector<Event> events;
    Event launch;
    launch.kind = EventKind::Launch;
    launch.position = parts.launch ? std::max(0.0, sor::eventMetres(*parts.launch)) : 0.0;
    events.push_back(launch);
    for (const sor::OTDREvent* e : placed) {
        const double at = sor::eventMetres(*e);
        if (at <= launch.position || at >= endAt)
            continue;
        Event event;
        event.kind = sor::isReflective(e->EventType) ? EventKind::Reflective : EventKind::NonReflective;
        event.position = at;
        if (std::isfinite(e->SpliceLoss))
            event.loss = e->SpliceLoss;
        events.push_back(event);
    }
    if (std::isfinite(endAt)) {
        Event end;
        end.kind = EventKind::End;
        end.position = endAt;
        events.push_back(end);
    }
    return placedOnTrace(input, std::move(events));
}

std::vector<Event> placedOnTrace(const TraceInput& input, std::vector<Event> events)
{
    std::vector<std::size_t> samples;
    samples.reserve(events.size());
    for (Event& e : events) {
        e.index = sampleWithin(input, e.position).value_or(0);
        samples.push_back(e.index);
    }
    const std::vector<std::size_t> ends = deadZoneEnds(input, samples);
    for (std::size_t k = 0; k < events.size(); ++k)
        events[k].endIndex = std::max(events[k].index + 1, ends[k]);
    return events;
}

LinkFigures measureLink(const sor::OtdrRawData& record, const sor::Cords& cords)
{
    const TraceInput input = traceInput(record);
    return measureLink(input, eventsOnTrace(record, input), cords);
}

LinkLoss linkLoss(std::optional<double> stored, const LinkFigures& figures, const sor::Cords& cords)
{
    const std::optional<double>& measured = figures.loss;
    const bool storedUsable = stored && std::isfinite(*stored) && *stored > 0;
    if (!measured)
        return {storedUsable ? stored : std::nullopt, LossSource::Stored};
    const bool contradicted =
        storedUsable && *stored < *measured - kContradictionDb && *stored < *measured * kContradictionShare;
    if (storedUsable && !contradicted && !cords.any())
        return {stored, LossSource::Stored};
    return {measured, LossSource::Trace};
}

std::string_view lossSourceName(LossSource source)
{
    return source == LossSource::Trace ? "trace" : "stored";
}

} // namespace analysis
