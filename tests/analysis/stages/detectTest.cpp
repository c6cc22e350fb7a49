// Detection on modelled traces: each event found where the model puts it, as a step
// or a peak, and the end of the fibre last.
#include "analysis/stages/detect.h"

#include "traceModel.h"

#include <gtest/gtest.h>

#include <cmath>

using analysis::EventKind;
using namespace analysis::stages;

namespace {

struct Want {
    EventKind kind;
    double position; // metres
    bool peaked;
};

} // namespace

TEST(DetectStage, ModelledTraces)
{
    const struct {
        const char* name;
        std::vector<model::Feature> features;
        std::optional<double> endReflectance;
        double noiseLevel; // dB
        std::vector<Want> want;
    } cases[] = {
        {"a splice",
         {{3000, 0.3, {}}},
         {},
         -40,
         {{EventKind::NonReflective, 3000, false}, {EventKind::End, 8000, false}}},
        {"a connector",
         {{2500, 0.4, -45}},
         {},
         -40,
         {{EventKind::Reflective, 2500, true}, {EventKind::End, 8000, false}}},
        // A peak the reflectance threshold leaves out is a step until measured.
        {"a faint connector",
         {{2500, 0.4, -70}},
         {},
         -50,
         {{EventKind::NonReflective, 2500, true}, {EventKind::End, 8000, false}}},
        // A raised level is a peak that does not come down: measured, it is a gainer.
        {"a gainer",
         {{4000, -0.2, {}}},
         {},
         -40,
         {{EventKind::NonReflective, 4000, true}, {EventKind::End, 8000, false}}},
        {"a reflective end", {}, -30, -40, {{EventKind::End, 8000, true}}},
        // Two pulses apart (a pulse is 10.2 m): a step just before a peak.
        {"a splice two pulses before a connector",
         {{3000, 0.3, {}}, {3020.4, 0.4, -50}},
         {},
         -30,
         {{EventKind::NonReflective, 3000, false},
          {EventKind::Reflective, 3020.4, true},
          {EventKind::End, 8000, false}}},
        {"nothing but the end", {}, {}, -40, {{EventKind::End, 8000, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Fibre f;
        f.features = c.features;
        f.endReflectance = c.endReflectance;
        f.noiseLevel = c.noiseLevel;
        const Trace t = prepare(model::inputFor(f));
        const Sums sums(t.y);
        const Detection d = detect(t, sums);
        EXPECT_EQ(d.launchStart, 0u);
        EXPECT_GT(d.launchEnd, t.pulse);
        EXPECT_TRUE(d.ended);
        ASSERT_EQ(d.events.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(i);
            const Found& got = d.events[i];
            EXPECT_EQ(got.kind, c.want[i].kind);
            EXPECT_NEAR(t.metres(got.index), c.want[i].position, f.pulseMetres() / 2);
            EXPECT_EQ(got.peaked, c.want[i].peaked);
            EXPECT_GT(got.end, got.index + t.pulse - 1); // a dead zone of a pulse at least
        }
    }
}
