#include "analysis/stages/edges.h"

#include "analysis/stages/tuning.h"

#include <algorithm>
#include <cmath>

namespace analysis::stages {

std::size_t settle(const Trace& t, const Sums& sums, const Noise& noise, std::size_t from, double slope,
                   std::size_t limit)
{
    const std::size_t h = std::max<std::size_t>(kTuning.settleMean, t.pulse / 2);
    limit = std::min(limit, t.n >= 2 * h ? t.n - 2 * h : 0);
    const double fibreFall = t.spacing > 0 ? kTuning.fastestFibre * static_cast<double>(h) * t.spacing / 1000
                                           : kTuning.fastestFibrePerSample * static_cast<double>(h);
    for (std::size_t j = from; j < limit; ++j) {
        const double fall = sums.mean(j, j + h) - sums.mean(j + h, j + 2 * h);
        // The bump detector's noise over a pulse stands in for the noise of a mean.
        const double tolerance =
            kTuning.settleSigmas * noise.sigma(noise.bump, j) * std::sqrt(2.0 / static_cast<double>(h)) +
            kTuning.settleMargin;
        // Without the fibre's slope (the launch), any fall a fibre may have will do.
        const bool straight = std::isfinite(slope) ? std::abs(fall + slope * static_cast<double>(h)) <= tolerance
                                                   : fall >= -tolerance && fall <= tolerance + fibreFall;
        if (straight)
            return j;
    }
    return std::max(from, limit);
}

std::size_t plateauEnd(const Trace& t, std::size_t peak)
{
    std::size_t j = peak;
    while (j + 1 < t.n && std::abs(t.y[j + 1] - t.y[peak]) <= kTuning.plateauFlat)
        ++j;
    return j;
}

double startPace(double loss)
{
    return 5 / std::log(10.0) * std::abs(1 - std::pow(10.0, -loss / 5));
}

namespace {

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

} // namespace

std::size_t leadingEdge(const Trace& t, const Sums::Fit& line, std::size_t first, std::size_t from, std::size_t anchor,
                        double sign, std::size_t pulse, std::size_t reach, double size, double top)
{
    const std::size_t fitEnd = line.a + line.n;
    const double edge = std::max(kTuning.edgeScatters * scatterAbout(t, line, line.a, fitEnd), kTuning.minSigma);
    const auto off = [&](std::size_t k) { return sign * (t.y[k] - line.at(static_cast<double>(k))); };
    const auto within = [&](std::size_t k) { return k > first && k + reach > anchor && off(k - 1) > edge; };
    std::size_t k = from;
    if (size > 0) {
        const std::size_t ahead = std::max<std::size_t>(1, pulse / 2);
        const double pace =
            std::max(edge / kTuning.edgeScatters,
                     size / kTuning.edgePaceFraction * static_cast<double>(ahead + 1) / static_cast<double>(pulse));
        while (within(k) && off(std::min(t.n - 1, k + ahead)) - off(k - 1) > pace)
            --k;
        return k;
    }
    // The top may be long (a gainer's raised level): the rise is found from where it
    // ends, not from the highest sample.
    while (k > first && off(k - 1) > std::max(edge, top / 2))
        --k;
    const std::size_t rise = k;
    while (k > first && k + reach > rise && off(k - 1) > edge && off(k) - off(k - 1) > edge / kTuning.edgeScatters)
        --k;
    return k;
}

} // namespace analysis::stages
