#include "traceModel.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace model {

namespace {

constexpr double kLightSpeed = 299792458.0;

// Received power (linear) for a display level in dB, and back.
double power(double level)
{
    return std::pow(10.0, level / 5);
}

double level(double p)
{
    return 5 * std::log10(p);
}

} // namespace

double Fibre::pulseMetres() const
{
    return kLightSpeed * pulseWidth * 1e-9 / (2 * groupIndex);
}

std::size_t Fibre::pulseSamples() const
{
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(pulseMetres() / spacing)));
}

double peakHeight(const Fibre& fibre, double reflectance)
{
    // R = B + 10 log10((10^(H/5) - 1) D), solved for H.
    return 5 * std::log10(1 + std::pow(10.0, (reflectance - fibre.backscatter) / 10) / fibre.pulseWidth);
}

std::vector<double> synthesise(const Fibre& f)
{
    const auto n = static_cast<std::size_t>(f.range / f.spacing);
    const std::size_t pulse = f.pulseSamples();
    // The fibre's response to an infinitely short pulse: backscatter falling with
    // the attenuation and at each loss, a burst of reflected light at each reflection.
    std::vector<double> impulse(n, 0.0);
    const auto sampleOf = [&](double metres) { return static_cast<std::size_t>(std::lround(metres / f.spacing)); };
    const auto reflect = [&](std::size_t at, double backscatterLevel, double reflectance) {
        if (at >= n)
            return;
        // Over one pulse the reflection adds (10^(H/5) - 1) times the backscatter.
        const double ratio = std::pow(10.0, (reflectance - f.backscatter) / 10) / f.pulseWidth;
        impulse[at] += power(backscatterLevel) * ratio * static_cast<double>(pulse);
    };
    const std::size_t endAt = std::min(n, sampleOf(f.end));
    double lost = 0;
    double scatter = 0; // display dB: half the change of the backscatter coefficient
    std::size_t next = 0;
    for (std::size_t i = 0; i < endAt; ++i) {
        const double metres = static_cast<double>(i) * f.spacing;
        while (next < f.features.size() && sampleOf(f.features[next].position) <= i) {
            const Feature& e = f.features[next];
            const double before = f.startLevel - f.attenuation * metres / 1000 - lost;
            if (e.reflectance)
                reflect(i, before, *e.reflectance);
            lost += e.loss;
            scatter += e.backscatterStep / 2;
            ++next;
        }
        impulse[i] += power(f.startLevel - f.attenuation * metres / 1000 - lost + scatter);
    }
    reflect(0, f.startLevel, f.launchReflectance);
    if (f.endReflectance)
        reflect(endAt, f.startLevel - f.attenuation * f.end / 1000 - lost, *f.endReflectance);
    for (const Fibre::Ghost& g : f.ghosts)
        if (const std::size_t at = sampleOf(g.position); at < n)
            impulse[at] += power(g.level) * static_cast<double>(pulse);

    // The response smeared over the pulse: a box, or a box whose rise and fall take
    // `pulseEdge` of it (a box over the flat part and one over the edge, in turn).
    const std::size_t edge =
        f.pulseEdge > 0 ? std::clamp<std::size_t>(
                              static_cast<std::size_t>(std::lround(f.pulseEdge * static_cast<double>(pulse))), 1, pulse)
                        : 0;
    const auto smear = [&](std::vector<double>& v, std::size_t length) {
        if (length <= 1)
            return;
        double window = 0;
        std::vector<double> out(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            window += v[i];
            if (i >= length)
                window -= v[i - length];
            out[i] = std::max(window, 0.0) / static_cast<double>(length);
        }
        v = std::move(out);
    };
    if (edge == 0 || edge >= pulse) {
        smear(impulse, pulse);
    } else {
        smear(impulse, pulse - edge);
        smear(impulse, edge + 1);
    }

    // What the receiver sees: that, plus Gaussian noise in power over a noise floor,
    // and the slow recovery from strong reflections; the display cuts at the scale's
    // top and at a bottom under the noise.
    std::mt19937 random(f.seed);
    std::normal_distribution<double> gauss(0.0, power(f.noiseLevel));
    std::mt19937 spikes(f.seed ^ 0x5bd1e995u);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const double floorPower = power(f.noiseLevel);
    const double bottom = f.bottomUnderNoise ? f.noiseLevel - *f.bottomUnderNoise : level(floorPower * 1e-3);
    const double decay = f.tailShare > 0 ? std::exp(-f.spacing / f.tailLength) : 0;
    const double topPower = power(f.top);
    double lingering = 0;
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double signal = impulse[i];
        const double past = static_cast<double>(i) * f.spacing - f.pulseMetres();
        if (f.recoveryExcess != 0 && past > 0)
            signal *= power(f.recoveryExcess * std::exp(-past / f.recoveryLength));
        if (f.tailShare > 0) {
            // Each sample that overloads the receiver leaves a share of the scale's top.
            lingering *= decay;
            if (signal >= topPower)
                lingering += f.tailShare * topPower / static_cast<double>(pulse);
            signal += lingering;
        }
        const double received = signal + floorPower + gauss(random);
        double dB = received > power(bottom) ? level(received) : bottom;
        if (f.spikeShare > 0 && signal < floorPower && chance(spikes) < f.spikeShare)
            dB = std::max(bottom, dB - f.spikeDepth);
        out[i] = std::round(std::min(dB, f.top) * 1000) / 1000;
    }
    return out;
}

analysis::TraceInput inputFor(const Fibre& fibre, analysis::Thresholds thresholds)
{
    analysis::TraceInput in;
    in.samples = synthesise(fibre);
    in.spacing = fibre.spacing;
    in.pulseWidth = fibre.pulseWidth;
    in.groupIndex = fibre.groupIndex;
    in.backscatter = fibre.backscatter;
    in.thresholds = thresholds;
    return in;
}

} // namespace model
