// The launch: where the fibre begins (past a blank lead-in, at the instrument's zero)
// and where the front-end reflection has settled onto the fibre.
#include "analysis/stages/launch.h"

#include "stageInput.h"
#include "traceModel.h"

#include <gtest/gtest.h>

using namespace analysis::stages;

// Some instruments fill the samples before the launch with one level.
TEST(LaunchStage, BlankLeadIn)
{
    const struct {
        const char* name;
        std::size_t run;  // samples at the lead-in's level
        double after;     // dB: the level past it, the lead-in's being -30
        std::size_t want; // where the fibre begins
    } cases[] = {
        {"a run of 20, then the fibre", 20, -10, 20},   {"a run of 16 at the least", 16, -10, 16},
        {"a run of 10 is the trace's own", 10, -10, 0}, {"the trace falls past the run", 20, -40, 0},
        {"a run of over half the trace", 600, -10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y = stagetest::line(1000, c.after, 0.001);
        std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(c.run), -30);
        EXPECT_EQ(leadIn(stagetest::traceOf(y)), c.want);
    }
}

// The launch ends where the trace runs at the fibre's own slope: past the front-end
// reflection's pulse, and past a receiver's slow recovery from it that bends the
// trace down onto the fibre's line (here 2 dB over it where the pulse has left the
// front end, falling by e every 50 m: under 0.02 dB 230 m on).
TEST(LaunchStage, EndsWhereTheTraceSettles)
{
    const struct {
        const char* name;
        double pulseWidth;     // ns
        double spacing;        // metres
        double recoveryExcess; // dB
        double from;           // metres: the launch ends in [from, to]
        double to;
    } cases[] = {
        {"100 ns", 100, 1, 0, 10.2, 40},
        {"1 us", 1000, 5, 0, 102, 300},
        {"1 us, slow recovery", 1000, 5, 2, 102 + 230, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Fibre f;
        f.pulseWidth = c.pulseWidth;
        f.spacing = c.spacing;
        f.range = 12000;
        f.noiseLevel = -45;
        f.recoveryExcess = c.recoveryExcess;
        const Trace t = prepare(model::inputFor(f));
        const Sums sums(t.y);
        const Noise noise = measureNoise(t, sums, 7000 / static_cast<std::size_t>(c.spacing));
        const Launch launch = findLaunch(t, sums, noise, findFloor(t, sums));
        EXPECT_EQ(launch.start, 0u);
        EXPECT_GE(t.metres(launch.end), c.from);
        EXPECT_LE(t.metres(launch.end), c.to);
    }
}

// A trace that begins 50 samples before the instrument's zero: the launch moves to
// the zero, the events before it go, and the connector at the zero (within a pulse of
// it) is the launch's, its dead zone the launch's.
TEST(LaunchStage, StartsAtTheZero)
{
    analysis::TraceInput in;
    in.samples = stagetest::line(1000, -10, 0.001);
    in.spacing = 1;
    in.origin = -50;
    in.pulseWidth = 100; // 10 samples
    const Trace t = prepare(in);
    ASSERT_EQ(t.zero, 50u);
    Detection d;
    d.launchStart = 0;
    d.launchEnd = 12;
    d.events = {{analysis::EventKind::NonReflective, 20, 33, 20, false, false},
                {analysis::EventKind::Reflective, 45, 70, 48, true, false},
                {analysis::EventKind::NonReflective, 300, 313, 300, false, false},
                {analysis::EventKind::End, 800, 813, 800, false, false}};
    startAtZero(t, d);
    EXPECT_EQ(d.launchStart, 50u);
    EXPECT_EQ(d.launchEnd, 70u);
    ASSERT_EQ(d.events.size(), 2u);
    EXPECT_EQ(d.events[0].index, 300u);
    EXPECT_EQ(d.events[1].kind, analysis::EventKind::End);

    // A trace that ends before its zero keeps what it found.
    Detection early = d;
    early.launchStart = 0;
    early.events = {{analysis::EventKind::End, 40, 53, 40, false, false}};
    early.ended = true;
    startAtZero(t, early);
    EXPECT_EQ(early.launchStart, 0u);
    EXPECT_EQ(early.events.size(), 1u);
}
