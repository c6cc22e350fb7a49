#include "analysis/analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

constexpr double kLightSpeed = 299792458.0; // m/s

// Fallbacks for parameters a trace leaves out or stores as nonsense (one real
// emulator stores a backscatter coefficient of -6473.6 dB).
constexpr double kDefaultGroupIndex = 1.468;
constexpr double kDefaultBackscatter = -80; // dB for 1 ns, single-mode fibre

// Detection works on a noise estimate per block of samples: a step or a peak is an
// event when it stands this many standard deviations of its estimator above the
// noise (and above the user's threshold).
constexpr double kDetectSigmas = 5;
// The smallest least-squares fit, in samples; shorter stretches are measured two-point.
constexpr std::size_t kMinFitSamples = 5;
// Quantisation of stored samples (0.001 dB): no noise estimate goes below it.
constexpr double kMinSigma = 0.002;
constexpr double kNoiseGrowth = 4; // the most one block's noise may stand over the next one's

bool plausible(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Running sums for least-squares lines over any index range in constant time.
// Levels are taken relative to the first sample, so the sums stay as small as the
// trace's range allows.
class Sums {
public:
    explicit Sums(const std::vector<double>& y) : ref_(y.empty() ? 0 : y.front()), sy_(y.size() + 1), sxy_(y.size() + 1)
    {
        for (std::size_t i = 0; i < y.size(); ++i) {
            sy_[i + 1] = sy_[i] + (y[i] - ref_);
            sxy_[i + 1] = sxy_[i] + static_cast<double>(i) * (y[i] - ref_);
        }
    }
    double mean(std::size_t a, std::size_t b) const // [a, b), b > a
    {
        return (sy_[b] - sy_[a]) / static_cast<double>(b - a) + ref_;
    }
    struct Fit {
        double intercept = 0; // at index a
        double slope = 0;     // per sample
        std::size_t a = 0;
        std::size_t n = 0;
        double at(double x) const { return intercept + slope * (x - static_cast<double>(a)); }
        // Variance of the fitted value at x, in units of the samples' variance.
        double variance(double x) const
        {
            const double nn = static_cast<double>(n);
            const double u = x - static_cast<double>(a) - (nn - 1) / 2;
            return 1 / nn + u * u * 12 / (nn * (nn * nn - 1));
        }
    };
    // The line over [a, b); needs at least two samples.
    Fit fit(std::size_t a, std::size_t b) const
    {
        const double n = static_cast<double>(b - a);
        const double s = sy_[b] - sy_[a];
        const double su = (sxy_[b] - sxy_[a]) - static_cast<double>(a) * s; // sum of (i - a) * y
        const double mu = (n - 1) / 2;
        const double slope = (su - mu * s) * 12 / (n * (n * n - 1));
        return {s / n - slope * mu + ref_, slope, a, b - a};
    }

private:
    double ref_ = 0;
    std::vector<double> sy_;
    std::vector<double> sxy_;
};

double median(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Robust spread (standard deviation for Gaussian values) of v around its median.
double robustSpread(std::vector<double>& v)
{
    const double m = median(v);
    for (double& x : v)
        x = std::abs(x - m);
    return 1.4826 * median(v);
}

// Everything the detector derives from the input once.
struct Trace {
    std::vector<double> y;
    std::size_t n = 0;
    double spacing = 0;          // metres per sample (0 when unknown)
    double origin = 0;           // metres of the first sample
    std::size_t zero = 0;        // the sample at the instrument's zero, when the trace begins before it
    std::size_t pulse = 1;       // samples one pulse spans
    std::size_t window = 8;      // samples of each detection fit
    std::size_t longWindow = 32; // samples of the step detector's long fits, for small steps
    double pulseWidth = 0;       // ns
    double backscatter = kDefaultBackscatter;
    double top = 0; // the highest sample: the top of the scale
    Thresholds thresholds;

    double metres(std::size_t i) const { return origin + static_cast<double>(i) * spacing; }
};

Trace prepare(const TraceInput& in)
{
    Trace t;
    t.n = in.samples.size();
    t.y = in.samples;
    // Samples that are not numbers (rare) count as the bottom of the trace.
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!std::all_of(t.y.begin(), t.y.end(), finite)) {
        double lowest = std::numeric_limits<double>::infinity();
        for (double v : t.y)
            if (finite(v))
                lowest = std::min(lowest, v);
        if (!std::isfinite(lowest))
            lowest = 0;
        std::replace_if(
            t.y.begin(), t.y.end(), [&](double v) { return !finite(v); }, lowest);
    }
    // The highest sample, over four running maxima: one alone waits on each comparison.
    double high[4] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i < t.n; ++i)
        high[i % 4] = std::max(high[i % 4], t.y[i]);
    t.top = t.n > 0 ? std::max(std::max(high[0], high[1]), std::max(high[2], high[3])) : 0;

    t.spacing = plausible(in.spacing, 1e-6, 1e6) ? in.spacing : 0;
    t.origin = std::isfinite(in.origin) && t.spacing > 0 ? in.origin : 0;
    if (t.origin < 0)
        t.zero = static_cast<std::size_t>(std::min(std::round(-t.origin / t.spacing), static_cast<double>(t.n)));
    t.pulseWidth = plausible(in.pulseWidth, 0.1, 1e6) ? in.pulseWidth : 0;
    t.backscatter = plausible(in.backscatter, -120, -30) ? in.backscatter : kDefaultBackscatter;
    const double index = plausible(in.groupIndex, 1.2, 2) ? in.groupIndex : kDefaultGroupIndex;
    if (t.spacing > 0 && t.pulseWidth > 0) {
        const double pulseMetres = kLightSpeed * t.pulseWidth * 1e-9 / (2 * index);
        t.pulse = static_cast<std::size_t>(std::clamp(std::round(pulseMetres / t.spacing), 1.0, 1e6));
    }
    // A pulse longer than a quarter of the trace leaves nothing to measure between events.
    t.pulse = std::max<std::size_t>(1, std::min(t.pulse, t.n / 4));
    t.window = std::max<std::size_t>(2 * t.pulse, 16);
    t.longWindow = 4 * t.window;

    t.thresholds = in.thresholds;
    const Thresholds defaults;
    if (!plausible(t.thresholds.spliceLoss, 0.001, 20))
        t.thresholds.spliceLoss = defaults.spliceLoss;
    if (!plausible(t.thresholds.reflectance, -120, 0))
        t.thresholds.reflectance = defaults.reflectance;
    if (!plausible(t.thresholds.endOfFiber, 0.01, 60))
        t.thresholds.endOfFiber = defaults.endOfFiber;
    return t;
}

std::optional<double> reflectanceOf(const Trace& t, double height)
{
    if (t.pulseWidth <= 0 || !(height > 0))
        return std::nullopt;
    const double r = t.backscatter + 10 * std::log10((std::pow(10.0, height / 5) - 1) * t.pulseWidth);
    return std::isfinite(r) ? std::optional<double>(r) : std::nullopt;
}

// The two detectors at sample i, each with its variance for independent samples of
// unit variance (the variance of the noise is measured on the trace itself).
//  - step: the fit before i minus the fit after the pulse that follows i, both at i;
//    a fall smeared over the pulse from i on gives its whole loss.
//  - bump: the mean over the pulse from i minus the fit before; a peak one pulse
//    long from i on gives its height.
struct Probe {
    std::optional<double> step;
    double stepVariance = 0;
    double bump = 0;
    double bumpVariance = 0;
};

Probe probe(const Trace& t, const Sums& sums, std::size_t from, std::size_t i, std::size_t window)
{
    Probe p;
    const std::size_t a = i > from + window ? i - window : from;
    if (i < a + 2)
        return p;
    const Sums::Fit left = sums.fit(a, i);
    const double x = static_cast<double>(i);
    const std::size_t pb = std::min(t.pulse, t.n - i);
    const double centre = x + static_cast<double>(pb - 1) / 2;
    p.bump = sums.mean(i, i + pb) - left.at(centre);
    p.bumpVariance = 1 / static_cast<double>(pb) + left.variance(centre);
    const std::size_t ra = i + t.pulse + 1;
    if (ra + 2 <= t.n) {
        const Sums::Fit right = sums.fit(ra, std::min(t.n, ra + window));
        p.step = left.at(x) - right.at(x);
        p.stepVariance = left.variance(x) + right.variance(x);
    }
    return p;
}

// The noise of both detectors, measured on the trace: their robust spread per block
// of samples, scaled to unit variance. Instruments smooth their traces, so the spread
// of the detectors says more than the spread of the samples. Events are rare
// outliers the robust spread ignores.
struct Noise {
    std::size_t block = 128;
    std::vector<double> step; // per unit of the detector's variance
    std::vector<double> bump;
    std::size_t longBlock = 512;
    std::vector<double> longStep; // the step detector with long fits
    double sigma(const std::vector<double>& v, std::size_t i) const
    {
        return v.empty() ? kMinSigma : v[std::min(i / block, v.size() - 1)];
    }
    // Both are the noise of one sample, which grows along the fibre: the long fits'
    // wider blocks must not hide that, so the short fits' local figure is the least.
    double longSigma(std::size_t i) const
    {
        const double local = sigma(step, i);
        return longStep.empty() ? local : std::max(local, longStep[std::min(i / longBlock, longStep.size() - 1)]);
    }
};

// The standard deviation of Gaussian values from the fifth of them closest to the
// median: where events crowd a stretch of fibre, most of the detector's values
// there may be off, the closest fifth still is noise. The values come sorted: the
// distances from the median grow outwards from it on both sides, so the fifth
// closest is a short walk.
double lowSpread(const std::vector<double>& v)
{
    const std::size_t mid = v.size() / 2;
    const double m = v[mid];
    std::size_t below = mid; // v[below - 1] is the next one under the median
    std::size_t above = mid + 1;
    double d = 0;
    for (std::size_t taken = 1; taken <= v.size() / 5; ++taken) {
        const double down = below > 0 ? m - v[below - 1] : std::numeric_limits<double>::infinity();
        const double up = above < v.size() ? v[above] - m : std::numeric_limits<double>::infinity();
        if (down <= up) {
            d = down;
            --below;
        } else {
            d = up;
            ++above;
        }
    }
    constexpr double kFifth = 0.2533; // P(|Z| < 0.2533) = 0.2 for a standard normal Z
    return d / kFifth;
}

// Each block's noise from its own detector values and, `pooled`, those of the blocks
// on either side: the noise grows slowly enough along the fibre for three
// short blocks to share a figure, and one short block's few values leave it to chance
// (from its own values alone, a block's figure scattered by half itself, and one that
// came out low made the noise just before the end pass for a peak). Each block is
// sorted once and merged with its neighbours, a fraction of the cost of selecting
// from every block's three anew.
std::vector<double> blockSpread(std::vector<std::vector<double>> blocks, bool pooled)
{
    for (std::vector<double>& b : blocks)
        std::sort(b.begin(), b.end());
    const std::vector<double> none;
    std::vector<double> out(blocks.size());
    std::vector<double> two;
    std::vector<double> all;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::vector<double>& before = pooled && b > 0 ? blocks[b - 1] : none;
        const std::vector<double>& after = pooled && b + 1 < blocks.size() ? blocks[b + 1] : none;
        two.resize(before.size() + blocks[b].size());
        std::merge(before.begin(), before.end(), blocks[b].begin(), blocks[b].end(), two.begin());
        all.resize(two.size() + after.size());
        std::merge(two.begin(), two.end(), after.begin(), after.end(), all.begin());
        out[b] = all.size() >= 8 ? lowSpread(all) : 0;
    }
    return out;
}

Noise measureNoise(const Trace& t, const Sums& sums, std::size_t limit)
{
    Noise noise;
    noise.block = std::max<std::size_t>(256, 6 * t.window);
    // Values closer than a good part of the detector's window say little more than one
    // of them: every few samples tell the spread as well as all of them.
    const std::size_t stride = std::max<std::size_t>(12, 3 * t.window / 8);
    std::vector<std::vector<double>> steps;
    std::vector<std::vector<double>> bumps;
    for (std::size_t a = 0; a < limit; a += noise.block) {
        const std::size_t b = std::min(limit, a + noise.block);
        steps.emplace_back();
        bumps.emplace_back();
        for (std::size_t i = a; i < b; i += stride) {
            const Probe p = probe(t, sums, 0, i, t.window);
            if (p.bumpVariance > 0)
                bumps.back().push_back(p.bump / std::sqrt(p.bumpVariance));
            if (p.step)
                steps.back().push_back(*p.step / std::sqrt(p.stepVariance));
        }
    }
    std::vector<double> rawStep = blockSpread(std::move(steps), true);
    std::vector<double> rawBump = blockSpread(std::move(bumps), true);
    // The long fits' noise over blocks that hold several of their windows (enough values
    // on their own): instruments' smoothing and the fibre's own ripple make it more
    // than white noise would.
    noise.longBlock = std::max<std::size_t>(1024, 6 * t.longWindow);
    const std::size_t longStride = std::max<std::size_t>(8, t.longWindow / 8);
    std::vector<std::vector<double>> longSteps;
    for (std::size_t a = 0; a < limit; a += noise.longBlock) {
        const std::size_t b = std::min(limit, a + noise.longBlock);
        longSteps.emplace_back();
        for (std::size_t i = a; i < b; i += longStride)
            if (const Probe p = probe(t, sums, 0, i, t.longWindow); p.step)
                longSteps.back().push_back(*p.step / std::sqrt(p.stepVariance));
    }
    std::vector<double> rawLong = blockSpread(std::move(longSteps), false);
    // The noise grows along the fibre. A block whose figure stands far over the next
    // one's is full of events, not of noise (a clean trace, a long pulse, events a few
    // pulses apart leave no quiet stretch in it): it takes a few times the next one's.
    // Each block's figure still scatters, so the larger of the next two tells,
    // and a short last block tells nothing.
    const auto capped = [limit](std::vector<double> raw, std::size_t block) {
        std::size_t whole = raw.size();
        if (whole > 0 && limit % block != 0 && limit % block < block / 2)
            --whole;
        for (std::size_t b = whole; b-- > 1;) {
            const double next = std::max(raw[b], b + 1 < whole ? raw[b + 1] : 0.0);
            if (next > 0)
                raw[b - 1] = std::min(raw[b - 1], kNoiseGrowth * std::max(next, kMinSigma));
        }
        return raw;
    };
    rawStep = capped(rawStep, noise.block);
    rawBump = capped(rawBump, noise.block);
    rawLong = capped(rawLong, noise.longBlock);
    // Each block takes the larger of its neighbours': the noise grows along the
    // fibre, and an event at a block's edge must not meet an estimate too low.
    const auto widen = [](const std::vector<double>& raw) {
        std::vector<double> out(raw.size());
        for (std::size_t b = 0; b < raw.size(); ++b) {
            double s = raw[b];
            if (b > 0)
                s = std::max(s, raw[b - 1]);
            if (b + 1 < raw.size())
                s = std::max(s, raw[b + 1]);
            out[b] = std::max(s, kMinSigma);
        }
        return out;
    };
    noise.step = widen(rawStep);
    noise.bump = widen(rawBump);
    noise.longStep = widen(rawLong);
    return noise;
}

// Where the trace has sunk into the noise for good, and the level of that noise.
struct Floor {
    double level = 0;     // the noise's typical level
    double ceiling = 0;   // mean levels over a stretch at or below this are noise
    std::size_t from = 0; // first sample of the stretch from which the trace stays there
};

Floor findFloor(const Trace& t, const Sums& sums)
{
    Floor f;
    f.from = t.n;
    if (t.n < 16)
        return f;
    // Stretches long enough that the mean of noise clipped at the bottom of the
    // scale (most of its samples) and its spikes settles.
    const std::size_t piece = std::max<std::size_t>(t.pulse, 32);
    // The last twentieth of the trace, where an instrument's range reaches past the
    // fibre: the median and spread of its means over a pulse.
    const std::size_t tail = std::min(t.n, std::max<std::size_t>(4 * piece, t.n / 20));
    std::vector<double> means;
    for (std::size_t a = t.n - tail; a + piece <= t.n; a += piece)
        means.push_back(sums.mean(a, a + piece));
    if (means.empty())
        return f;
    std::vector<double> spread = means;
    f.level = median(means);
    f.ceiling = f.level + 3 * robustSpread(spread) + 0.05;
    // Noise rises above the ceiling now and then, a fibre stays above it: the
    // first run of three stretches above it, and clearly above it together (noise
    // with deep spikes makes such runs of its own), ends the noise.
    std::size_t run = 0;
    for (std::size_t b = t.n; b >= piece; b -= piece) {
        const std::size_t a = b - piece;
        if (sums.mean(a, b) > f.ceiling) {
            if (++run >= 3 && sums.mean(a, a + 3 * piece) > f.ceiling + (f.ceiling - f.level) / 2)
                break;
        } else {
            run = 0;
            f.from = a;
        }
    }
    return f;
}

// The first sample from `from` on where the trace runs straight again at the
// fibre's slope (per sample): the end of an event's dead zone. Gives up at `limit`.
std::size_t settle(const Trace& t, const Sums& sums, const Noise& noise, std::size_t from, double slope,
                   std::size_t limit)
{
    const std::size_t h = std::max<std::size_t>(8, t.pulse / 2);
    limit = std::min(limit, t.n >= 2 * h ? t.n - 2 * h : 0);
    constexpr double kFastestFibre = 2; // dB/km
    const double fibreFall =
        t.spacing > 0 ? kFastestFibre * static_cast<double>(h) * t.spacing / 1000 : 0.01 * static_cast<double>(h);
    for (std::size_t j = from; j < limit; ++j) {
        const double fall = sums.mean(j, j + h) - sums.mean(j + h, j + 2 * h);
        // The bump detector's noise over a pulse stands in for the noise of a mean.
        const double tolerance = 4 * noise.sigma(noise.bump, j) * std::sqrt(2.0 / static_cast<double>(h)) + 0.005;
        // Without the fibre's slope (the launch), any fall a fibre may have will do.
        const bool straight = std::isfinite(slope) ? std::abs(fall + slope * static_cast<double>(h)) <= tolerance
                                                   : fall >= -tolerance && fall <= tolerance + fibreFall;
        if (straight)
            return j;
    }
    return std::max(from, limit);
}

// The last sample of the flat top that starts at `peak` (a saturated peak is cut
// flat): the fall behind a peak begins there.
std::size_t plateauEnd(const Trace& t, std::size_t peak)
{
    std::size_t j = peak;
    while (j + 1 < t.n && std::abs(t.y[j + 1] - t.y[peak]) <= 0.01)
        ++j;
    return j;
}

struct Found {
    EventKind kind = EventKind::NonReflective;
    std::size_t index = 0;
    std::size_t end = 0;  // first sample past the dead zone
    std::size_t peak = 0; // the highest sample of its peak
    bool peaked = false;  // it has a peak
    bool saturated = false;
};

// The standard deviation of the samples [a, b) about the line fitted to them.
double scatterAbout(const Trace& t, const Sums::Fit& fit, std::size_t a, std::size_t b)
{
    if (b < a + 3)
        return 0;
    double sum = 0;
    for (std::size_t j = a; j < b; ++j) {
        const double r = t.y[j] - fit.at(static_cast<double>(j));
        sum += r * r;
    }
    return std::sqrt(sum / static_cast<double>(b - a - 2));
}

// How fast a step of `loss` dB (display, negative for a gain) leaves the line where
// it begins, in dB per pulse: the pulse smears it linearly in power, so a fall into
// the noise starts no faster than a fall of about 2 dB.
double startPace(double loss)
{
    return 5 / std::log(10.0) * std::abs(1 - std::pow(10.0, -loss / 5));
}

// Where an event begins: back from `from` (a sample well inside its step, or its
// peak) along the run of samples off the fibre's `line` in the event's direction
// (`sign` +1 for a rise, -1 for a fall) by more than the samples scatter about the
// line. So the marker sits on the leading edge that a receiver rounds off. Goes back
// no further than `reach` samples before `anchor`, nor before `first`.
//  - A step's samples must also still move away from the line over half a pulse, at
//    an eighth of the step's own pace at least (`size` dB over a pulse, see
//    startPace): where the fibre before bends a little, the trace is off the line but
//    no longer moving away from it so fast.
//  - A peak (`size` 0) is walked back over its top (above half its height `top`, flat
//    and noisy), then along its rise while each sample stands clearly under the next:
//    a wiggle of the backscatter just before the rise is no part of it.
std::size_t leadingEdge(const Trace& t, const Sums::Fit& line, std::size_t first, std::size_t from, std::size_t anchor,
                        double sign, std::size_t pulse, std::size_t reach, double size, double top = 0)
{
    const std::size_t fitEnd = line.a + line.n;
    const double edge = std::max(3 * scatterAbout(t, line, line.a, fitEnd), kMinSigma);
    const auto off = [&](std::size_t k) { return sign * (t.y[k] - line.at(static_cast<double>(k))); };
    const auto within = [&](std::size_t k) { return k > first && k + reach > anchor && off(k - 1) > edge; };
    std::size_t k = from;
    if (size > 0) {
        const std::size_t ahead = std::max<std::size_t>(1, pulse / 2);
        const double pace = std::max(edge / 3, size / 8 * static_cast<double>(ahead + 1) / static_cast<double>(pulse));
        while (within(k) && off(std::min(t.n - 1, k + ahead)) - off(k - 1) > pace)
            --k;
        return k;
    }
    // The top may be long (a gainer's raised level): the rise is found from where it
    // ends, not from the highest sample.
    while (k > first && off(k - 1) > std::max(edge, top / 2))
        --k;
    const std::size_t rise = k;
    while (k > first && k + reach > rise && off(k - 1) > edge && off(k) - off(k - 1) > edge / 3)
        --k;
    return k;
}

bool saturatedPeak(const Trace& t, std::size_t from, std::size_t to)
{
    // Cut at the top: two samples or more at the trace's highest level, or a sample
    // at the scale's own top (a stored 0).
    constexpr double kFlat = 0.0015;
    std::size_t run = 0;
    for (std::size_t j = from; j < to && j < t.n; ++j) {
        if (t.y[j] >= t.top - kFlat) {
            if (++run >= 2 || t.y[j] >= -0.0005)
                return true;
        } else {
            run = 0;
        }
    }
    return false;
}

// The fibre ends at an event when the level before it lies more than the end
// threshold above the noise, and the trace after it is in the noise already or
// reaches it faster than any fibre attenuates (through the tail of a strong
// reflection), and stays there.
bool endsFiber(const Trace& t, const Sums& sums, const Floor& floor, double levelBefore, double fibreSlope,
               std::size_t after)
{
    if (floor.from >= t.n || after >= t.n || levelBefore - floor.level < t.thresholds.endOfFiber)
        return false;
    const std::size_t q = std::max<std::size_t>(t.pulse, 32);
    const double next = sums.mean(after, std::min(t.n, after + q));
    if (next <= floor.ceiling)
        return true;
    // Between the event and the noise, the tail of the event itself, not fibre:
    // the trace falls there much faster than the fibre before it. Judged on a
    // stretch that stays clear of the final fall into the noise.
    if (floor.from <= after)
        return true;
    const std::size_t span = floor.from - after;
    const std::size_t clear = std::max(2 * t.pulse, q / 2);
    const std::size_t reach = std::min(std::max(4 * q, span / 10), span > clear ? span - clear : 0);
    // Too short a stretch for slopes: the level after the event tells. So it does where
    // the trace lies next to the noise already (the ceiling is drawn from few stretches,
    // noise passes it now and then) and has fallen by the threshold.
    const bool fallen = next <= levelBefore - t.thresholds.endOfFiber;
    const bool nearFloor = next <= floor.level + 2 * (floor.ceiling - floor.level);
    if (reach < 8 || (reach < q && nearFloor))
        return fallen;
    if (fallen && nearFloor)
        return true;
    // The gentlest of four pieces: an event further on steepens one piece, a tail
    // steepens all of them.
    double gentlest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < 4; ++k)
        gentlest = std::min(gentlest, -sums.fit(after + k * reach / 4, after + (k + 1) * reach / 4).slope);
    constexpr double kFastestFibre = 2; // dB/km: no fibre falls faster
    const double fibre = std::max(-fibreSlope, 0.0);
    if (t.spacing <= 0)
        return gentlest > 10 * fibre;
    return gentlest > std::max(kFastestFibre * t.spacing / 1000, 5 * fibre);
}

// Some instruments fill the samples before the launch with one constant level (a
// blank lead-in of a kilometre, in one real trace): the fibre begins where the trace
// rises off it. The first sample when there is no such run.
std::size_t leadIn(const Trace& t)
{
    std::size_t j = 1;
    while (j < t.n && t.y[j] == t.y[0])
        ++j;
    constexpr std::size_t kShortest = 16;
    return j >= kShortest && j < t.n / 2 && t.y[j] > t.y[0] ? j : 0;
}

struct Detection {
    std::vector<Found> events; // after the launch, the end last when found
    std::size_t launchStart = 0;
    std::size_t launchEnd = 0;
    bool ended = false;
};

Detection detect(const Trace& t, const Sums& sums)
{
    Detection d;
    const std::size_t n = t.n;
    const std::size_t P = t.pulse;
    const std::size_t W = t.window;
    if (n < 8)
        return d;
    const std::size_t minLeft = std::max<std::size_t>(kMinFitSamples, std::min<std::size_t>(W / 2, 8));
    const std::size_t margin = std::max<std::size_t>(1, P / 4);
    const Floor floor = findFloor(t, sums);
    // The noise is measured on the fibre only: the fall into the noise floor is no
    // part of it, nor the noise floor itself.
    const std::size_t fibreEnd = floor.from > 2 * (W + 2 * P) ? floor.from - (W + 2 * P) : floor.from;
    const Noise noise = measureNoise(t, sums, std::max<std::size_t>(fibreEnd, std::min<std::size_t>(n, 256)));

    // The variances of the detectors with whole windows: the noise was measured with them.
    const Probe whole = probe(t, sums, 0, std::min(n - 1, W + 1), W);
    const Probe wholeLong = probe(t, sums, 0, std::min(n - 1, t.longWindow + 1), t.longWindow);

    // The launch: the front-end reflection at the start (past a blank lead-in), up to
    // where the trace settles.
    d.launchStart = leadIn(t);
    const std::size_t head = std::min(n, d.launchStart + std::max<std::size_t>(4 * P, 16));
    std::size_t launchPeak = d.launchStart;
    for (std::size_t i = d.launchStart; i < head; ++i)
        if (t.y[i] > t.y[launchPeak])
            launchPeak = i;
    launchPeak = plateauEnd(t, launchPeak);
    d.launchEnd = std::min(
        n,
        settle(t, sums, noise, launchPeak, std::numeric_limits<double>::quiet_NaN(), launchPeak + 20 * P + W) + margin);
    // A receiver slow to recover from the front-end reflection bends the trace down onto
    // the fibre's line over hundreds of metres, at first faster than any fibre falls,
    // then as slowly as some do: where the trace runs at the fibre's own slope (the
    // median of windows spread along it: events and the bend tilt only a few), the
    // launch ends.
    std::vector<double> slopes;
    const std::size_t fibreTo = std::min(n, floor.from);
    if (fibreTo > d.launchEnd + 4 * W) {
        constexpr std::size_t kWindows = 16;
        const std::size_t span = fibreTo - d.launchEnd - W;
        for (std::size_t k = 0; k < kWindows; ++k) {
            const std::size_t a = d.launchEnd + span * k / kWindows;
            slopes.push_back(sums.fit(a, a + W).slope);
        }
    }
    if (!slopes.empty())
        d.launchEnd = std::max(
            d.launchEnd,
            std::min(n, settle(t, sums, noise, launchPeak, median(slopes), d.launchEnd + 20 * P + W) + margin));

    std::size_t s = d.launchEnd; // first sample the fits may use
    std::size_t i = s + minLeft;
    const std::size_t stopAt = std::min(n, floor.from);
    // What the short fits see at sample j: a peak or a step over the noise.
    struct Seen {
        Probe p;
        double bumpLimit2 = 0; // squared limits
        double stepLimit2 = 0;
        bool peak = false;
        bool step = false;
    };
    const auto look = [&](std::size_t from, std::size_t j) {
        Seen v;
        v.p = probe(t, sums, from, j, W);
        // Compared squared: no square root for the many samples that are no event.
        const double bumpSigma = noise.sigma(noise.bump, j);
        const double stepSigma = noise.sigma(noise.step, j);
        v.bumpLimit2 =
            kDetectSigmas * kDetectSigmas * bumpSigma * bumpSigma * std::max(v.p.bumpVariance, whole.bumpVariance);
        v.stepLimit2 =
            kDetectSigmas * kDetectSigmas * stepSigma * stepSigma * std::max(v.p.stepVariance, whole.stepVariance);
        v.peak = v.p.bump > 0 && v.p.bump * v.p.bump > v.bumpLimit2;
        v.step = v.p.step && std::abs(*v.p.step) > t.thresholds.spliceLoss && *v.p.step * *v.p.step > v.stepLimit2;
        return v;
    };
    while (i < stopAt && i + 2 < n) {
        const Seen seen = look(s, i);
        const Probe& p = seen.p;
        const double bumpLimit2 = seen.bumpLimit2;
        // A small step the short fits lose in the noise, the long ones (back to the
        // last event) may still tell.
        bool longStep = false;
        if (!seen.peak && !seen.step) {
            // The short fits must see it too, if not clearly (half their limit): a bend of
            // the trace (the tail of a reflection) tilts long fits without any step.
            // Only with a whole long fit of settled fibre behind it: the slow tail of a
            // reflection before would pass for a step.
            if (i >= s + t.longWindow && p.step && *p.step * *p.step > seen.stepLimit2 / 4) {
                const Probe q = probe(t, sums, s, i, t.longWindow);
                const double sigma = noise.longSigma(i);
                longStep = q.step && *q.step * *p.step > 0 && std::abs(*q.step) > t.thresholds.spliceLoss &&
                           *q.step * *q.step > kDetectSigmas * kDetectSigmas * sigma * sigma *
                                                   std::max(q.stepVariance, wholeLong.stepVariance);
            }
            if (!longStep) {
                ++i;
                continue;
            }
            // A bigger event ahead tilts the long fit after the candidate too: the short
            // fits find it where it is.
            std::size_t ahead = 0;
            const std::size_t reach = std::min(stopAt, i + P + 1 + t.longWindow);
            for (std::size_t j = i + 1; j < reach && j + 2 < n && ahead == 0; ++j)
                if (const Seen later = look(s, j); later.peak || later.step)
                    ahead = j;
            if (ahead != 0) {
                i = ahead;
                continue;
            }
        }
        const double bumpNoise = std::sqrt(bumpLimit2) / kDetectSigmas;

        // Something starts near here. Look far enough ahead to see a peak that the
        // fit after the candidate already caught, then decide what it is.
        const std::size_t a = i > s + W ? i - W : s;
        const Sums::Fit left = sums.fit(a, i);
        const std::size_t last = std::min(n - 1, i + 2 * P + W);
        double bestBump = -std::numeric_limits<double>::infinity();
        const auto bumpsOver = [&](std::size_t from, std::size_t to) {
            for (std::size_t j = from; j <= to; ++j) {
                const std::size_t q = std::min(P, n - j);
                bestBump = std::max(bestBump, sums.mean(j, j + q) -
                                                  left.at(static_cast<double>(j) + static_cast<double>(q - 1) / 2));
            }
        };
        bumpsOver(i, last);
        // How far the level past an event starting at j lies under the fibre's line
        // there: into the noise, a fit after it says little; the mean level does.
        const auto fallPast = [&](std::size_t j) {
            const std::size_t ra = std::min(n - 1, j + 2 * P + 1);
            return left.at(static_cast<double>(j)) - sums.mean(ra, std::min(n, ra + W));
        };
        // A step: where the difference of the fits on both sides is largest. The fit
        // before moves along, so the difference falls off on both sides of the start.
        std::size_t best = i;
        double bestStep = 0;
        double bestNoise = 0;
        std::size_t peakReach = last;
        const auto findStep = [&] {
            const std::size_t stop = std::min(last, i + P + W);
            const std::size_t window = longStep ? t.longWindow : W;
            for (std::size_t j = i; j <= stop; ++j) {
                const Probe q = probe(t, sums, s, j, window);
                if (q.step && std::abs(*q.step) > std::abs(bestStep)) {
                    bestStep = *q.step;
                    best = j;
                    bestNoise =
                        longStep ? noise.longSigma(j) * std::sqrt(std::max(q.stepVariance, wholeLong.stepVariance))
                                 : noise.sigma(noise.step, j) * std::sqrt(std::max(q.stepVariance, whole.stepVariance));
                }
            }
        };
        if (longStep || !(bestBump > kDetectSigmas * bumpNoise)) {
            findStep();
            // The step's fit after it may already hold a peak a few pulses on (a splice
            // shortly before a connector): then the two are measured as a step just
            // before a peak, below.
            if (!longStep && best + 4 * P > last) {
                peakReach = std::min(n - 1, best + 4 * P);
                bumpsOver(last + 1, peakReach);
            }
        }
        std::size_t peakAt = i;
        double peakExcess = -std::numeric_limits<double>::infinity();
        // The peak among the samples those means covered.
        for (std::size_t j = i; j <= std::min(n - 1, peakReach + P - 1); ++j) {
            const double excess = t.y[j] - left.at(static_cast<double>(j));
            if (excess > peakExcess) {
                peakExcess = excess;
                peakAt = j;
            }
        }
        // The fibre's line before the event, fitted over one window and over up to
        // four (back to the last event): ripples tilt the short fit, a fibre that
        // bends a little the long one. The event begins at the earlier edge of the two.
        const std::size_t ea = i > s + 4 * W ? i - 4 * W : s;
        const Sums::Fit lines[] = {left, i >= ea + 3 ? sums.fit(ea, i) : left};

        Found f;
        std::optional<Found> before; // a step just before a peak
        bool isEvent = false;
        double levelBefore = 0;
        bool asPeak = !longStep && bestBump > kDetectSigmas * bumpNoise;
        if (asPeak) {
            // A peak: it begins where the trace first rises clearly over the fibre's line.
            std::size_t k = peakAt;
            for (const Sums::Fit& line : lines)
                k = std::min(k, leadingEdge(t, line, s, peakAt, peakAt, 1, P, P, 0, peakExcess));
            f.kind = EventKind::Reflective;
            f.index = k;
            f.peak = peakAt;
            f.peaked = true;
            f.saturated = saturatedPeak(t, k, peakAt + P + 1);
            const std::size_t settled = settle(t, sums, noise, plateauEnd(t, peakAt), left.slope, peakAt + 20 * P + W);
            f.end = std::min(n, std::max(k + P + margin, settled + margin));
            levelBefore = left.at(static_cast<double>(k));
            // A peak the reflectance threshold leaves out is an event only for its loss
            // (the measurement decides that), or as the end.
            const std::optional<double> r = reflectanceOf(t, peakExcess);
            if (!(r && *r >= t.thresholds.reflectance))
                f.kind = EventKind::NonReflective;
            isEvent = true;
            // A step shortly before the peak (two events about two pulses apart): the
            // trace already lies under the fibre's line where the peak begins.
            const std::size_t m = std::max<std::size_t>(2, P / 4);
            if (k >= i + m + P) {
                const double under =
                    left.at(static_cast<double>(k) - static_cast<double>(m + 1) / 2) - sums.mean(k - m, k);
                const double limit =
                    kDetectSigmas * bumpNoise * std::sqrt(static_cast<double>(P) / static_cast<double>(m));
                if (under > std::max(t.thresholds.spliceLoss, limit)) {
                    // It begins where the trace leaves the line: back from half its depth
                    // to a tenth of it.
                    const auto below = [&](std::size_t j) { return left.at(static_cast<double>(j)) - t.y[j]; };
                    std::size_t start = i;
                    while (start + 1 < k && below(start) < 0.5 * under)
                        ++start;
                    while (start > i && below(start - 1) > 0.1 * under)
                        --start;
                    // Only with a few samples of the level between, to measure the step by;
                    // closer, the two are one event.
                    if (start + P + margin + kMinFitSamples <= k)
                        before = Found{EventKind::NonReflective, start, start + P + margin, start, false, false};
                }
            }
            // A peak only the step's look further on found, that no step can be told
            // from: the step is measured on its own and the peak found after it.
            if (peakReach > last && !before) {
                asPeak = false;
                isEvent = false;
                f = Found{};
            }
            // A peak too faint to be reflective that barely clears the noise, just before a
            // fall as deep as the end's, is a wiggle of the noise, not a reflection: the
            // fibre ends where the fall begins.
            if (asPeak && !before && f.kind == EventKind::NonReflective && bestBump < 2 * kDetectSigmas * bumpNoise) {
                if (fallPast(peakAt) >= t.thresholds.endOfFiber) {
                    asPeak = false;
                    isEvent = false;
                    f = Found{};
                    findStep();
                }
            }
        }
        if (!asPeak) {
            if (std::abs(bestStep) > std::max(t.thresholds.spliceLoss, kDetectSigmas * bestNoise)) {
                isEvent = true;
                const double drop = fallPast(best);
                // A fit after the candidate that still holds a sudden step tilts, and
                // carried back it can turn a loss into a gain: the level past it decides.
                const bool turned = drop * bestStep < 0 && std::abs(drop) >= t.thresholds.spliceLoss;
                if (drop >= t.thresholds.endOfFiber || turned)
                    bestStep = drop;
                f.kind = bestStep > 0 ? EventKind::NonReflective : EventKind::Gainer;
                // The step begins where the trace leaves the fibre's line: from the
                // middle of its fall (or rise), back to where it is barely off the line.
                const double sign = bestStep > 0 ? -1 : 1;
                const auto off = [&](std::size_t k) { return sign * (t.y[k] - left.at(static_cast<double>(k))); };
                std::size_t mid = i;
                while (mid < (drop >= t.thresholds.endOfFiber || turned ? last : best + P) && mid + 1 < n &&
                       off(mid) < 0.5 * std::abs(bestStep))
                    ++mid;
                std::size_t k = mid;
                for (const Sums::Fit& line : lines)
                    k = std::min(k, leadingEdge(t, line, s, mid, best, sign, P, 4 * P, startPace(bestStep)));
                f.index = k;
                f.peak = k;
                const std::size_t settled = settle(t, sums, noise, k + P / 2, left.slope, k + 20 * P + W);
                f.end = std::min(n, std::max(k + P + margin, settled + margin));
                levelBefore = left.at(static_cast<double>(k));
            }
        }

        if (!isEvent) {
            i = last + 1;
            continue;
        }
        if (before) {
            // The peak then starts from the level the step left.
            d.events.push_back(*before);
            const std::size_t from = std::max<std::size_t>(f.index, 1);
            levelBefore = sums.mean(from - std::min<std::size_t>(from, 3), from);
        }
        if (f.kind != EventKind::Gainer && endsFiber(t, sums, floor, levelBefore, left.slope, f.end)) {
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

} // namespace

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

namespace {

// The stretch of fibre between two events that the fits may use: past the first
// one's dead zone, up to the second one's start.
struct Stretch {
    std::size_t first = 0; // inclusive
    std::size_t last = 0;  // exclusive
    std::size_t size() const { return last > first ? last - first : 0; }
};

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

// Level of the trace near sample i (a short mean against the noise).
double levelNear(const Trace& t, const Sums& sums, std::size_t i, bool before)
{
    const std::size_t k = std::max<std::size_t>(1, std::min<std::size_t>(3, t.pulse / 4 + 1));
    if (before) {
        const std::size_t b = std::min(t.n, i + 1);
        const std::size_t a = b > k ? b - k : 0;
        return sums.mean(a, b);
    }
    const std::size_t a = std::min(i, t.n - 1);
    return sums.mean(a, std::min(t.n, a + k));
}

// Loss at event `e` between the stretches before and after it.
EventLoss measureLoss(const Trace& t, const Sums& sums, std::size_t at, Stretch before, Stretch after)
{
    EventLoss r;
    const double x = t.metres(at);
    if (before.size() >= kMinFitSamples)
        r.before = lineOver(t, sums, before.first, before.last);
    if (after.size() >= kMinFitSamples)
        r.after = lineOver(t, sums, after.first, after.last);
    // A stretch that falls or rises faster than any fibre is no fibre (the tail of a
    // reflection, not yet settled): its line carried to the event would make up a loss.
    constexpr double kSteepestFibre = 10; // dB/km
    if (r.before && t.spacing > 0 && std::abs(r.before->attenuation()) > kSteepestFibre)
        r.before.reset();
    if (r.after && t.spacing > 0 && std::abs(r.after->attenuation()) > kSteepestFibre)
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

struct Layout {
    std::vector<Stretch> stretches; // stretches[k]: between event k and event k + 1
};

Layout layoutOf(const Trace& t, const std::vector<Event>& events)
{
    Layout l;
    const std::size_t gap = std::max<std::size_t>(1, t.pulse / 10);
    for (std::size_t k = 0; k < events.size(); ++k) {
        Stretch s;
        s.first = std::min(events[k].endIndex, t.n);
        s.last = k + 1 < events.size() ? (events[k + 1].index > gap ? events[k + 1].index - gap : 0) : t.n;
        s.last = std::min(s.last, t.n);
        l.stretches.push_back(s);
    }
    return l;
}

// A trace that begins before the instrument's zero (the front panel inside it, or a
// launch cable the user set off) holds a fibre that starts at the zero: the launch
// is there, and what the trace shows before it (the instrument's own connector, the
// launch cable) is no event of the fibre.
void startAtZero(const Trace& t, Detection& d)
{
    if (t.zero <= d.launchStart || t.zero >= t.n)
        return;
    if (d.ended && d.events.back().index <= t.zero + t.pulse)
        return; // the trace ends before the zero: nothing of the fibre to re-place
    std::size_t launchEnd = std::max(d.launchEnd, t.zero + 1);
    std::vector<Found> kept;
    for (const Found& f : d.events) {
        if (f.kind != EventKind::End && f.index <= t.zero + t.pulse) {
            // At the zero (its connector) it is the launch; before it, the lead's.
            if (f.index + t.pulse >= t.zero)
                launchEnd = std::max(launchEnd, f.end);
            continue;
        }
        kept.push_back(f);
    }
    d.events = std::move(kept);
    d.launchStart = t.zero;
    d.launchEnd = std::min(t.n, launchEnd);
}

} // namespace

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
    const auto eventsOf = [&](const std::vector<Found>& list) {
        std::vector<Event> events;
        for (const Found& f : list) {
            Event e;
            e.kind = f.kind;
            e.index = f.index;
            e.endIndex = f.end;
            e.position = t.metres(f.index);
            events.push_back(e);
        }
        return events;
    };

    // Steps whose measured loss stays under the threshold are not events: drop the
    // smallest such one and measure again, since its neighbours' fits then grow. A
    // peak whose reflectance, measured over the fibre before it, stays under its
    // threshold is no reflective event: its loss decides as a step's does.
    for (;;) {
        const std::vector<Event> events = eventsOf(found);
        const Layout layout = layoutOf(t, events);
        std::size_t weakest = 0;
        double weakestLoss = std::numeric_limits<double>::infinity();
        for (std::size_t k = 1; k < found.size(); ++k) {
            if (found[k].kind == EventKind::Reflective) {
                const Stretch& before = layout.stretches[k - 1];
                const double base = before.size() >= kMinFitSamples
                                        ? lineOver(t, sums, before.first, before.last)->at(t.metres(found[k].peak))
                                        : levelNear(t, sums, found[k].index > 0 ? found[k].index - 1 : 0, true);
                const std::optional<double> r = reflectanceOf(t, t.y[found[k].peak] - base);
                if (found[k].saturated || (r && *r >= t.thresholds.reflectance))
                    continue;
            } else if (found[k].kind != EventKind::NonReflective && found[k].kind != EventKind::Gainer) {
                continue;
            }
            const double loss = measureLoss(t, sums, found[k].index, layout.stretches[k - 1], layout.stretches[k]).loss;
            found[k].kind = loss < 0 ? EventKind::Gainer : EventKind::NonReflective;
            if (std::abs(loss) < t.thresholds.spliceLoss && std::abs(loss) < weakestLoss) {
                weakest = k;
                weakestLoss = std::abs(loss);
            }
        }
        if (weakest == 0)
            break;
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(weakest));
    }

    result.events = eventsOf(found);
    const Layout layout = layoutOf(t, result.events);
    for (std::size_t k = 1; k < result.events.size(); ++k) {
        Event& e = result.events[k];
        const Found& f = found[k];
        const Stretch before = layout.stretches[k - 1];
        std::optional<Line> beforeLine;
        if (before.size() >= kMinFitSamples)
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
            for (std::size_t j = f.index; j < std::min(t.n, f.index + 2 * t.pulse + 1); ++j)
                if (t.y[j] > t.y[peak])
                    peak = j;
        }
        if ((f.peaked || e.kind == EventKind::End) && (e.kind == EventKind::Reflective || e.kind == EventKind::End)) {
            const double base =
                beforeLine ? beforeLine->at(t.metres(peak)) : levelNear(t, sums, f.index > 0 ? f.index - 1 : 0, true);
            const std::optional<double> r = reflectanceOf(t, t.y[peak] - base);
            if (r && (e.kind == EventKind::Reflective || *r >= t.thresholds.reflectance)) {
                e.reflectance = r;
                e.saturated = f.saturated || saturatedPeak(t, f.index, peak + 1);
            }
        }
    }

    // Sections between consecutive events; the total is their losses and the events'
    // between the launch and the end, which is the fall of the trace's fits.
    double total = 0;
    for (std::size_t k = 0; k + 1 < result.events.size(); ++k) {
        const Event& from = result.events[k];
        const Event& to = result.events[k + 1];
        Section sec;
        sec.from = from.position;
        sec.to = to.position;
        sec.length = sec.to - sec.from;
        const Stretch& s = layout.stretches[k];
        if (s.size() >= kMinFitSamples && t.spacing > 0) {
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
        if (to.kind != EventKind::End && to.loss)
            total += *to.loss;
        result.sections.push_back(sec);
    }
    if (d.ended) {
        // From the launch: after a blank lead-in or a lead before the zero, the fibre starts there.
        result.fiberLength = result.events.back().position - result.events.front().position;
        result.totalLoss = total;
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
        for (std::size_t j = sample; j < std::min(bound, sample + 2 * t.pulse + 1); ++j)
            if (t.y[j] > t.y[peak])
                peak = j;
        std::size_t top = peak;
        while (top + 1 < bound && std::abs(t.y[top + 1] - t.y[peak]) <= 0.01)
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
    for (std::size_t j = sample; j < std::min(t.n, sample + 2 * t.pulse + 1); ++j)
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
    if (!f.Resolution.empty())
        in.spacing = f.Resolution.front() / sor::kScaledPerMetre;
    if (!record.DataPoints.empty())
        in.origin = record.DataPoints.front().first / sor::kScaledPerMetre;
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
