// The analysis' goals, measured over random traces from the fibre model (fixed
// seeds: the same traces every run). Prints the figures it measured.
#include "analysis/analysis.h"
#include "traceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct Truth {
    model::Feature feature;
    bool clear = false; // stands clearly above the threshold and the noise
};

struct Drawn {
    model::Fibre fibre;
    std::vector<Truth> truth;
};

// A link of 3 to 30 km with a few splices, gainers and connectors, a reflective or
// clean end, and noise that leaves the far end 10 to 25 dB over it.
Drawn draw(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    const auto pick = [&](auto... values) {
        const double v[] = {static_cast<double>(values)...};
        return v[std::uniform_int_distribution<std::size_t>(0, sizeof...(values) - 1)(random)];
    };
    Drawn d;
    model::Fibre& f = d.fibre;
    f.seed = seed;
    f.pulseWidth = pick(30, 100, 300, 1000);
    f.spacing = pick(0.5, 1, 2, 4);
    if (f.pulseWidth >= 1000)
        f.spacing = std::max(f.spacing, 2.0);
    f.attenuation = uniform(0.18, 0.4);
    f.end = uniform(3000, 30000);
    f.range = f.end * uniform(1.2, 1.6);
    const double pulse = f.pulseMetres();
    const int count = static_cast<int>(uniform(1, 7));
    double at = 6 * pulse + 200;
    double lost = 0;
    for (int i = 0; i < count; ++i) {
        at += uniform(4 * pulse + 50, 2 * f.end / count);
        if (at > f.end - 6 * pulse - 200)
            break;
        Truth t;
        t.feature.position = at;
        const double kind = uniform(0, 1);
        if (kind < 0.45) {
            t.feature.loss = uniform(0.1, 0.8);
        } else if (kind < 0.6) {
            t.feature.loss = -uniform(0.1, 0.3);
        } else {
            t.feature.loss = uniform(0.1, 0.6);
            t.feature.reflectance = uniform(-60, -35);
        }
        lost += t.feature.loss;
        d.truth.push_back(t);
    }
    if (uniform(0, 1) < 0.5)
        f.endReflectance = uniform(-45, -20);
    for (Truth& t : d.truth)
        f.features.push_back(t.feature);
    const double farLevel = f.startLevel - f.attenuation * f.end / 1000 - lost;
    f.noiseLevel = farLevel - uniform(10, 25);
    // Clear events: above the splice threshold with room to spare, where the noise is
    // at least 10 dB under the trace (every drawn event is, by construction).
    for (Truth& t : d.truth)
        t.clear = std::abs(t.feature.loss) >= 0.1 || t.feature.reflectance.has_value();
    return d;
}

} // namespace

TEST(Goals, RandomModelledTraces)
{
    constexpr std::uint32_t kTraces = 60;
    int clear = 0, clearFound = 0, found = 0, falseFound = 0;
    int losses = 0, lossesClose = 0, reflectances = 0, reflectancesClose = 0;
    int endsClose = 0;
    double worstEnd = 0;
    for (std::uint32_t seed = 1; seed <= kTraces; ++seed) {
        const Drawn d = draw(seed);
        const model::Fibre& f = d.fibre;
        const analysis::Analysis a = analysis::analyseTrace(model::inputFor(f));
        const double tolerance = std::max(3 * f.spacing, f.pulseMetres());

        for (const Truth& t : d.truth) {
            const analysis::Event* match = nullptr;
            for (const analysis::Event& e : a.events)
                if (e.kind != analysis::EventKind::Launch && e.kind != analysis::EventKind::End &&
                    std::abs(e.position - t.feature.position) <= tolerance)
                    match = &e;
            if (t.clear) {
                ++clear;
                clearFound += match != nullptr;
                if (!match)
                    std::printf("seed %u: missed %.1f m, loss %.3f%s\n", seed, t.feature.position, t.feature.loss,
                                t.feature.reflectance ? " reflective" : "");
            }
            if (!match)
                continue;
            ++losses;
            if (match->loss && std::abs(*match->loss - t.feature.loss) <= 0.05)
                ++lossesClose;
            else
                std::printf("seed %u: loss at %.1f m is %.3f, the model's %.3f\n", seed, t.feature.position,
                            match->loss.value_or(NAN), t.feature.loss);
            if (t.feature.reflectance && !match->saturated) {
                ++reflectances;
                if (match->reflectance && std::abs(*match->reflectance - *t.feature.reflectance) <= 2)
                    ++reflectancesClose;
            }
        }
        for (const analysis::Event& e : a.events) {
            if (e.kind == analysis::EventKind::Launch || e.kind == analysis::EventKind::End)
                continue;
            ++found;
            const bool real = std::any_of(d.truth.begin(), d.truth.end(), [&](const Truth& t) {
                return std::abs(e.position - t.feature.position) <= tolerance;
            });
            if (!real) {
                ++falseFound;
                std::printf("seed %u: found %s at %.1f m (loss %.3f) that is not there\n", seed,
                            std::string(analysis::kindName(e.kind)).c_str(), e.position, e.loss.value_or(NAN));
            }
        }
        const double endError = a.fiberLength ? std::abs(*a.fiberLength - f.end) : INFINITY;
        worstEnd = std::max(worstEnd, endError / std::max(3 * f.spacing, f.pulseMetres() / 2));
        if (endError <= std::max(3 * f.spacing, f.pulseMetres() / 2))
            ++endsClose;
        else
            std::printf("seed %u: end at %.1f m, the model's %.1f m\n", seed, a.fiberLength.value_or(NAN), f.end);
    }
    std::printf(
        "Over %u traces: clear events found %d of %d (%.1f %%); found events not there %d of %d (%.1f %%); "
        "ends within tolerance %u of %u (worst %.2f of the tolerance); losses within 0.05 dB %d of %d (%.1f %%); "
        "unsaturated reflectances within 2 dB %d of %d (%.1f %%)\n",
        kTraces, clearFound, clear, 100.0 * clearFound / clear, falseFound, found,
        found ? 100.0 * falseFound / found : 0.0, endsClose, kTraces, worstEnd, lossesClose, losses,
        100.0 * lossesClose / losses, reflectancesClose, reflectances, 100.0 * reflectancesClose / reflectances);
    EXPECT_GE(clearFound * 100, clear * 97);
    EXPECT_LE(falseFound * 100, found * 3);
    EXPECT_EQ(endsClose, static_cast<int>(kTraces));
    EXPECT_GE(lossesClose * 10, losses * 9);
    EXPECT_GE(reflectancesClose * 10, reflectances * 9);
}

namespace {

// The drawn link's end is found where the model puts it, with nothing after it.
void expectEnd(std::uint32_t seed)
{
    SCOPED_TRACE(seed);
    const Drawn d = draw(seed);
    const model::Fibre& f = d.fibre;
    const analysis::Analysis a = analysis::analyseTrace(model::inputFor(f));
    ASSERT_FALSE(a.events.empty());
    EXPECT_EQ(a.events.back().kind, analysis::EventKind::End);
    ASSERT_TRUE(a.fiberLength);
    EXPECT_NEAR(*a.fiberLength, f.end, std::max(3 * f.spacing, f.pulseMetres() / 2));
    EXPECT_EQ(a.events.size(), d.truth.size() + 2); // nothing in the noise after it
}

} // namespace

// Drawn links that once lost their end, in noise with deep spikes: a stretch of it
// just after the fall passed the noise's ceiling (a 30 ns pulse on 4 m samples, a
// 1 µs one on 2 m), or three did together and the noise seemed to begin far
// behind the end (30 ns, 1 µs).
TEST(Goals, EndAtTheNoise)
{
    for (const std::uint32_t seed : {267u, 628u, 703u, 826u})
        expectEnd(seed);
}

// Drawn links whose end was put a few samples early: a wiggle of the noise just
// before the fall barely cleared the noise, and the end was placed at its rise.
TEST(Goals, EndWhereTheFallBegins)
{
    for (const std::uint32_t seed : {110u, 430u, 701u, 747u})
        expectEnd(seed);
}
