#include "analysis/stages/measure.h"

#include "analysis/stages/tuning.h"

#include <algorithm>
#include <cmath>

namespace analysis::stages {

std::optional<double> reflectanceOf(const Trace& t, double height)
{
    if (t.pulseWidth <= 0 || !(height > 0))
        return std::nullopt;
    const double r = t.backscatter + 10 * std::log10((std::pow(10.0, height / 5) - 1) * t.pulseWidth);
    return std::isfinite(r) ? std::optional<double>(r) : std::nullopt;
}

bool saturatedPeak(const Trace& t, std::size_t from, std::size_t to)
{
    // Cut at the top: two samples or more at the trace's highest level, or a sample
    // at the scale's own top (a stored 0).
    std::size_t run = 0;
    for (std::size_t j = from; j < to && j < t.n; ++j) {
        if (t.y[j] >= t.top - kTuning.saturatedFlat) {
            if (++run >= kTuning.saturatedRun || t.y[j] >= kTuning.scaleTop)
                return true;
        } else {
            run = 0;
        }
    }
    return false;
}

Layout layoutOf(const Trace& t, const std::vector<Event>& events)
{
    Layout l;
    const std::size_t gap = std::max<std::size_t>(1, t.pulse / kTuning.stretchGapFraction);
    for (std::size_t k = 0; k < events.size(); ++k) {
        Stretch s;
        s.first = std::min(events[k].endIndex, t.n);
        s.last = k + 1 < events.size() ? (events[k + 1].index > gap ? events[k + 1].index - gap : 0) : t.n;
        s.last = std::min(s.last, t.n);
        l.stretches.push_back(s);
    }
    return l;
}

std::optional<Line> lineOver(const Trace& t, const Sums& sums, std::size_t first, std::size_t last)
{
    if (last <= first + 1 || last > t.n)
        return std::nullopt;
    const Sums::Fit f = sums.fit(first, last);
    Line line;
    const double dx = t.spacing;
    line.origin = t.metres(first);
    line.level = f.intercept;
    line.slope = dx > 0 ? f.slope / dx : 0;
    line.first = first;
    line.last = last - 1;
    return line;
}

double levelNear(const Trace& t, const Sums& sums, std::size_t i, bool before)
{
    const std::size_t k =
        std::max<std::size_t>(1, std::min<std::size_t>(kTuning.levelSamples, t.pulse / kTuning.levelPulseFraction + 1));
    if (before) {
        const std::size_t b = std::min(t.n, i + 1);
        const std::size_t a = b > k ? b - k : 0;
        return sums.mean(a, b);
    }
    const std::size_t a = std::min(i, t.n - 1);
    return sums.mean(a, std::min(t.n, a + k));
}

EventLoss measureLoss(const Trace& t, const Sums& sums, std::size_t at, Stretch before, Stretch after)
{
    EventLoss r;
    const double x = t.metres(at);
    if (before.size() >= kTuning.minFitSamples)
        r.before = lineOver(t, sums, before.first, before.last);
    if (after.size() >= kTuning.minFitSamples)
        r.after = lineOver(t, sums, after.first, after.last);
    // A stretch that falls or rises faster than any fibre is no fibre (the tail of a
    // reflection, not yet settled): its line carried to the event would make up a loss.
    if (r.before && t.spacing > 0 && std::abs(r.before->attenuation()) > kTuning.steepestFibre)
        r.before.reset();
    if (r.after && t.spacing > 0 && std::abs(r.after->attenuation()) > kTuning.steepestFibre)
        r.after.reset();
    // A side too short for a fit is the level at its edge, carried to the event's
    // position along the other side's slope when there is one.
    const double slope = r.before ? r.before->slope : r.after ? r.after->slope : 0;
    const double levelBefore = r.before ? r.before->at(x)
                                        : levelNear(t, sums, before.size() > 0 ? before.last - 1 : at, true) -
                                              slope * (t.metres(before.size() > 0 ? before.last - 1 : at) - x);
    const std::size_t afterAt = after.size() > 0 ? after.first : std::min(t.n - 1, at + t.pulse);
    const double levelAfter =
        r.after ? r.after->at(x) : levelNear(t, sums, afterAt, false) - slope * (t.metres(afterAt) - x);
    r.loss = levelBefore - levelAfter;
    r.method = r.before && r.after ? LossMethod::LeastSquares : LossMethod::TwoPoint;
    return r;
}

std::vector<Event> eventsOf(const Trace& t, const std::vector<Found>& found)
{
    std::vector<Event> events;
    for (const Found& f : found) {
        Event e;
        e.kind = f.kind;
        e.index = f.index;
        e.endIndex = f.end;
        e.position = t.metres(f.index);
        events.push_back(e);
    }
    return events;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
void measureEvents(const Trace& t, const Sums& sums, const std::vector<Found>& found, const Layout& layout,
                   std::vector<Event>& events)
{
    for (std::size_t k = 1; k < events.size(); ++k) {
        Event& e = events[k];
        const Found& f = found[k];
        const Stretch before = layout.stretches[k - 1];
        std::optional<Line> beforeLine;
        if (before.size() >= kTuning.minFitSamples)
            beforeLine = lineOver(t, sums, before.first, before.last);
        if (beforeLine && t.spacing > 0)
            e.attenuation = beforeLine->attenuation();
        if (e.kind != EventKind::End) {
            const EventLoss loss = measureLoss(t, sums, e.index, before, layout.stretches[k]);
            e.loss = loss.loss;
            e.method = loss.method;
        } else {
            e.method = beforeLine ? LossMethod::LeastSquares : LossMethod::TwoPoint;
        }
        // Reflectance: the peak's height over the backscatter before it, when it
        // passes the threshold (a reflective end) or made the event reflective.
        std::size_t peak = f.peak;
        if (e.kind == EventKind::End && !f.peaked) {
            // An end found by its fall may still begin with a reflection.
            for (std::size_t j = f.index; j < std::min(t.n, f.index + kTuning.peakPulses * t.pulse + 1); ++j)
                if (t.y[j] > t.y[peak])
                    peak = j;
        }
        if ((f.peaked || e.kind == EventKind::End) && (e.kind == EventKind::Reflective || e.kind == EventKind::End)) {
            const double base =
                beforeLine ? beforeLine->at(t.metres(peak)) : levelNear(t, sums, f.index > 0 ? f.index - 1 : 0, true);
            // An end whose peak stood clearly over the noise keeps its reflectance
            // whatever the threshold (it is an event anyway); one found by its fall
            // only where its peak passes the threshold or is cut at the top.
            const std::optional<double> r = reflectanceOf(t, t.y[peak] - base);
            const bool saturated = f.saturated || saturatedPeak(t, f.index, peak + 1);
            if (r && (e.kind == EventKind::Reflective || f.peaked || saturated || *r >= t.thresholds.reflectance)) {
                e.reflectance = r;
                e.saturated = saturated;
            }
        }
    }
}

Sections measureSections(const Trace& t, const Sums& sums, const std::vector<Event>& events, const Layout& layout)
{
    Sections out;
    double total = 0;
    for (std::size_t k = 0; k + 1 < events.size(); ++k) {
        const Event& from = events[k];
        const Event& to = events[k + 1];
        Section sec;
        sec.from = from.position;
        sec.to = to.position;
        sec.length = sec.to - sec.from;
        const Stretch& s = layout.stretches[k];
        if (s.size() >= kTuning.minFitSamples && t.spacing > 0) {
            const Line line = *lineOver(t, sums, s.first, s.last);
            sec.attenuation = line.attenuation();
            sec.loss = -line.slope * sec.length;
        } else if (s.size() >= 2 && t.spacing > 0) {
            const double perMetre = (t.y[s.first] - t.y[s.last - 1]) / (t.metres(s.last - 1) - t.metres(s.first));
            sec.loss = perMetre * sec.length;
        } else {
            sec.loss = 0;
        }
        total += *sec.loss;
        if (to.kind != EventKind::End && to.loss && !to.ghost)
            total += *to.loss;
        out.sections.push_back(sec);
    }
    out.totalLoss = total;
    return out;
}

} // namespace analysis::stages
