#include "analysis/analysis.h"

#include "analysis/stages/classify.h"
#include "analysis/stages/detect.h"
#include "analysis/stages/end.h"
#include "analysis/stages/fit.h"
#include "analysis/stages/ghost.h"
#include "analysis/stages/launch.h"
#include "analysis/stages/measure.h"
#include "analysis/stages/trace.h"
#include "analysis/stages/tuning.h"
#include "sor/metres.h"

#include <algorithm>
#include <cmath>

// The stages, in order: prepare the samples (stages/trace), find the noise floor and
// the detectors' noise (stages/floor, stages/noise), detect the events from the launch
// on (stages/launch, stages/detect), keep those whose measured loss or reflectance
// passes the thresholds (stages/classify), measure them (stages/measure), end the
// fibre at the first that loses as much as the end threshold (stages/end), mark the
// ghosts (stages/ghost), and measure the sections between them. The numbers they
// are tuned by are in stages/tuning.h.

namespace analysis {

using namespace stages;

std::string_view kindName(EventKind kind)
{
    switch (kind) {
    case EventKind::Launch:
        return "launch";
    case EventKind::Reflective:
        return "reflective";
    case EventKind::NonReflective:
        return "non-reflective";
    case EventKind::Gainer:
        return "gainer";
    case EventKind::End:
        return "end";
    }
    return "non-reflective";
}

std::string_view methodName(LossMethod method)
{
    return method == LossMethod::TwoPoint ? "2P" : "LS";
}

Analysis analyseTrace(const TraceInput& input)
{
    const Trace t = prepare(input);
    Analysis result;
    result.thresholds = t.thresholds;
    if (t.n == 0)
        return result;
    const Sums sums(t.y);
    Detection d = detect(t, sums);
    startAtZero(t, d);

    std::vector<Found> found{Found{EventKind::Launch, d.launchStart, d.launchEnd, d.launchStart, false, false}};
    found.insert(found.end(), d.events.begin(), d.events.end());
    found = classify(t, sums, std::move(found));
    // A fibre no event ended still ends where the trace falls into the noise for good:
    // what was found in that fall or past it is no event.
    if (!d.ended) {
        if (const std::optional<Found> end = fallIntoNoise(t, sums, d.floor); end && end->index > found.front().end) {
            const std::size_t start = end->index;
            std::erase_if(found,
                          [&](const Found& f) { return f.kind != EventKind::Launch && f.index + t.pulse >= start; });
            found.push_back(*end);
            d.ended = true;
        }
    }

    Layout layout;
    const auto measureAll = [&] {
        result.events = eventsOf(t, found);
        layout = layoutOf(t, result.events);
        measureEvents(t, sums, found, layout, result.events);
        markGhosts(t, result.events);
    };
    measureAll();
    // An event that turns out to lose as much as the end threshold is the end.
    if (endAtDeepLoss(t, sums, layout, result.events, found)) {
        d.ended = true;
        measureAll();
    }
    Sections sections = measureSections(t, sums, result.events, layout);
    result.sections = std::move(sections.sections);
    if (d.ended) {
        // The end's distance from the instrument's zero, as for a trace's stored events
        // (sor/fiberEnd.h): a saved analysis reads back with the length it was found with.
        result.fiberLength = result.events.back().position;
        result.totalLoss = sections.totalLoss;
    }
    return result;
}

std::optional<Line> fitLine(const TraceInput& input, std::size_t first, std::size_t last)
{
    if (last <= first || last >= input.samples.size() || !plausible(input.spacing, 1e-9, 1e9))
        return std::nullopt;
    // Only the range matters: fit it alone rather than the whole trace.
    std::vector<double> part;
    part.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i)
        part.push_back(std::isfinite(input.samples[i]) ? input.samples[i] : 0);
    const Sums sums(part);
    const Sums::Fit f = sums.fit(0, part.size());
    Line line;
    line.origin = metresAt(input, first);
    line.level = f.intercept;
    line.slope = f.slope / input.spacing;
    line.first = first;
    line.last = last;
    return line;
}

std::optional<EventLoss> eventLoss(const TraceInput& input, const Analysis& analysis, std::size_t index)
{
    if (index == 0 || index >= analysis.events.size())
        return std::nullopt;
    const Event& e = analysis.events[index];
    if (e.kind == EventKind::Launch || e.kind == EventKind::End)
        return std::nullopt;
    const Trace t = prepare(input);
    if (t.n == 0)
        return std::nullopt;
    const Sums sums(t.y);
    const Layout layout = layoutOf(t, analysis.events);
    return measureLoss(t, sums, e.index, layout.stretches[index - 1], layout.stretches[index]);
}

std::vector<std::size_t> deadZoneEnds(const TraceInput& input, const std::vector<std::size_t>& samples)
{
    const Trace t = prepare(input);
    std::vector<std::size_t> ends(samples.size(), t.n);
    std::vector<std::size_t> order(samples.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return samples[a] < samples[b]; });
    // Each event's search stops where the next one begins, so that a trace with many
    // events is still read about once.
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t sample = samples[order[k]];
        if (sample >= t.n)
            continue;
        const std::size_t next = k + 1 < order.size() ? std::min(t.n, samples[order[k + 1]]) : t.n;
        const std::size_t bound = std::max(sample + 1, next);
        std::size_t peak = sample;
        for (std::size_t j = sample; j < std::min(bound, sample + kTuning.peakPulses * t.pulse + 1); ++j)
            if (t.y[j] > t.y[peak])
                peak = j;
        std::size_t top = peak;
        while (top + 1 < bound && std::abs(t.y[top + 1] - t.y[peak]) <= kTuning.plateauFlat)
            ++top;
        ends[order[k]] = std::min(t.n, top + t.pulse);
    }
    return ends;
}

std::size_t deadZoneEnd(const TraceInput& input, std::size_t sample)
{
    return deadZoneEnds(input, {sample}).front();
}

std::optional<Event> measureEventAt(const TraceInput& input, const std::vector<Event>& events, std::size_t sample)
{
    const Trace t = prepare(input);
    if (events.empty() || sample >= t.n || sample < events.front().endIndex)
        return std::nullopt;
    const Sums sums(t.y);
    std::vector<Event> placed = events;
    Event e;
    e.index = sample;
    e.position = t.metres(sample);
    e.endIndex = std::max(sample + 1, deadZoneEnd(input, sample));
    const auto at = std::upper_bound(placed.begin() + 1, placed.end(), sample,
                                     [](std::size_t s, const Event& other) { return s < other.index; });
    const auto k = static_cast<std::size_t>(at - placed.begin());
    placed.insert(at, e);
    const Layout layout = layoutOf(t, placed);
    const Stretch before = layout.stretches[k - 1];
    const EventLoss loss = measureLoss(t, sums, sample, before, layout.stretches[k]);
    e.loss = loss.loss;
    e.method = loss.method;
    if (loss.before && t.spacing > 0)
        e.attenuation = loss.before->attenuation();
    e.kind = loss.loss < 0 ? EventKind::Gainer : EventKind::NonReflective;
    std::size_t peak = sample;
    for (std::size_t j = sample; j < std::min(t.n, sample + kTuning.peakPulses * t.pulse + 1); ++j)
        if (t.y[j] > t.y[peak])
            peak = j;
    const double base =
        loss.before ? loss.before->at(t.metres(peak)) : levelNear(t, sums, sample > 0 ? sample - 1 : 0, true);
    if (const auto r = reflectanceOf(t, t.y[peak] - base); r && *r >= t.thresholds.reflectance) {
        e.kind = EventKind::Reflective;
        e.reflectance = r;
        e.saturated = saturatedPeak(t, sample, peak + 1);
    }
    return e;
}

double metresAt(const TraceInput& input, std::size_t sample)
{
    return input.origin + static_cast<double>(sample) * input.spacing;
}

namespace {

std::optional<double> unclampedSample(const TraceInput& input, double metres)
{
    if (!(input.spacing > 0) || input.samples.empty() || !std::isfinite(metres) || !std::isfinite(input.origin))
        return std::nullopt;
    const double i = std::round((metres - input.origin) / input.spacing);
    return std::isfinite(i) ? std::optional<double>(i) : std::nullopt;
}

} // namespace

std::optional<std::size_t> sampleNear(const TraceInput& input, double metres)
{
    const auto i = unclampedSample(input, metres);
    if (!i || *i < 0 || *i > static_cast<double>(input.samples.size() - 1))
        return std::nullopt;
    return static_cast<std::size_t>(*i);
}

std::optional<std::size_t> sampleWithin(const TraceInput& input, double metres)
{
    const auto i = unclampedSample(input, metres);
    if (!i)
        return std::nullopt;
    return static_cast<std::size_t>(std::clamp(*i, 0.0, static_cast<double>(input.samples.size() - 1)));
}

Thresholds storedThresholds(const sor::OtdrRawData& record)
{
    Thresholds t;
    const sor::FixInfo& f = record.FixedParams;
    // Zero is "not set"; values no instrument means (a reflectance threshold of
    // -10 dB) are treated the same.
    if (plausible(f.LossThreshold, 0.001, 10))
        t.spliceLoss = f.LossThreshold;
    if (plausible(f.ReflectanceThreshold, -100, -20))
        t.reflectance = f.ReflectanceThreshold;
    if (plausible(f.EndOfFiberThreshold, 0.1, 60))
        t.endOfFiber = f.EndOfFiberThreshold;
    return t;
}

TraceInput traceFrame(const sor::OtdrRawData& record)
{
    TraceInput in;
    const sor::FixInfo& f = record.FixedParams;
    if (const std::optional<double> spacing = sor::sampleSpacingMetres(f))
        in.spacing = *spacing;
    if (!record.DataPoints.empty())
        in.origin = sor::metresOf(record.DataPoints.front().first);
    if (!f.PulseWidth.empty())
        in.pulseWidth = static_cast<double>(f.PulseWidth.front());
    in.groupIndex = f.IOR;
    in.backscatter = f.Backscattering;
    in.thresholds = storedThresholds(record);
    return in;
}

TraceInput traceInput(const sor::OtdrRawData& record)
{
    TraceInput in = traceFrame(record);
    in.samples.reserve(record.DataPoints.size());
    for (const auto& [x, level] : record.DataPoints)
        in.samples.push_back(level);
    return in;
}

} // namespace analysis
