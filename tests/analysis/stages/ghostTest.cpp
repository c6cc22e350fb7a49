// Ghosts: a reflection without loss at a multiple of a stronger reflection's
// distance is marked; anything else stays an event of the link.
#include "analysis/stages/ghost.h"

#include "stageInput.h"
#include "traceModel.h"

#include <gtest/gtest.h>

using analysis::Event;
using analysis::EventKind;
using namespace analysis::stages;

namespace {

Event reflective(double metres, double loss, double reflectance, bool saturated = false)
{
    Event e;
    e.kind = EventKind::Reflective;
    e.position = metres;
    e.loss = loss;
    e.reflectance = reflectance;
    e.saturated = saturated;
    return e;
}

} // namespace

// Measured events (1 m samples, 100 ns: a pulse of 10 samples) after a -25 dB
// connector at 3,000 m.
TEST(GhostStage, MarksReflectionsOfNothingAtMultiplesOfAStrongerOne)
{
    const Trace t = stagetest::traceOf(stagetest::line(12000, -10, 0.00035));
    const struct {
        const char* name;
        Event event;
        bool ghost;
    } cases[] = {
        {"twice the distance, no loss", reflective(6004, 0.01, -50), true},
        {"three times, within a pulse", reflective(8992, -0.02, -55), true},
        {"twice, but it loses light", reflective(6000, 0.3, -50), false},
        {"twice, but brighter than its source", reflective(6000, 0.0, -20), false},
        {"nowhere near a multiple", reflective(7300, 0.0, -50), false},
        {"four times: too faint to show", reflective(12000, 0.0, -60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event launch;
        launch.kind = EventKind::Launch;
        std::vector<Event> events{launch, reflective(3000, 0.4, -25), c.event};
        markGhosts(t, events);
        EXPECT_FALSE(events[1].ghost);
        EXPECT_EQ(events[2].ghost, c.ghost);
    }
    // A source cut at the top is stronger than any reflectance it shows.
    std::vector<Event> events{Event{}, reflective(3000, 0.4, -45, true), reflective(6000, 0.0, -30)};
    events[0].kind = EventKind::Launch;
    markGhosts(t, events);
    EXPECT_TRUE(events[2].ghost);
}

// On a modelled trace: the ghost of a -20 dB connector at twice its distance is
// found, marked and left out of the total loss; the connector is not.
TEST(GhostStage, TheAnalysisMarksTheGhostOfAModelledConnector)
{
    model::Fibre f;
    f.range = 12000;
    f.end = 9000;
    f.features = {{3000, 0.3, -20}};
    f.ghosts = {{6000, -12}}; // as bright as the fibre there: a peak of about 1.7 dB
    f.noiseLevel = -35;
    const analysis::Analysis a = analysis::analyseTrace(model::inputFor(f));
    const Event* ghost = nullptr;
    const Event* connector = nullptr;
    for (const Event& e : a.events) {
        if (std::abs(e.position - 6000) < 20)
            ghost = &e;
        if (std::abs(e.position - 3000) < 20)
            connector = &e;
    }
    ASSERT_TRUE(connector);
    EXPECT_FALSE(connector->ghost);
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(ghost->ghost);
    ASSERT_TRUE(a.totalLoss);
    EXPECT_NEAR(*a.totalLoss, 0.3 + 9 * f.attenuation, 0.1);
}
