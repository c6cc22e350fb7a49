// The floor and the end: where a modelled trace sinks into the noise, and which
// events end the fibre.
#include "analysis/stages/floor.h"

#include "stageInput.h"
#include "traceModel.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace analysis::stages;

namespace {

model::Fibre fibre(double end, double range, double spacing, double pulseWidth, double noiseOverFar)
{
    model::Fibre f;
    f.end = end;
    f.range = range;
    f.spacing = spacing;
    f.pulseWidth = pulseWidth;
    f.noiseLevel = f.startLevel - f.attenuation * end / 1000 - noiseOverFar;
    return f;
}

} // namespace

// The floor begins where the trace has fallen into the noise: one pulse past the
// fibre's end, to within a stretch the floor is judged on (32 samples, or a pulse).
TEST(FloorStage, BeginsWhereTheFibreEnds)
{
    const struct {
        const char* name;
        model::Fibre fibre;
        std::optional<double> endReflectance;
    } cases[] = {
        {"100 ns on 1 m, 27 dB over the noise", fibre(8000, 10000, 1, 100, 27), {}},
        {"1 us on 2 m, 30 km", fibre(20000, 30000, 2, 1000, 20), {}},
        {"30 ns on 0.5 m", fibre(3000, 4000, 0.5, 30, 25), {}},
        {"the end 8 dB over the noise", fibre(8000, 10000, 1, 100, 8), {}},
        {"a reflective end", fibre(8000, 10000, 1, 100, 20), -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Fibre f = c.fibre;
        f.endReflectance = c.endReflectance;
        const Trace t = prepare(model::inputFor(f));
        const Sums sums(t.y);
        const Floor floor = findFloor(t, sums);
        const double fallen = f.end / f.spacing + static_cast<double>(t.pulse);
        const double piece = static_cast<double>(std::max<std::size_t>(t.pulse, 32));
        EXPECT_NEAR(static_cast<double>(floor.from), fallen, piece + static_cast<double>(t.pulse));
        EXPECT_LT(floor.level, floor.ceiling);
        EXPECT_LT(floor.ceiling, f.noiseLevel + 5); // the display level of noise around zero power
    }
}

TEST(FloorStage, NoFloorOnATraceTooShort)
{
    const Trace t = stagetest::traceOf(stagetest::line(15, -10, 0.5));
    const Sums sums(t.y);
    EXPECT_EQ(findFloor(t, sums).from, t.n);
}

// The fibre ends at an event past which the trace is in the noise (by the default
// threshold at least, where the trace's own asks for more than its fibre stands over
// the noise), or whose loss passes the end threshold; not at one the fibre goes on
// after with less loss.
TEST(FloorStage, EndsTheFibre)
{
    model::Fibre f = fibre(8000, 10000, 1, 100, 27);
    f.features = {{4000, 0.5, {}}};
    const struct {
        const char* name;
        double at;         // metres: the event
        double endOfFiber; // dB
        bool ends;
    } cases[] = {
        {"at the fibre's end", 8000, 3, true},
        {"at a splice", 4000, 3, false},
        {"at the end, a threshold deeper than the fibre stands over the noise", 8000, 40, true},
        {"at a splice, a threshold its loss passes", 4000, 0.3, true},
        {"at a splice, a threshold over its loss", 4000, 0.7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace t = prepare(model::inputFor(f, {0.05, -65, c.endOfFiber}));
        const Sums sums(t.y);
        const Floor floor = findFloor(t, sums);
        const auto at = static_cast<std::size_t>(c.at);
        const double levelBefore = sums.mean(at - 20, at);
        const double slope = sums.fit(at - 1000, at - 20).slope;
        EXPECT_EQ(endsFiber(t, sums, floor, at - 10, levelBefore, slope, at + t.pulse + 3), c.ends);
    }
}
