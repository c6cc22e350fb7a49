// Preparing the samples: the pulse and the detectors' windows in samples, and the
// parameters a trace leaves out or stores as nonsense.
#include "analysis/stages/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using analysis::stages::prepare;
using analysis::stages::Trace;

namespace {

struct Case {
    const char* name;
    std::size_t samples;
    double spacing;    // metres
    double origin;     // metres
    double pulseWidth; // ns
    double groupIndex;
    double backscatter; // dB
    analysis::Thresholds thresholds;
    // Expected:
    std::size_t pulse;  // samples
    std::size_t window; // samples
    std::size_t zero;   // the sample at the instrument's zero
    double usedBackscatter;
    analysis::Thresholds used;
};

const analysis::Thresholds kDefaults{};

} // namespace

TEST(PrepareStage, PulseWindowsAndDefaults)
{
    // 100 ns in fibre of index 1.468 is 10.21 m one way; 1 µs is 102.1 m.
    const Case cases[] = {
        {"100 ns on 1 m samples", 10000, 1, 0, 100, 1.468, -80, kDefaults, 10, 20, 0, -80, kDefaults},
        {"1 us on 2 m samples", 10000, 2, 0, 1000, 1.468, -80, kDefaults, 51, 102, 0, -80, kDefaults},
        {"short pulse: the window's least", 10000, 1, 0, 10, 1.468, -80, kDefaults, 1, 16, 0, -80, kDefaults},
        {"pulse over a quarter of the trace", 100, 1, 0, 1000, 1.468, -80, kDefaults, 25, 50, 0, -80, kDefaults},
        {"no pulse width", 10000, 1, 0, 0, 1.468, -80, kDefaults, 1, 16, 0, -80, kDefaults},
        {"no spacing: no pulse either", 10000, 0, 0, 100, 1.468, -80, kDefaults, 1, 16, 0, -80, kDefaults},
        {"nonsense index and backscatter", 10000, 1, 0, 100, 0, -6473.6, kDefaults, 10, 20, 0, -80, kDefaults},
        {"a lead of 50 m before the zero", 10000, 1, -50, 100, 1.468, -81, kDefaults, 10, 20, 50, -81, kDefaults},
        {"thresholds out of range", 10000, 1, 0, 100, 1.468, -80, {0, 5, 100}, 10, 20, 0, -80, kDefaults},
        {"thresholds kept", 10000, 1, 0, 100, 1.468, -80, {0.02, -70, 2}, 10, 20, 0, -80, {0.02, -70, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysis::TraceInput in;
        in.samples.assign(c.samples, -10);
        in.spacing = c.spacing;
        in.origin = c.origin;
        in.pulseWidth = c.pulseWidth;
        in.groupIndex = c.groupIndex;
        in.backscatter = c.backscatter;
        in.thresholds = c.thresholds;
        const Trace t = prepare(in);
        EXPECT_EQ(t.n, c.samples);
        EXPECT_EQ(t.pulse, c.pulse);
        EXPECT_EQ(t.window, c.window);
        EXPECT_EQ(t.longWindow, 4 * c.window);
        EXPECT_EQ(t.zero, c.zero);
        EXPECT_EQ(t.backscatter, c.usedBackscatter);
        EXPECT_EQ(t.thresholds.spliceLoss, c.used.spliceLoss);
        EXPECT_EQ(t.thresholds.reflectance, c.used.reflectance);
        EXPECT_EQ(t.thresholds.endOfFiber, c.used.endOfFiber);
    }
}

// Samples that are no numbers count as the lowest one there is (the bottom of the
// trace), or 0 when none is a number; the top is the highest sample.
TEST(PrepareStage, SamplesThatAreNoNumbers)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<double> samples;
        std::vector<double> prepared;
        double top;
    } cases[] = {
        {"all numbers", {-5, -6, -7, -4.5, -8}, {-5, -6, -7, -4.5, -8}, -4.5},
        {"some not", {-5, kNaN, -7, kInf, -kInf}, {-5, -7, -7, -7, -7}, -5},
        {"none", {kNaN, kInf}, {0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analysis::TraceInput in;
        in.samples = c.samples;
        const Trace t = prepare(in);
        EXPECT_EQ(t.y, c.prepared);
        EXPECT_EQ(t.top, c.top);
    }
}
