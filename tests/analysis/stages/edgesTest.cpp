// Where an event begins and where its dead zone ends, on exact drawn traces.
#include "analysis/stages/edges.h"

#include "stageInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace analysis::stages;

namespace {

constexpr double kFibre = 0.0003; // dB per 1 m sample
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Past a sharp step at sample 200 the trace settles where the means it is judged on
// (eight samples each side) no longer straddle it; on a fall steeper than any fibre,
// never, unless the fibre's slope given is that steep.
TEST(EdgesStage, Settles)
{
    const struct {
        const char* name;
        double fall;  // dB per sample
        double slope; // the fibre's, per sample; NaN: any fibre's
        std::size_t want;
    } cases[] = {
        {"past a step, at the fibre's slope", kFibre, -kFibre, 200},
        {"past a step, any fibre's slope", kFibre, kAny, 200},
        {"a fall steeper than fibre: at the limit", 0.05, kAny, 400},
        {"the same fall given as the fibre's", 0.05, -0.05, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace t = stagetest::traceOf(stagetest::line(1000, -10, c.fall, {{200, 0.5}}));
        const Sums sums(t.y);
        EXPECT_EQ(settle(t, sums, Noise{}, 190, c.slope, 400), c.want);
    }
}

TEST(EdgesStage, PlateauEnd)
{
    const Trace t = stagetest::traceOf({-10, -1, 0, -0.005, 0.004, -0.5, -0.5, -8});
    EXPECT_EQ(plateauEnd(t, 2), 4u); // a cut top, flat to 0.01 dB
    EXPECT_EQ(plateauEnd(t, 5), 6u);
    EXPECT_EQ(plateauEnd(t, 7), 7u); // the last sample
}

// A step smeared linearly over a pulse (10 samples) from sample 200, and a peak rising
// over 5 samples from 300: each begins where the trace leaves the fibre's line, found
// back from the middle of the step or from the peak.
TEST(EdgesStage, LeadingEdge)
{
    const struct {
        const char* name;
        double depth; // dB the step falls (negative: rises); 0 for the peak
        std::size_t from;
        std::size_t want;
    } cases[] = {
        {"a fall of 1 dB", 1, 205, 200},
        {"a fall of 0.1 dB", 0.1, 205, 200},
        {"a rise of 0.3 dB", -0.3, 205, 200},
        {"a peak of 2 dB", 0, 305, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y = stagetest::line(1000, -10, kFibre);
        for (std::size_t i = 200; i < y.size(); ++i)
            y[i] -= c.depth * std::min(1.0, static_cast<double>(i - 200) / 10);
        if (c.depth == 0)
            for (std::size_t i = 300; i < 315; ++i)
                y[i] += 2 * (i <= 305 ? static_cast<double>(i - 300) / 5 : static_cast<double>(315 - i) / 10);
        const Trace t = stagetest::traceOf(y);
        const Sums sums(t.y);
        const std::size_t start = c.depth == 0 ? 300 : 200;
        const Sums::Fit line = sums.fit(start - 100, start - 5);
        const double sign = c.depth > 0 ? -1 : 1;
        const std::size_t k = leadingEdge(t, line, start - 100, c.from, c.from, sign, t.pulse, 4 * t.pulse,
                                          c.depth == 0 ? 0 : startPace(c.depth), c.depth == 0 ? 2 : 0);
        EXPECT_NEAR(static_cast<double>(k), static_cast<double>(c.want), 1);
    }
}
