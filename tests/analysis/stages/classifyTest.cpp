// Classification: the found events measured over the fibre between them decide
// which stay events, and of what kind.
#include "analysis/stages/classify.h"

#include "stageInput.h"
#include "traceModel.h"

#include <gtest/gtest.h>

using analysis::EventKind;
using namespace analysis::stages;

// An exact trace (1 m samples, 100 ns: 10 samples a pulse) with what detection could
// have found on it: a splice, a step under the splice threshold, a rise found as a
// loss, a peak too faint for the reflectance threshold and a bright one.
TEST(ClassifyStage, KeepsWhatPassesTheThresholds)
{
    model::Fibre f; // the peaks' heights for its pulse and backscatter
    std::vector<double> y =
        stagetest::line(2000, -10, 0.00035, {{300, 0.3}, {600, 0.02}, {900, -0.2}, {1210, 0.1}, {1510, 0.2}});
    for (std::size_t i = 1200; i < 1210; ++i)
        y[i] += model::peakHeight(f, -70);
    for (std::size_t i = 1500; i < 1510; ++i)
        y[i] += model::peakHeight(f, -40);
    const Trace t = stagetest::traceOf(y);
    const Sums sums(t.y);
    const std::vector<Found> found = classify(t, sums,
                                              {{EventKind::Launch, 0, 20, 0, false, false},
                                               {EventKind::NonReflective, 300, 313, 300, false, false},
                                               {EventKind::NonReflective, 600, 613, 600, false, false},
                                               {EventKind::NonReflective, 900, 913, 900, false, false},
                                               {EventKind::Reflective, 1200, 1223, 1205, true, false},
                                               {EventKind::Reflective, 1500, 1523, 1505, true, false}});
    const struct {
        EventKind kind;
        std::size_t index;
    } want[] = {{EventKind::Launch, 0},
                {EventKind::NonReflective, 300},
                {EventKind::Gainer, 900},
                {EventKind::NonReflective, 1200},
                {EventKind::Reflective, 1500}};
    ASSERT_EQ(found.size(), std::size(want));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].kind, want[i].kind);
        EXPECT_EQ(found[i].index, want[i].index);
    }
}
