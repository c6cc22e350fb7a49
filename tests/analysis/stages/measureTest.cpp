// Measurement on exact drawn traces and the fibre model's peaks: losses between the
// fits on either side, reflectances from peak heights, sections between events.
#include "analysis/stages/measure.h"

#include "stageInput.h"
#include "traceModel.h"

#include <gtest/gtest.h>

#include <cmath>

using analysis::EventKind;
using analysis::LossMethod;
using namespace analysis::stages;

namespace {

constexpr double kFibre = 0.00035; // dB per 1 m sample: 0.35 dB/km

} // namespace

// A step at sample 500 on a straight fibre: least squares over both stretches give it
// exactly. A side too short for a fit is measured two-point, from the level at its
// edge carried along the other side's slope. So is a stretch steeper than any fibre
// (a reflection's tail, 3 dB falling by e every 20 samples, here over [10, 100)): its
// line carried to the event would make up a loss of dBs; its settled edge is within
// the tail's rest (0.04 dB) of the fibre.
TEST(MeasureStage, Loss)
{
    const struct {
        const char* name;
        double loss;       // dB
        Stretch before;    // samples
        std::size_t after; // samples the stretch after (from 520) holds
        double tail;       // dB over the fibre at sample 10, falling by e every 20 samples
        LossMethod method;
        double tolerance; // dB
    } cases[] = {
        {"0.5 dB", 0.5, {10, 495}, 480, 0, LossMethod::LeastSquares, 1e-9},
        {"a gain of 0.2 dB", -0.2, {10, 495}, 480, 0, LossMethod::LeastSquares, 1e-9},
        {"3 samples after it", 0.5, {10, 495}, 3, 0, LossMethod::TwoPoint, 1e-3},
        {"a reflection's tail before it", 0.5, {10, 100}, 480, 3, LossMethod::TwoPoint, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y = stagetest::line(1000, -10, kFibre, {{500, c.loss}});
        for (std::size_t i = 10; i < 500; ++i)
            y[i] += c.tail * std::exp(-static_cast<double>(i - 10) / 20);
        const Trace t = stagetest::traceOf(y);
        const Sums sums(t.y);
        const analysis::EventLoss r = measureLoss(t, sums, 500, c.before, {520, 520 + c.after});
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.before.has_value(), c.tail == 0);
        EXPECT_NEAR(r.loss, c.loss, c.tolerance);
    }
}

// The fibre model's peak for a reflectance gives that reflectance back.
TEST(MeasureStage, Reflectance)
{
    model::Fibre f; // 100 ns, backscatter -80 dB
    const Trace t = stagetest::traceOf({-10, -10}, f.pulseWidth);
    for (const double r : {-65.0, -45.0, -30.0, -14.7}) {
        SCOPED_TRACE(r);
        const std::optional<double> got = reflectanceOf(t, model::peakHeight(f, r));
        ASSERT_TRUE(got);
        EXPECT_NEAR(*got, r, 1e-9);
    }
    EXPECT_FALSE(reflectanceOf(t, 0));
    EXPECT_FALSE(reflectanceOf(stagetest::traceOf({-10, -10}, 0), 1)); // no pulse width
}

TEST(MeasureStage, SaturatedPeak)
{
    const struct {
        const char* name;
        std::vector<double> samples; // the peak at samples 2 to 4
        bool saturated;
    } cases[] = {
        {"cut flat: two at the top", {-20, -20, -3, -3.001, -10}, true},
        {"one at the top", {-20, -20, -3, -3.01, -10}, false},
        {"one at the scale's top", {-20, -20, 0, -1, -10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saturatedPeak(stagetest::traceOf(c.samples), 2, 5), c.saturated);
    }
}

// Sections between a launch, a 0.5 dB splice and the end on a straight fibre: each
// with the fibre's attenuation, losing it over its length; the total adds the splice.
TEST(MeasureStage, Sections)
{
    const Trace t = stagetest::traceOf(stagetest::line(3000, -10, kFibre, {{1000, 0.5}}));
    const Sums sums(t.y);
    const auto event = [](EventKind kind, std::size_t index, std::size_t end) {
        analysis::Event e;
        e.kind = kind;
        e.index = index;
        e.position = static_cast<double>(index); // 1 m samples from 0
        e.endIndex = end;
        return e;
    };
    std::vector<analysis::Event> events{event(EventKind::Launch, 0, 20), event(EventKind::NonReflective, 1000, 1015),
                                        event(EventKind::End, 2500, 2515)};
    events[1].loss = 0.5;
    const Sections s = measureSections(t, sums, events, layoutOf(t, events));
    ASSERT_EQ(s.sections.size(), 2u);
    for (const analysis::Section& sec : s.sections) {
        ASSERT_TRUE(sec.attenuation && sec.loss);
        EXPECT_NEAR(*sec.attenuation, 0.35, 1e-9);
        EXPECT_NEAR(*sec.loss, 0.35 * sec.length / 1000, 1e-9);
    }
    EXPECT_NEAR(s.totalLoss, 0.35 * 2.5 + 0.5, 1e-9);
}
