// Verdicts against a profile, and bends across wavelengths, on traces whose
// events are set by hand.
#include "profile/verdict.h"

#include "profile/macrobend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Ev {
    double metres;
    std::string type;
    double loss = 0;
    std::optional<double> reflectance = std::nullopt;
    double slope = 0; // dB/km of the fibre leading in
};

// A decoded trace with these events, numbered in order.
sor::OtdrRawData record(const std::vector<Ev>& events, std::string wavelength = "1310", std::string fiber = "F1")
{
    sor::OtdrRawData r;
    r.GeneralParams.CableID = "C1";
    r.GeneralParams.FiberID = std::move(fiber);
    r.GeneralParams.LocationA = "Exchange";
    r.GeneralParams.LocationB = "Cabinet 4";
    r.GeneralParams.OTDRWavelength = std::move(wavelength);
    r.FixedParams.PulseWidth = {100}; // ns: events within about 10 m are one
    r.FixedParams.IOR = 1.468;
    r.FixedParams.Resolution = {0.5 * sor::kScaledPerMetre};
    std::int64_t n = 1;
    for (const auto& e : events) {
        sor::OTDREvent s;
        s.EventNumber = n;
        s.EventLocM = e.metres * sor::kScaledPerMetre;
        s.EventType = e.type;
        s.SpliceLoss = e.loss;
        s.RefLoss = e.reflectance;
        s.Slope = e.slope;
        r.Events[n++] = s;
    }
    return r;
}

profile::Profile limits()
{
    profile::Profile p;
    p.name = "test";
    p.maxSpliceLoss = 0.3;
    p.maxConnectorLoss = 0.75;
    p.maxReflectance = -35;
    p.maxAttenuation = {{1310, 0.35}};
    p.maxTotalLoss = 10;
    p.minOrl = 30;
    p.minFiberLength = 1000;
    p.maxFiberLength = 5000;
    return p;
}

} // namespace

TEST(Verdict, LimitsExactlyAtTheValuePass)
{
    const struct {
        const char* name;
        std::vector<Ev> events;
        std::optional<double> totalLoss, orl;
        std::string failure; // "" when the trace passes
    } cases[] = {
        {"every value at its limit",
         {{0, "1F9999LS"},
          {1200, "0F9999LS", 0.3, std::nullopt, 0.35},
          {2000, "1F9999LS", 0.75, -35.0, 0.35},
          {5000, "1E9999LS", 0, -14, 0.35}},
         10.0,
         30.0,
         ""},
        {"a value computed to just over its limit by rounding", // 0.1 * 3 is 0.30000000000000004
         {{0, "1F9999LS"}, {1200, "0F9999LS", 0.1 * 3}, {3000, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         ""},
        {"splice loss over",
         {{0, "1F9999LS"}, {2169.1, "0F9999LS", 0.32}, {3000, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         "splice loss at 2,169 m 0.32 dB > 0.30 dB"},
        {"a step over shows three decimals",
         {{0, "1F9999LS"}, {1500, "0F9999LS", 0.301}, {3000, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         "splice loss at 1,500 m 0.301 dB > 0.300 dB"},
        {"connector loss over",
         {{0, "1F9999LS"}, {1500, "1F9999LS", 0.76, -50.0}, {3000, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         "connector loss at 1,500 m 0.76 dB > 0.75 dB"},
        {"reflectance over",
         {{0, "1F9999LS"}, {1500, "1F9999LS", 0.2, -34.99}, {3000, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         "reflectance at 1,500 m -34.99 dB > -35.00 dB"},
        {"attenuation over",
         {{0, "1F9999LS"}, {1500, "0F9999LS", 0.1, std::nullopt, 0.3}, {3000, "1E9999LS", 0, std::nullopt, 0.36}},
         std::nullopt,
         std::nullopt,
         "attenuation from 1,500 to 3,000 m 0.36 dB/km > 0.35 dB/km"},
        {"total loss over",
         {{0, "1F9999LS"}, {3000, "1E9999LS"}},
         10.01,
         std::nullopt,
         "total loss 10.01 dB > 10.00 dB"},
        {"ORL under", {{0, "1F9999LS"}, {3000, "1E9999LS"}}, std::nullopt, 29.99, "ORL 29.99 dB < 30.00 dB"},
        {"too short",
         {{0, "1F9999LS"}, {999.6, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         "fibre length 999.6 m < 1,000.0 m"},
        {"too long",
         {{0, "1F9999LS"}, {5001, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         "fibre length 5,001 m > 5,000 m"},
        {"a gainer passes",
         {{0, "1F9999LS"}, {1500, "0F9999LS", -0.4}, {3000, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         ""},
        {"a reflectance above 0 dB is not judged",
         {{0, "1F9999LS"}, {1500, "1F9999LS", 0.2, 40.0}, {3000, "1E9999LS"}},
         std::nullopt,
         std::nullopt,
         ""},
    };
    for (const auto& c : cases) {
        sor::OtdrRawData r = record(c.events);
        r.TotalLoss = c.totalLoss;
        r.ORL = c.orl;
        const profile::TraceVerdict v = profile::judge(profile::traceFacts(r), limits());
        EXPECT_EQ(v.pass, c.failure.empty()) << c.name;
        EXPECT_EQ(v.reason(), c.failure.empty() ? "PASS" : "FAIL: " + c.failure) << c.name;
        EXPECT_EQ(v.result(), c.failure.empty() ? "pass" : "fail: " + c.failure) << c.name;
    }
}

// Zero has no sign, whether a customer's file gives a limit of -0 or a value rounds to it.
TEST(Verdict, ZeroPrintsWithoutASign)
{
    const auto text = [](profile::Quantity q, double value, double limit, bool pass) {
        profile::Check c;
        c.quantity = q;
        c.value = value;
        c.limit = limit;
        c.pass = pass;
        return profile::checkText(c);
    };
    EXPECT_EQ(text(profile::Quantity::SpliceLoss, 0.32, -0.0, false), "splice loss 0.32 dB > 0.00 dB");
    EXPECT_EQ(text(profile::Quantity::TotalLoss, -0.0, -0.0, true), "total loss 0.000 dB <= 0.000 dB");
    EXPECT_EQ(text(profile::Quantity::Reflectance, -0.004, -35, false), "reflectance 0.00 dB > -35.00 dB");
    // Three decimals tell a value from its limit, and keep the sign that then shows.
    EXPECT_EQ(text(profile::Quantity::TotalLoss, -0.001, 0, true), "total loss -0.001 dB <= 0.000 dB");
}

TEST(Verdict, EveryEventSectionAndTotalWithItsMargin)
{
    // The launch, two events of the link, the end, then a ghost beyond it.
    sor::OtdrRawData r = record({{0, "1F9999LS", 0.9, -20.0},
                                 {1200, "0F9999LS", 0.1, std::nullopt, 0.34},
                                 {2169.1, "0F9999LS", 0.32, std::nullopt, 0.33},
                                 {4000, "1E9999LS", 14.2, -16.0, 0.40},
                                 {8000, "1F9999LS", 3.0, -30.0}});
    r.TotalLoss = 2.0;
    const profile::TraceVerdict v = profile::judge(profile::traceFacts(r), limits());

    // Only the link's events: the launch, the end and the ghost are not judged.
    ASSERT_EQ(v.events.size(), 2u);
    EXPECT_EQ(v.events[0].number, 2);
    EXPECT_TRUE(v.events[0].pass);
    ASSERT_EQ(v.events[0].checks.size(), 1u);
    EXPECT_NEAR(v.events[0].checks[0].margin, 0.2, 1e-9);
    EXPECT_EQ(v.events[1].number, 3);
    EXPECT_FALSE(v.events[1].pass);
    EXPECT_NEAR(v.events[1].checks[0].margin, -0.02, 1e-9);

    // Sections from the launch to the end, each with the attenuation stored at its far event.
    ASSERT_EQ(v.sections.size(), 3u);
    EXPECT_DOUBLE_EQ(v.sections[0].from, 0);
    EXPECT_DOUBLE_EQ(v.sections[2].to, 4000);
    EXPECT_TRUE(v.sections[0].pass);
    // 969 m: too short for its slope to say much about the fibre, printed and not judged...
    EXPECT_FALSE(v.sections[1].attenuation);
    EXPECT_FALSE(v.sections[2].pass);
    // ... unless the profile judges sections that short.
    profile::Profile shortSections = limits();
    shortSections.minSectionLength = 900;
    const profile::TraceVerdict judgedShort = profile::judge(profile::traceFacts(r), shortSections);
    ASSERT_TRUE(judgedShort.sections[1].attenuation);
    EXPECT_NEAR(judgedShort.sections[1].attenuation->margin, 0.02, 1e-9);

    ASSERT_EQ(v.totals.size(), 3u); // total loss and the length's two limits; no ORL stored, none judged
    EXPECT_NEAR(v.totals[0].margin, 8.0, 1e-9);
    EXPECT_NEAR(v.totals[1].margin, 3000, 1e-9);
    EXPECT_NEAR(v.totals[2].margin, 1000, 1e-9);

    EXPECT_EQ(v.reason(), "FAIL: splice loss at 2,169 m 0.32 dB > 0.30 dB; attenuation from 2,169 to 4,000 m 0.40 "
                          "dB/km > 0.35 dB/km");
}

// A trace whose distances cannot be known (a group index or sample spacing of 0) has
// every event at one place and a length of 0 m: no limit passed on it means anything.
TEST(Verdict, NoVerdictWithoutDistances)
{
    const struct {
        const char* name;
        double groupIndex;
        double spacing; // m
        const char* result;
    } cases[] = {
        {"group index 0", 0, 0.5, "no verdict: no distances: the trace's group index is 0"},
        {"sample spacing 0", 1.468, 0, "no verdict: no distances: the trace's sample spacing is 0"},
        {"both known", 1.468, 0.5, "pass"},
    };
    profile::Profile p = limits();
    p.minFiberLength.reset(); // the length a trace without distances shows, 0 m, would fail it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sor::OtdrRawData r = record({{0, "1F9999LS"}, {0, "0F9999LS", 0.1}, {0, "1E9999LS", 0, -40}});
        r.FixedParams.IOR = c.groupIndex;
        r.FixedParams.Resolution = {c.spacing * sor::kScaledPerMetre};
        r.FixedParams.SampleQTY = {1000};
        r.TotalLoss = 1;
        r.ORL = 40;
        const profile::TraceVerdict v = profile::judge(profile::traceFacts(r), p);
        EXPECT_EQ(v.result(), c.result);
        EXPECT_EQ(v.pass, std::string(c.result) == "pass");
        if (!v.pass) {
            EXPECT_EQ(v.reason(), "NO VERDICT: " + std::string(c.result).substr(std::string("no verdict: ").size()));
            EXPECT_TRUE(v.events.empty());
            EXPECT_TRUE(v.totals.empty());
        }
    }
}

TEST(Verdict, LinkEndsAtTheEndOfFibreOrOutOfRange)
{
    const struct {
        const char* name;
        std::vector<Ev> events;
        std::vector<double> judged; // m
    } cases[] = {
        {"launch at the start", {{0, "1F9999LS"}, {900, "0F9999LS"}, {2000, "1E9999LS"}}, {900}},
        {"no launch stored", {{1010, "1F9999LS"}, {6950, "1F9999LS"}, {7984, "1E9999LS"}}, {1010, 6950}},
        {"within the first sample is the launch", {{0.4, "1F9999LS"}, {900, "0F9999LS"}, {2000, "1E9999LS"}}, {900}},
        {"events after the end", {{0, "1F9999LS"}, {3739, "2E9999LS"}, {3912, "1F9999LS"}}, {}},
        {"out of range ends the link",
         {{0, "1F9999LS"}, {500, "0F9999LS"}, {9000, "0O9999LS"}, {9500, "1F9999LS"}},
         {500}},
        {"end moved by the user", {{0, "0F9999LS"}, {812, "2A9999LS"}, {3337, "1D9999LS"}}, {812}},
        {"no end at all", {{0, "1F9999LS"}, {700, "0F9999LS"}, {1400, "0F9999LS"}}, {700, 1400}},
    };
    for (const auto& c : cases) {
        const profile::TraceFacts facts = profile::traceFacts(record(c.events));
        std::vector<double> judged;
        for (const auto& e : facts.events)
            judged.push_back(e.position);
        EXPECT_EQ(judged, c.judged) << c.name;
    }
}

namespace {

profile::TraceFacts wavelengthTrace(const std::string& nm, const std::vector<Ev>& events,
                                    const std::string& fiber = "F1")
{
    return profile::traceFacts(record(events, nm, fiber));
}

profile::TraceFacts withoutIds(const std::string& nm, const std::vector<Ev>& events)
{
    sor::OtdrRawData r = record(events, nm, "");
    r.GeneralParams.CableID.clear();
    return profile::traceFacts(r);
}

} // namespace

TEST(Macrobend, LossThatGrowsWithTheWavelengthIsABend)
{
    // A splice of equal loss at both wavelengths, and a bend: 0.2 dB at 1310 nm, 1.1 dB at 1550 nm. The
    // instruments place the events a few metres apart.
    const auto at1310 = wavelengthTrace(
        "1310", {{0, "1F9999LS"}, {1000, "0F9999LS", 0.1}, {2500, "0F9999LS", 0.2}, {4000, "1E9999LS"}});
    const auto at1550 = wavelengthTrace(
        "1550", {{0, "1F9999LS"}, {1003, "0F9999LS", 0.1}, {2496, "0F9999LS", 1.1}, {4001, "1E9999LS"}});
    const auto bends = profile::findBends({&at1310, &at1550}, 0.5);
    ASSERT_TRUE(bends[0] && bends[1]);
    ASSERT_EQ(bends[1]->size(), 1u);
    ASSERT_EQ(bends[0]->size(), 1u); // every trace of the fibre has the fibre's bends
    const profile::Bend& bend = bends[1]->front();
    EXPECT_DOUBLE_EQ(bend.position, 2496);
    EXPECT_EQ(bend.shorter, 1310);
    EXPECT_EQ(bend.longer, 1550);

    // The bend fails both traces of the fibre, and is marked at its event.
    profile::Profile p;
    p.name = "bends";
    const auto v1310 = profile::judge(at1310, p, *bends[0]);
    const auto v1550 = profile::judge(at1550, p, *bends[1]);
    EXPECT_EQ(v1550.reason(), "FAIL: macrobend at 2,496 m 1.10 dB at 1550 nm, 0.20 dB at 1310 nm");
    EXPECT_EQ(v1310.reason(), v1550.reason());
    EXPECT_FALSE(v1550.events[0].bend);
    EXPECT_TRUE(v1550.events[1].bend);
    EXPECT_FALSE(v1550.events[1].pass);
    // A profile may only mark them.
    p.macrobendFails = false;
    const auto marked = profile::judge(at1550, p, *bends[1]);
    EXPECT_TRUE(marked.pass);
    EXPECT_TRUE(marked.events[1].bend);
}

TEST(Macrobend, WhichTracesAreComparedAndWhatCounts)
{
    const std::vector<Ev> splice = {{0, "1F9999LS"}, {1000, "0F9999LS", 0.1}, {4000, "1E9999LS"}};
    const struct {
        const char* name;
        std::vector<profile::TraceFacts> traces;
        std::vector<std::optional<std::size_t>> bends; // per trace; nullopt: one wavelength only
    } cases[] = {
        {"one wavelength", {wavelengthTrace("1310", splice), wavelengthTrace("1310", splice)}, {{}, {}}},
        {"another fibre is not compared",
         {wavelengthTrace("1310", splice), wavelengthTrace("1550", {{0, "1F9999LS"}, {1000, "0F9999LS", 2}}, "F2")},
         {{}, {}}},
        {"a trace without ids is no fibre's",
         {withoutIds("1310", splice), withoutIds("1550", {{1000, "0F9999LS", 2}})},
         {{}, {}}},
        {"difference exactly the threshold",
         {wavelengthTrace("1310", splice),
          wavelengthTrace("1550", {{0, "1F9999LS"}, {1000, "0F9999LS", 0.6}, {4000, "1E9999LS"}})},
         {1, 1}},
        {"difference just under",
         {wavelengthTrace("1310", splice),
          wavelengthTrace("1550", {{0, "1F9999LS"}, {1000, "0F9999LS", 0.599}, {4000, "1E9999LS"}})},
         {0, 0}},
        {"seen at the longer wavelength only",
         {wavelengthTrace("1310", splice),
          wavelengthTrace("1550",
                          {{0, "1F9999LS"}, {1000, "0F9999LS", 0.1}, {3000, "0F9999LS", 0.7}, {4000, "1E9999LS"}})},
         {1, 1}},
        {"beyond the shorter trace's end it cannot be compared",
         {wavelengthTrace("1310", {{0, "1F9999LS"}, {1000, "0F9999LS", 0.1}, {2000, "1E9999LS"}}),
          wavelengthTrace("1550",
                          {{0, "1F9999LS"}, {1000, "0F9999LS", 0.1}, {3000, "0F9999LS", 0.7}, {4000, "1E9999LS"}})},
         {0, 0}},
        {"too far apart to be one event",
         {wavelengthTrace("1310", {{0, "1F9999LS"}, {1000, "0F9999LS", 0.8}, {4000, "1E9999LS"}}),
          wavelengthTrace("1550", {{0, "1F9999LS"}, {1030, "0F9999LS", 0.8}, {4000, "1E9999LS"}})},
         {1, 1}},
        {"three wavelengths count a place once",
         {wavelengthTrace("1310", splice),
          wavelengthTrace("1550", {{0, "1F9999LS"}, {1000, "0F9999LS", 0.7}, {4000, "1E9999LS"}}),
          wavelengthTrace("1625", {{0, "1F9999LS"}, {1002, "0F9999LS", 1.5}, {4000, "1E9999LS"}})},
         {1, 1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<const profile::TraceFacts*> traces;
        for (const auto& t : c.traces)
            traces.push_back(&t);
        traces.push_back(nullptr); // a trace that could not be read
        const auto bends = profile::findBends(traces, 0.5);
        ASSERT_EQ(bends.size(), c.bends.size() + 1) << c.name;
        EXPECT_FALSE(bends.back()) << c.name;
        for (std::size_t i = 0; i < c.bends.size(); ++i) {
            ASSERT_EQ(bends[i].has_value(), c.bends[i].has_value()) << c.name << " trace " << i;
            EXPECT_EQ(bends[i].value_or(std::vector<profile::Bend>{}).size(), c.bends[i].value_or(0))
                << c.name << " trace " << i;
        }
    }
}

namespace {

// An acceptance test with cords: a 300 m launch cord ending in a connector, a joint, a
// connector 300 m before the end and the receive cord after it, each cord with an event
// of its own (a bad splice in the launch cord, a bend in the receive cord).
TEST(Verdict, CordsAreNotTheLink)
{
    const sor::OtdrRawData r = record({{0, "1F9999LS", 0.9, -20.0},
                                       {120, "0F9999LS", 0.8, std::nullopt, 0.90},
                                       {303, "0F9999LS", 0.45, std::nullopt, 0.50}, // an angled connector: no peak
                                       {2400, "0F9999LS", 0.1, std::nullopt, 0.34},
                                       {4700, "1F9999LS", 0.5, -50.0, 0.34},
                                       {4850, "0F9999LS", 1.2, std::nullopt, 0.35},
                                       {5000, "1E9999LS", 14.2, -16.0, 0.35}});
    profile::Profile p = limits();
    p.minFiberLength.reset();
    const profile::TraceFacts facts = profile::traceFacts(r, text::Encoding::Automatic, {300, 300});
    EXPECT_NEAR(facts.start, 303, 1e-6);
    ASSERT_TRUE(facts.end && facts.length);
    EXPECT_NEAR(*facts.end, 4700, 1e-6);
    EXPECT_NEAR(*facts.length, 4397, 1e-6);
    const profile::TraceVerdict v = profile::judge(facts, p);
    // The span's connectors and the joint; nothing on the cords.
    ASSERT_EQ(v.events.size(), 3u);
    EXPECT_EQ(v.events[0].number, 3);
    ASSERT_EQ(v.events[0].checks.size(), 1u);
    EXPECT_EQ(v.events[0].checks[0].quantity, profile::Quantity::ConnectorLoss); // not a splice over 0.30 dB
    EXPECT_EQ(v.events[2].number, 5);
    // Sections run between the span's ends: the cords' fibre is no section of the link.
    EXPECT_NEAR(v.sections.front().from, 303, 1e-6);
    EXPECT_NEAR(v.sections.back().to, 4700, 1e-6);
    EXPECT_TRUE(v.pass) << v.reason();

    // Without the cords the launch cord's splice fails the link.
    EXPECT_FALSE(profile::judge(profile::traceFacts(r), p).pass);
}

TEST(Verdict, AnOrlNoLinkCanHaveIsNotJudged)
{
    sor::OtdrRawData r = record({{0, "1F9999LS", 0.9, -20.0}, {3000, "1E9999LS", 14.2, -16.0}});
    r.ORL = 0.05;
    EXPECT_FALSE(profile::traceFacts(r).orl);
    r.ORL = 28.0;
    EXPECT_TRUE(profile::traceFacts(r).orl);
}

} // namespace
