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

// Uniform and discrete draws from one generator.
struct Dice {
    std::mt19937 random;
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }
    template <typename... T>
    double pick(T... values)
    {
        const double v[] = {static_cast<double>(values)...};
        return v[std::uniform_int_distribution<std::size_t>(0, sizeof...(values) - 1)(random)];
    }
};

// Splices, gainers and connectors along the fibre, a reflective or clean end, and
// noise that leaves the far end 10 to 25 dB over it (`margin`: the least of that).
void drawEvents(Dice& dice, Drawn& d, double margin = 10)
{
    const auto uniform = [&](double a, double b) { return dice.uniform(a, b); };
    model::Fibre& f = d.fibre;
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
    f.noiseLevel = farLevel - uniform(margin, std::max(margin, 25.0));
    // Clear events: above the splice threshold with room to spare, where the noise is
    // at least 10 dB under the trace (every drawn event is, by construction).
    for (Truth& t : d.truth)
        t.clear = std::abs(t.feature.loss) >= 0.1 || t.feature.reflectance.has_value();
}

// A fibre of `shortest` to 30 km, its pulse, sampling and attenuation; no events yet.
Drawn fibreOf(Dice& dice, std::uint32_t seed, double shortest)
{
    Drawn d;
    model::Fibre& f = d.fibre;
    f.seed = seed;
    f.pulseWidth = dice.pick(30, 100, 300, 1000);
    f.spacing = dice.pick(0.5, 1, 2, 4);
    if (f.pulseWidth >= 1000)
        f.spacing = std::max(f.spacing, 2.0);
    f.attenuation = dice.uniform(0.18, 0.4);
    f.end = dice.uniform(shortest, 30000);
    f.range = f.end * dice.uniform(1.2, 1.6);
    return d;
}

// A link of 3 to 30 km.
Drawn draw(std::uint32_t seed)
{
    Dice dice{std::mt19937(seed)};
    Drawn d = fibreOf(dice, seed, 3000);
    drawEvents(dice, d);
    return d;
}

// The shapes real instruments' traces show that the plain links lack, one per draw.
enum class Shape {
    SaturatedEnd, // a strong end reflection cut flat at the top, the receiver recovering over 10 m to 2 km
    SpikyFloor,   // noise clipped at the bottom of the scale, with spikes down
    LaunchCord,   // a fibre of about 60 m, ending in a strong peak
    LongHaul,     // 60 to 110 km with microsecond pulses
    Coarse,       // 1,000 samples over 20 to 45 km
    SoftPulse,    // a pulse that rises and falls over a fraction of its length
    Ghost,        // a strong reflection seen once more at twice its distance
};
constexpr int kShapes = 7;

const char* shapeName(Shape s)
{
    constexpr const char* names[kShapes] = {"saturated end", "spiky floor", "launch cord", "long haul",
                                            "coarse",        "soft pulse",  "ghost"};
    return names[static_cast<int>(s)];
}

// A receiver that recovers slowly from strong reflections, cut at the top of its scale
// a few dB over the fibre's start.
void slowReceiver(Dice& dice, model::Fibre& f)
{
    f.top = f.startLevel + dice.uniform(3, 12);
    f.tailShare = std::pow(10.0, dice.uniform(-4, -1));
    // Recovered within five tail lengths: 10 m to 2 km.
    f.tailLength = std::pow(10.0, dice.uniform(std::log10(2.0), std::log10(400.0)));
}

Drawn drawShaped(std::uint32_t seed, Shape shape)
{
    Dice dice{std::mt19937(seed * 7919u + static_cast<std::uint32_t>(shape))};
    Drawn d = fibreOf(dice, seed, 1000);
    model::Fibre& f = d.fibre;
    switch (shape) {
    case Shape::SaturatedEnd:
        drawEvents(dice, d);
        f.endReflectance = dice.uniform(-25, -14);
        slowReceiver(dice, f);
        break;
    case Shape::SpikyFloor:
        drawEvents(dice, d);
        f.bottomUnderNoise = dice.uniform(0.3, 3);
        f.spikeShare = dice.uniform(0.01, 0.2);
        f.spikeDepth = dice.uniform(5, 25);
        if (dice.uniform(0, 1) < 0.5)
            slowReceiver(dice, f);
        break;
    case Shape::LaunchCord:
        f.pulseWidth = dice.pick(3, 5, 10, 20);
        f.spacing = dice.pick(0.05, 0.1, 0.25, 0.5);
        f.end = dice.uniform(40, 150);
        f.range = f.end * dice.uniform(2, 8);
        f.startLevel = dice.uniform(-25, -15);
        f.endReflectance = dice.uniform(-50, -14);
        f.noiseLevel = f.startLevel - dice.uniform(10, 25);
        if (dice.uniform(0, 1) < 0.5)
            slowReceiver(dice, f);
        break;
    case Shape::LongHaul:
        f.pulseWidth = dice.pick(3000, 10000, 20000);
        f.spacing = dice.pick(2, 4, 8);
        f.attenuation = dice.uniform(0.17, 0.22);
        f.end = dice.uniform(60000, 110000);
        f.range = f.end * dice.uniform(1.1, 1.4);
        drawEvents(dice, d, 8);
        break;
    case Shape::Coarse:
        f.pulseWidth = dice.pick(500, 1000, 2000);
        f.end = dice.uniform(15000, 40000);
        f.range = f.end * dice.uniform(1.1, 1.4);
        f.spacing = f.range / 1000;
        drawEvents(dice, d);
        break;
    case Shape::SoftPulse:
        f.pulseEdge = dice.uniform(0.1, 0.45);
        drawEvents(dice, d);
        break;
    case Shape::Ghost: {
        drawEvents(dice, d);
        // The launch's own connector and a strong reflection send the light back and
        // forth once more: it shows at twice the reflection's distance, where nothing is.
        double strongest = f.end;
        if (!d.truth.empty() && dice.uniform(0, 1) < 0.5) {
            Truth& t = d.truth[static_cast<std::size_t>(dice.uniform(0, static_cast<double>(d.truth.size())))];
            t.feature.reflectance = dice.uniform(-30, -20);
            t.clear = true;
            f.features.clear();
            for (const Truth& k : d.truth)
                f.features.push_back(k.feature);
            strongest = t.feature.position;
        } else {
            f.endReflectance = dice.uniform(-25, -14);
        }
        const double at = 2 * strongest;
        const double lost = f.attenuation * std::min(at, f.end) / 1000;
        const double level = at < f.end ? f.startLevel - lost : f.noiseLevel;
        if (at < f.range && (at > f.end || at < f.end - 6 * f.pulseMetres() - 100))
            f.ghosts.push_back({at, level + dice.uniform(0.5, 6)});
        break;
    }
    }
    return d;
}

} // namespace

namespace {

// The goals' figures over many drawn links.
struct Score {
    int links = 0, clear = 0, clearFound = 0, found = 0, falseFound = 0;
    int losses = 0, lossesClose = 0, reflectances = 0, reflectancesClose = 0;
    int endsClose = 0;
    double worstEnd = 0;
    bool quiet = false; // no line per miss

    void add(const Drawn& d, const char* label);
    void print(const char* title) const;
};

void Score::add(const Drawn& d, const char* label)
{
    const model::Fibre& f = d.fibre;
    const analysis::Analysis a = analysis::analyseTrace(model::inputFor(f));
    const double tolerance = std::max(3 * f.spacing, f.pulseMetres());
    const auto say = [&](const char* format, auto... values) {
        if (quiet)
            return;
        std::printf("%s seed %u: ", label, f.seed);
        std::printf(format, values...);
        std::printf("\n");
    };
    ++links;
    for (const Truth& t : d.truth) {
        const analysis::Event* match = nullptr;
        for (const analysis::Event& e : a.events)
            if (e.kind != analysis::EventKind::Launch && e.kind != analysis::EventKind::End && !e.ghost &&
                std::abs(e.position - t.feature.position) <= tolerance)
                match = &e;
        if (t.clear) {
            ++clear;
            clearFound += match != nullptr;
            if (!match)
                say("missed %.1f m, loss %.3f%s", t.feature.position, t.feature.loss,
                    t.feature.reflectance ? " reflective" : "");
        }
        if (!match)
            continue;
        ++losses;
        if (match->loss && std::abs(*match->loss - t.feature.loss) <= 0.05)
            ++lossesClose;
        else
            say("loss at %.1f m is %.3f, the model's %.3f", t.feature.position, match->loss.value_or(NAN),
                t.feature.loss);
        if (t.feature.reflectance && !match->saturated) {
            ++reflectances;
            if (match->reflectance && std::abs(*match->reflectance - *t.feature.reflectance) <= 2)
                ++reflectancesClose;
        }
    }
    for (const analysis::Event& e : a.events) {
        if (e.kind == analysis::EventKind::Launch || e.kind == analysis::EventKind::End || e.ghost)
            continue;
        ++found;
        const bool real = std::any_of(d.truth.begin(), d.truth.end(), [&](const Truth& t) {
            return std::abs(e.position - t.feature.position) <= tolerance;
        });
        if (!real) {
            ++falseFound;
            say("found %s at %.1f m (loss %.3f) that is not there", std::string(analysis::kindName(e.kind)).c_str(),
                e.position, e.loss.value_or(NAN));
        }
    }
    const double endTolerance = std::max(3 * f.spacing, f.pulseMetres() / 2);
    const double endError = a.fiberLength ? std::abs(*a.fiberLength - f.end) : INFINITY;
    worstEnd = std::max(worstEnd, endError / endTolerance);
    if (endError <= endTolerance)
        ++endsClose;
    else
        say("end at %.1f m, the model's %.1f m", a.fiberLength.value_or(NAN), f.end);
}

void Score::print(const char* title) const
{
    std::printf("%s, over %d links: clear events found %d of %d (%.1f %%); found events not there %d of %d "
                "(%.1f %%); ends within tolerance %d of %d (worst %.2f of the tolerance); losses within 0.05 dB "
                "%d of %d (%.1f %%); unsaturated reflectances within 2 dB %d of %d (%.1f %%)\n",
                title, links, clearFound, clear, clear ? 100.0 * clearFound / clear : 100.0, falseFound, found,
                found ? 100.0 * falseFound / found : 0.0, endsClose, links, worstEnd, lossesClose, losses,
                losses ? 100.0 * lossesClose / losses : 100.0, reflectancesClose, reflectances,
                reflectances ? 100.0 * reflectancesClose / reflectances : 100.0);
}

// More links than the test's own, for measuring the goals by hand:
// TRACELUME_GOAL_LINKS=6000 ctest -R Goals -V.
std::uint32_t linksOr(std::uint32_t fallback)
{
    const char* v = std::getenv("TRACELUME_GOAL_LINKS");
    return v ? static_cast<std::uint32_t>(std::max(1L, std::strtol(v, nullptr, 10))) : fallback;
}

} // namespace

TEST(Goals, RandomModelledTraces)
{
    const std::uint32_t links = linksOr(60);
    Score score;
    score.quiet = links > 200;
    for (std::uint32_t seed = 1; seed <= links; ++seed)
        score.add(draw(seed), "plain");
    score.print("Plain links");
    EXPECT_GE(score.clearFound * 100, score.clear * 97);
    EXPECT_LE(score.falseFound * 100, score.found * 3);
    EXPECT_GE(score.endsClose * 100, score.links * 99);
    EXPECT_GE(score.lossesClose * 100, score.losses * 95);
    EXPECT_GE(score.reflectancesClose * 10, score.reflectances * 9);
}

// The shapes of real instruments' traces, each drawn as often: the same goals over all
// of them, and an end found on most links of every shape.
TEST(Goals, RealShapes)
{
    const std::uint32_t links = linksOr(20);
    Score all;
    all.quiet = true; // each shape's own score tells the misses
    for (int k = 0; k < kShapes; ++k) {
        const auto shape = static_cast<Shape>(k);
        Score one;
        one.quiet = links > 200;
        for (std::uint32_t seed = 1; seed <= links; ++seed) {
            const Drawn d = drawShaped(seed, shape);
            one.add(d, shapeName(shape));
            all.add(d, shapeName(shape));
        }
        one.print(shapeName(shape));
        EXPECT_GE(one.endsClose * 10, one.links * 9) << shapeName(shape);
    }
    all.print("All shapes");
    EXPECT_GE(all.clearFound * 100, all.clear * 97);
    EXPECT_LE(all.falseFound * 100, all.found * 3);
    EXPECT_GE(all.endsClose * 100, all.links * 97);
    EXPECT_GE(all.lossesClose * 100, all.losses * 95);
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
