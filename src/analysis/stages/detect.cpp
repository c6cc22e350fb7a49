#include "analysis/stages/detect.h"

#include "analysis/stages/edges.h"
#include "analysis/stages/floor.h"
#include "analysis/stages/launch.h"
#include "analysis/stages/measure.h"
#include "analysis/stages/noise.h"
#include "analysis/stages/tuning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace analysis::stages {

namespace {

// What detection reads along the whole walk, derived once per trace.
struct Context {
    const Trace& t;
    const Sums& sums;
    const Noise& noise;
    const Floor& floor;
    Probe whole;            // the detectors' variances with whole windows: the noise was measured with them
    Probe wholeLong;        // the same for the long fits
    std::size_t margin = 0; // samples a dead zone reaches past where the trace settles
    std::size_t stopAt = 0; // where the fibre has sunk into the noise: no event from there on
};

// What the short fits see at sample j: a peak or a step over the noise.
struct Seen {
    Probe p;
    double bumpLimit2 = 0; // squared limits
    double stepLimit2 = 0;
    bool peak = false;
    bool step = false;
};

Seen look(const Context& c, std::size_t from, std::size_t j)
{
    Seen v;
    v.p = probe(c.t, c.sums, from, j, c.t.window);
    // Compared squared: no square root for the many samples that are no event.
    const double growth = c.noise.growth(j);
    const double bumpSigma = c.noise.blockSigma(c.noise.bump, j) * growth;
    const double stepSigma = c.noise.blockSigma(c.noise.step, j) * growth;
    v.bumpLimit2 = kTuning.detectSigmas * kTuning.detectSigmas * bumpSigma * bumpSigma *
                   std::max(v.p.bumpVariance, c.whole.bumpVariance);
    v.stepLimit2 = kTuning.detectSigmas * kTuning.detectSigmas * stepSigma * stepSigma *
                   std::max(v.p.stepVariance, c.whole.stepVariance);
    v.peak = v.p.bump > 0 && v.p.bump * v.p.bump > v.bumpLimit2;
    v.step = v.p.step && std::abs(*v.p.step) > c.t.thresholds.spliceLoss && *v.p.step * *v.p.step > v.stepLimit2;
    return v;
}

// A small step the short fits lose in the noise, the long ones (back to the last
// event at `s`) may still tell. The short fits must see it too, if not clearly (a
// fraction of their limit): a bend of the trace (the tail of a reflection) tilts
// long fits without any step. Only with a whole long fit of settled fibre behind
// it: the slow tail of a reflection before would pass for a step.
bool longStepAt(const Context& c, std::size_t s, std::size_t i, const Seen& seen)
{
    const Probe& p = seen.p;
    const double share = kTuning.longStepShortFraction * kTuning.longStepShortFraction;
    if (!(i >= s + c.t.longWindow && p.step && *p.step * *p.step > seen.stepLimit2 / share))
        return false;
    const Probe q = probe(c.t, c.sums, s, i, c.t.longWindow);
    const double sigma = c.noise.longSigma(i);
    return q.step && *q.step * *p.step > 0 && std::abs(*q.step) > c.t.thresholds.spliceLoss &&
           *q.step * *q.step > kTuning.detectSigmas * kTuning.detectSigmas * sigma * sigma *
                                   std::max(q.stepVariance, c.wholeLong.stepVariance);
}

// A bigger event ahead of a long fits' step at i tilts the long fit after it too:
// the first sample where the short fits see one, within the long fit's reach; 0 for
// none.
std::size_t eventAhead(const Context& c, std::size_t s, std::size_t i)
{
    const std::size_t reach = std::min(c.stopAt, i + c.t.pulse + 1 + c.t.longWindow);
    for (std::size_t j = i + 1; j < reach && j + 2 < c.t.n; ++j)
        if (const Seen later = look(c, s, j); later.peak || later.step)
            return j;
    return 0;
}

// Something starts near sample i: what the detectors find around it, looked at far
// enough ahead to see a peak that the fit after it already caught.
struct Candidate {
    std::size_t s = 0;                                            // first sample the fits may use
    std::size_t i = 0;                                            // where the detectors saw it
    bool longStep = false;                                        // only the long fits saw it
    double bumpNoise = 0;                                         // the bump detector's noise at i
    Sums::Fit left;                                               // the fibre's line before i, one window
    std::array<Sums::Fit, 2> lines;                               // that line, and the one over up to four
    std::size_t last = 0;                                         // the last sample the bumps start at
    double bestBump = -std::numeric_limits<double>::infinity();   // the highest mean over a pulse, over `left`
    std::size_t best = 0;                                         // where the step detector peaks
    double bestStep = 0;                                          // its value there
    double bestNoise = 0;                                         // its noise there
    std::size_t peakReach = 0;                                    // the last sample a peak may start at
    std::size_t peakAt = 0;                                       // the highest sample over `left`
    double peakExcess = -std::numeric_limits<double>::infinity(); // its height over `left`
};

void bumpsOver(const Context& c, Candidate& x, std::size_t from, std::size_t to)
{
    for (std::size_t j = from; j <= to; ++j) {
        const std::size_t q = std::min(c.t.pulse, c.t.n - j);
        x.bestBump = std::max(x.bestBump, c.sums.mean(j, j + q) -
                                              x.left.at(static_cast<double>(j) + static_cast<double>(q - 1) / 2));
    }
}

// How far the level past an event starting at j lies under the fibre's line there:
// into the noise, a fit after it says little; the mean level does.
double fallPast(const Context& c, const Candidate& x, std::size_t j)
{
    const std::size_t ra = std::min(c.t.n - 1, j + kTuning.pastEventPulses * c.t.pulse + 1);
    return x.left.at(static_cast<double>(j)) - c.sums.mean(ra, std::min(c.t.n, ra + c.t.window));
}

// A step: where the difference of the fits on both sides is largest. The fit before
// moves along, so the difference falls off on both sides of the start.
void findStep(const Context& c, Candidate& x)
{
    const std::size_t stop = std::min(x.last, x.i + c.t.pulse + c.t.window);
    const std::size_t window = x.longStep ? c.t.longWindow : c.t.window;
    for (std::size_t j = x.i; j <= stop; ++j) {
        const Probe q = probe(c.t, c.sums, x.s, j, window);
        if (q.step && std::abs(*q.step) > std::abs(x.bestStep)) {
            x.bestStep = *q.step;
            x.best = j;
            x.bestNoise =
                x.longStep ? c.noise.longSigma(j) * std::sqrt(std::max(q.stepVariance, c.wholeLong.stepVariance))
                           : c.noise.sigma(c.noise.step, j) * std::sqrt(std::max(q.stepVariance, c.whole.stepVariance));
        }
    }
}

bool clearPeak(const Candidate& x)
{
    return x.bestBump > kTuning.detectSigmas * x.bumpNoise;
}

Candidate candidateAt(const Context& c, std::size_t s, std::size_t i, const Seen& seen, bool longStep)
{
    const Trace& t = c.t;
    const std::size_t n = t.n;
    const std::size_t w = t.window;
    Candidate x;
    x.s = s;
    x.i = i;
    x.longStep = longStep;
    x.bumpNoise = std::sqrt(seen.bumpLimit2) / kTuning.detectSigmas;
    x.left = c.sums.fit(i > s + w ? i - w : s, i);
    x.last = std::min(n - 1, i + kTuning.lookAheadPulses * t.pulse + w);
    bumpsOver(c, x, i, x.last);
    x.best = i;
    x.peakReach = x.last;
    if (longStep || !clearPeak(x)) {
        findStep(c, x);
        // The step's fit after it may already hold a peak a few pulses on (a splice
        // shortly before a connector): then the two are measured as a step just
        // before a peak.
        if (!longStep && x.best + kTuning.peakAfterStepPulses * t.pulse > x.last) {
            x.peakReach = std::min(n - 1, x.best + kTuning.peakAfterStepPulses * t.pulse);
            bumpsOver(c, x, x.last + 1, x.peakReach);
        }
    }
    // The peak among the samples those means covered.
    x.peakAt = i;
    for (std::size_t j = i; j <= std::min(n - 1, x.peakReach + t.pulse - 1); ++j) {
        const double excess = t.y[j] - x.left.at(static_cast<double>(j));
        if (excess > x.peakExcess) {
            x.peakExcess = excess;
            x.peakAt = j;
        }
    }
    // The fibre's line before the event, fitted over one window and over up to
    // four (back to the last event): ripples tilt the short fit, a fibre that
    // bends a little the long one. The event begins at the earlier edge of the two.
    const std::size_t ea = i > s + kTuning.fibreLineWindows * w ? i - kTuning.fibreLineWindows * w : s;
    x.lines = {x.left, i >= ea + 3 ? c.sums.fit(ea, i) : x.left};
    return x;
}

// The event a candidate turns out to be.
struct Outcome {
    bool isEvent = false;
    Found f;
    std::optional<Found> before; // a step just before a peak
    double levelBefore = 0;      // the fibre's level where it begins
};

// A step shortly before a peak beginning at k (two events about two pulses apart):
// the trace already lies under the fibre's line where the peak begins.
std::optional<Found> stepBefore(const Context& c, const Candidate& x, std::size_t k)
{
    const Trace& t = c.t;
    const std::size_t m = std::max<std::size_t>(kTuning.fewestUnderSamples, t.pulse / kTuning.underPulseFraction);
    if (k < x.i + m + t.pulse)
        return std::nullopt;
    const double under = x.left.at(static_cast<double>(k) - static_cast<double>(m + 1) / 2) - c.sums.mean(k - m, k);
    const double limit =
        kTuning.detectSigmas * x.bumpNoise * std::sqrt(static_cast<double>(t.pulse) / static_cast<double>(m));
    if (!(under > std::max(t.thresholds.spliceLoss, limit)))
        return std::nullopt;
    // It begins where the trace leaves the line: back from the middle of its depth to
    // its onset.
    const auto below = [&](std::size_t j) { return x.left.at(static_cast<double>(j)) - t.y[j]; };
    std::size_t start = x.i;
    while (start + 1 < k && below(start) < kTuning.stepMiddle * under)
        ++start;
    while (start > x.i && below(start - 1) > kTuning.stepOnset * under)
        --start;
    // Only with a few samples of the level between, to measure the step by; closer,
    // the two are one event.
    if (start + t.pulse + c.margin + kTuning.minFitSamples <= k)
        return Found{EventKind::NonReflective, start, start + t.pulse + c.margin, start, false, false};
    return std::nullopt;
}

// The candidate as a peak (it stands clearly over the noise); nullopt where it is to
// be taken as a step after all.
std::optional<Outcome> peakEvent(const Context& c, Candidate& x)
{
    const Trace& t = c.t;
    Outcome o;
    Found& f = o.f;
    // A peak: it begins where the trace first rises clearly over the fibre's line.
    std::size_t k = x.peakAt;
    for (const Sums::Fit& line : x.lines)
        k = std::min(k, leadingEdge(t, line, x.s, x.peakAt, x.peakAt, 1, t.pulse, kTuning.peakEdgeReachPulses * t.pulse,
                                    0, x.peakExcess));
    f.kind = EventKind::Reflective;
    f.index = k;
    f.peak = x.peakAt;
    f.peaked = true;
    f.saturated = saturatedPeak(t, k, x.peakAt + t.pulse + 1);
    const std::size_t settled =
        settle(t, c.sums, c.noise, plateauEnd(t, x.peakAt), x.left.slope, x.peakAt + settleReach(t));
    f.end = std::min(t.n, std::max(k + t.pulse + c.margin, settled + c.margin));
    o.levelBefore = x.left.at(static_cast<double>(k));
    // A peak the reflectance threshold leaves out is an event only for its loss
    // (the measurement decides that), or as the end.
    const std::optional<double> r = reflectanceOf(t, x.peakExcess);
    if (!(r && *r >= t.thresholds.reflectance))
        f.kind = EventKind::NonReflective;
    o.isEvent = true;
    o.before = stepBefore(c, x, k);
    // A peak only the step's look further on found, that no step can be told from:
    // the step is measured on its own and the peak found after it.
    if (x.peakReach > x.last && !o.before)
        return std::nullopt;
    // A peak too faint to be reflective that barely clears the noise, just before a
    // fall as deep as the end's, is a wiggle of the noise, not a reflection: the
    // fibre ends where the fall begins. So is a rise of a few hundredths of a dB
    // before it, however long the pulse (the noise floor's own power bends the
    // trace up where it nears it).
    const bool faint = (f.kind == EventKind::NonReflective &&
                        x.bestBump < kTuning.faintPeakFactor * kTuning.detectSigmas * x.bumpNoise) ||
                       x.peakExcess < kTuning.faintestEndPeak;
    if (!o.before && faint && fallPast(c, x, x.peakAt) >= ontoNoiseDepth(t)) {
        findStep(c, x);
        return std::nullopt;
    }
    return o;
}

// The candidate as a step, when the step detector stands over the noise and the
// splice threshold.
Outcome stepEvent(const Context& c, const Candidate& x)
{
    const Trace& t = c.t;
    Outcome o;
    double step = x.bestStep;
    if (!(std::abs(step) > std::max(t.thresholds.spliceLoss, kTuning.detectSigmas * x.bestNoise)))
        return o;
    o.isEvent = true;
    const double drop = fallPast(c, x, x.best);
    // A fit after the candidate that still holds a sudden step tilts, and carried
    // back it can turn a loss into a gain: the level past it decides.
    const bool turned = drop * step < 0 && std::abs(drop) >= t.thresholds.spliceLoss;
    if (drop >= t.thresholds.endOfFiber || turned)
        step = drop;
    o.f.kind = step > 0 ? EventKind::NonReflective : EventKind::Gainer;
    // The step begins where the trace leaves the fibre's line: from the middle of its
    // fall (or rise), back to where it is barely off the line.
    const double sign = step > 0 ? -1 : 1;
    const auto off = [&](std::size_t k) { return sign * (t.y[k] - x.left.at(static_cast<double>(k))); };
    std::size_t mid = x.i;
    while (mid < (drop >= t.thresholds.endOfFiber || turned ? x.last : x.best + t.pulse) && mid + 1 < t.n &&
           off(mid) < kTuning.stepMiddle * std::abs(step))
        ++mid;
    std::size_t k = mid;
    for (const Sums::Fit& line : x.lines)
        k = std::min(k, leadingEdge(t, line, x.s, mid, x.best, sign, t.pulse, kTuning.stepEdgeReachPulses * t.pulse,
                                    startPace(step)));
    o.f.index = k;
    o.f.peak = k;
    const std::size_t settled = settle(t, c.sums, c.noise, k + t.pulse / 2, x.left.slope, k + settleReach(t));
    o.f.end = std::min(t.n, std::max(k + t.pulse + c.margin, settled + c.margin));
    o.levelBefore = x.left.at(static_cast<double>(k));
    return o;
}

} // namespace

Detection detect(const Trace& t, const Sums& sums)
{
    Detection d;
    const std::size_t n = t.n;
    const std::size_t w = t.window;
    if (n < kTuning.fewestDetectSamples)
        return d;
    const std::size_t minLeft =
        std::max<std::size_t>(kTuning.minFitSamples, std::min<std::size_t>(w / 2, kTuning.fewestLeftSamples));
    d.floor = findFloor(t, sums);
    const Floor& floor = d.floor;
    // The noise is measured on the fibre only: the fall into the noise floor is no
    // part of it, nor the noise floor itself; at least one block of it.
    const std::size_t fall = w + kTuning.fallPulses * t.pulse;
    const std::size_t fibreEnd = floor.from > 2 * fall ? floor.from - fall : floor.from;
    const Noise noise =
        measureNoise(t, sums, std::max<std::size_t>(fibreEnd, std::min<std::size_t>(n, kTuning.noiseBlock)));
    const Context c{t,
                    sums,
                    noise,
                    floor,
                    probe(t, sums, 0, std::min(n - 1, w + 1), w),
                    probe(t, sums, 0, std::min(n - 1, t.longWindow + 1), t.longWindow),
                    deadZoneMargin(t),
                    std::min(n, floor.from)};

    const Launch launch = findLaunch(t, sums, noise, floor);
    d.launchStart = launch.start;
    d.launchEnd = launch.end;

    std::size_t s = d.launchEnd; // first sample the fits may use
    std::size_t i = s + minLeft;
    while (i < c.stopAt && i + 2 < n) {
        const Seen seen = look(c, s, i);
        bool longStep = false;
        if (!seen.peak && !seen.step) {
            longStep = longStepAt(c, s, i, seen);
            if (!longStep) {
                ++i;
                continue;
            }
            if (const std::size_t ahead = eventAhead(c, s, i); ahead != 0) {
                i = ahead;
                continue;
            }
        }
        Candidate x = candidateAt(c, s, i, seen, longStep);
        std::optional<Outcome> o = !longStep && clearPeak(x) ? peakEvent(c, x) : std::nullopt;
        if (!o)
            o = stepEvent(c, x);
        if (!o->isEvent) {
            i = x.last + 1;
            continue;
        }
        Found& f = o->f;
        double levelBefore = o->levelBefore;
        if (o->before) {
            // The peak then starts from the level the step left.
            d.events.push_back(*o->before);
            const std::size_t from = std::max<std::size_t>(f.index, 1);
            levelBefore = sums.mean(from - std::min<std::size_t>(from, kTuning.levelSamples), from);
        }
        if (f.kind != EventKind::Gainer &&
            endsFiber(t, sums, floor, f.index, levelBefore, x.left.slope, f.end, f.saturated)) {
            f.kind = EventKind::End;
            d.events.push_back(f);
            d.ended = true;
            return d;
        }
        d.events.push_back(f);
        s = f.end;
        i = s + minLeft;
    }
    return d;
}

} // namespace analysis::stages
