// The end once events are measured, and where no event ended the fibre: modelled
// traces with known ends.
#include "analysis/stages/end.h"

#include "analysis/stages/classify.h"
#include "analysis/stages/detect.h"
#include "stageInput.h"
#include "traceModel.h"

#include <gtest/gtest.h>

using analysis::EventKind;
using namespace analysis::stages;

namespace {

model::Fibre fibre(double end, double noiseOverFar)
{
    model::Fibre f;
    f.end = end;
    f.range = end * 1.3;
    f.noiseLevel = f.startLevel - f.attenuation * end / 1000 - noiseOverFar;
    return f;
}

} // namespace

// A measured event that loses the end threshold ends the fibre (a connector too),
// and those after it go. One under the threshold stays a splice.
TEST(EndStage, AnEventLosingTheEndThresholdIsTheEnd)
{
    model::Fibre f = fibre(8000, 25);
    f.features = {{3000, 0.4, {}}, {5000, 4, {}}, {6500, 0.3, {}}};
    model::Fibre reflective = f;
    reflective.features[1].reflectance = -35;
    const struct {
        const char* name;
        const model::Fibre* fibre;
        double endOfFiber;
        std::vector<Found> found; // after the launch
        std::size_t events;       // left, with the launch
        std::size_t endAt;        // sample of the end; 0: none
    } cases[] = {
        {"the 4 dB step at 5 km",
         &f,
         3,
         {{EventKind::NonReflective, 3000, 3015, 3000, false, false},
          {EventKind::NonReflective, 5000, 5015, 5000, false, false},
          {EventKind::NonReflective, 6500, 6515, 6500, false, false}},
         3,
         5000},
        {"a connector losing 4 dB",
         &reflective,
         3,
         {{EventKind::NonReflective, 3000, 3015, 3000, false, false},
          {EventKind::Reflective, 5000, 5015, 5005, true, false},
          {EventKind::NonReflective, 6500, 6515, 6500, false, false}},
         3,
         5000},
        {"a threshold over its loss",
         &f,
         5,
         {{EventKind::NonReflective, 3000, 3015, 3000, false, false},
          {EventKind::NonReflective, 5000, 5015, 5000, false, false},
          {EventKind::NonReflective, 6500, 6515, 6500, false, false}},
         4,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace t = prepare(model::inputFor(*c.fibre, {0.05, -65, c.endOfFiber}));
        const Sums sums(t.y);
        std::vector<Found> found{{EventKind::Launch, 0, 20, 0, false, false}};
        found.insert(found.end(), c.found.begin(), c.found.end());
        const std::vector<analysis::Event> events = eventsOf(t, found);
        const Layout layout = layoutOf(t, events);
        std::vector<analysis::Event> measured = events;
        measureEvents(t, sums, found, layout, measured);
        EXPECT_EQ(endAtDeepLoss(t, sums, layout, measured, found), c.endAt != 0);
        ASSERT_EQ(found.size(), c.events);
        if (c.endAt != 0) {
            EXPECT_EQ(found.back().kind, EventKind::End);
            EXPECT_EQ(found.back().index, c.endAt);
        }
    }
}

// Where the trace falls into the noise for good, the fibre ends at the fall's start
// (to within half a pulse): short and long pulses, fine and coarse samples. A trace
// that never reaches the noise gives none.
TEST(EndStage, TheFallIntoTheNoise)
{
    const struct {
        const char* name;
        double end;        // metres
        double pulseWidth; // ns
        double spacing;    // metres
        double overNoise;  // dB, the fibre's far end over the noise
        bool reaches;      // the trace reaches the noise
    } cases[] = {
        {"100 ns, 1 m", 8000, 100, 1, 20, true},
        {"10 us, 4 m", 60000, 10000, 4, 9, true},
        {"1 us on 40 m samples", 30000, 1000, 40, 15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Fibre f = fibre(c.end, c.overNoise);
        f.pulseWidth = c.pulseWidth;
        f.spacing = c.spacing;
        const Trace t = prepare(model::inputFor(f));
        const Sums sums(t.y);
        const std::optional<Found> end = fallIntoNoise(t, sums, findFloor(t, sums));
        ASSERT_EQ(end.has_value(), c.reaches);
        if (!end)
            continue;
        EXPECT_EQ(end->kind, EventKind::End);
        EXPECT_NEAR(t.metres(end->index), c.end, std::max(3 * c.spacing, f.pulseMetres() / 2));
    }
    // A trace that ends inside the fibre.
    model::Fibre f = fibre(8000, 20);
    f.range = 6000;
    const Trace t = prepare(model::inputFor(f));
    const Sums sums(t.y);
    EXPECT_FALSE(fallIntoNoise(t, sums, findFloor(t, sums)));
}
