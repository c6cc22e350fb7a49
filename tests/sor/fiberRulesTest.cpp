// The record's distances in metres and the fibre rules every module shares: checked
// against the light's travel in the fibre, on traces built field by field.
#include "sor/fiberRules.h"

#include "sor/linkEvents.h"
#include "sor/metres.h"
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <cmath>
#include <limits>

using namespace sortest;

namespace {

constexpr double kLightSpeed = 299792458.0; // m/s

// Stored one-way travel time (100 ps) to `metres` at group index `n`.
std::uint32_t travelTo(double metres, double n)
{
    return static_cast<std::uint32_t>(std::lround(metres * n / (kLightSpeed * 1e-10)));
}

// Stored sample spacing (1e-8 µs) of samples `metres` apart at group index `n`.
std::uint32_t spacingOf(double metres, double n)
{
    return static_cast<std::uint32_t>(std::lround(metres * n / (kLightSpeed * 1e-14)));
}

struct Ev {
    double metres;
    const char* type;
};

// A decoded trace with these acquisition values and events.
sor::OtdrRawData trace(const FxdFields& fixed, const std::vector<Ev>& events)
{
    const double n = fixed.groupIndex / 100000.0;
    KeyEventFields k;
    std::uint16_t number = 1;
    for (const Ev& e : events) {
        EventFields f;
        f.number = number++;
        f.travelTime = travelTo(e.metres, n);
        f.type = e.type;
        k.events.push_back(f);
    }
    return decode(SorBuilder().add("FxdParams", fxdParamsBody(fixed)).add("KeyEvents", keyEventsBody(k)).build())
        .result.record;
}

std::vector<std::int64_t> numbers(const std::vector<const sor::OTDREvent*>& events)
{
    std::vector<std::int64_t> out;
    for (const auto* e : events)
        out.push_back(e->EventNumber);
    return out;
}

} // namespace

TEST(Metres, DistancesFromTheLightsTravel)
{
    // 100 000 units of 100 ps at group index 1.4675 is 2 042.88 m; samples 0.5 m apart.
    FxdFields f;
    f.groupIndex = 146750;
    f.dataSpacing = {spacingOf(0.5, 1.4675)};
    f.sampleCounts = {4000};
    KeyEventFields k;
    k.events.push_back({});
    k.events.back().travelTime = 100000;
    const sor::OtdrRawData r =
        decode(SorBuilder().add("FxdParams", fxdParamsBody(f)).add("KeyEvents", keyEventsBody(k)).build())
            .result.record;

    // Within 10 ppm: the reader's speed of light is 2 ppm short of the vacuum's.
    const double metres = 1e-5 * kLightSpeed / 1.4675;
    EXPECT_NEAR(sor::eventMetres(r.Events.at(1)), metres, 0.02);
    EXPECT_NEAR(sor::sampleSpacingMetres(r.FixedParams).value_or(0), 0.5, 5e-6);
    EXPECT_NEAR(sor::scanRangeMetres(r.FixedParams).value_or(0), 2000, 0.02);
    EXPECT_NEAR(sor::timeUnitsAt(r.FixedParams, metres).value_or(0), 100000, 1);
    // An event placed in metres is stored as the reader stores one read from the file.
    EXPECT_DOUBLE_EQ(sor::storedEventPosition(sor::eventMetres(r.Events.at(1))), r.Events.at(1).EventLocM);

    // Without pulse widths or a fibre speed there is nothing to measure with.
    sor::FixInfo none;
    EXPECT_FALSE(sor::sampleSpacingMetres(none));
    EXPECT_FALSE(sor::scanRangeMetres(none));
    EXPECT_FALSE(sor::timeUnitsAt(none, 100));
    none.Range = {std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(sor::scanRangeMetres(none));
    sor::OTDREvent unknown;
    unknown.EventLocM = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(sor::eventMetres(unknown)));
}

TEST(FiberRules, GroupIndexAndPulseLength)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double stored;
        double used;
    } indexes[] = {
        {1.4682, 1.4682}, {1.0, 1.0}, {2.0, 2.0}, {0.99, 1.468}, {2.01, 1.468}, {0, 1.468}, {nan, 1.468},
    };
    for (const auto& c : indexes)
        EXPECT_DOUBLE_EQ(sor::usableGroupIndex(c.stored), c.used) << c.stored;

    const struct {
        double ns;
        double index;
        double metres; // c t / 2n
    } pulses[] = {
        {100, 1.5, 9.9931},                      // 100 ns: 29.98 m there and back
        {1000, 1.468, 102.11}, {100, 0, 10.211}, // no stored index: a singlemode fibre's
        {0, 1.5, 0},           {-10, 1.5, 0},    {nan, 1.5, 0},
    };
    for (const auto& c : pulses)
        EXPECT_NEAR(sor::pulseLengthMetres(c.ns, c.index), c.metres, 0.001) << c.ns << " ns at " << c.index;
    EXPECT_EQ(sor::pulseLengthMetres(sor::FixInfo{}), 0);
}

TEST(FiberRules, WavelengthFromTheNominalElseTheActual)
{
    const struct {
        const char* nominal;
        double actual;
        std::optional<double> nm;
    } cases[] = {
        {"1310", 1310.2, 1310}, {" 1550 ", 0, 1550}, // typed with spaces around it
        {"1310.5", 0, 1310.5},  {"", 1549.7, 1550},        {"0", 1625.3, 1625},
        {"abc", 1310.2, 1310},  {"nan", 0, std::nullopt},  {"1e9", 0, std::nullopt}, // no optical wavelength
        {"", 0, std::nullopt},  {"", -1310, std::nullopt},
    };
    for (const auto& c : cases) {
        sor::OtdrRawData r;
        r.GeneralParams.OTDRWavelength = c.nominal;
        r.FixedParams.ActualWL = c.actual;
        EXPECT_EQ(sor::wavelengthNm(r), c.nm) << '"' << c.nominal << "\" " << c.actual;
    }
}

TEST(FiberRules, ReflectionFromTheTypeCode)
{
    const struct {
        const char* code;
        bool reflective;
        bool saturated;
        bool nonReflective;
    } cases[] = {
        {"0F9999LS", false, false, true}, {"1F99992P", true, false, false},  {"2E9999LS", true, true, false},
        {"1e9999LS", true, false, false}, {"9F9999LS", false, false, false}, {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sor::isReflective(c.code), c.reflective) << c.code;
        EXPECT_EQ(sor::isSaturated(c.code), c.saturated) << c.code;
        EXPECT_EQ(sor::isNonReflective(c.code), c.nonReflective) << c.code;
    }
}

TEST(FiberRules, LaunchIsTheFirstEventWithinOnePulseOrThreeSamples)
{
    FxdFields pulse100; // 100 ns: 10.2 m at 1.468; samples 0.2 m apart
    FxdFields coarse;   // 10 ns (1.02 m), but samples 4 m apart
    coarse.pulseWidths = {10};
    coarse.dataSpacing = {spacingOf(4, 1.468)};
    FxdFields bare; // neither pulse nor spacing: a metre
    bare.pulseWidths = {0};
    bare.dataSpacing = {0};
    const struct {
        const char* name;
        const FxdFields& fixed;
        std::vector<Ev> events;
        std::int64_t launch; // 0: none
        std::vector<std::int64_t> link;
    } cases[] = {
        {"at the start", pulse100, {{0, "1F9999LS"}, {2000, "0F9999LS"}}, 1, {2}},
        {"placed a few metres in, inside the pulse", pulse100, {{4, "1F9999LS"}, {2000, "0F9999LS"}}, 1, {2}},
        {"past the pulse: a connector", pulse100, {{15, "1F9999LS"}, {2000, "0F9999LS"}}, 0, {1, 2}},
        {"the nearest of two inside the pulse", pulse100, {{6, "0F9999LS"}, {0, "1F9999LS"}}, 2, {1}},
        {"an end inside the pulse is no launch", pulse100, {{3, "1E9999LS"}}, 0, {}},
        {"three coarse samples reach past the pulse", coarse, {{10, "1F9999LS"}, {2000, "0F9999LS"}}, 1, {2}},
        {"past three coarse samples", coarse, {{13, "1F9999LS"}}, 0, {1}},
        {"neither pulse nor spacing: within a metre", bare, {{0.8, "1F9999LS"}, {2000, "0F9999LS"}}, 1, {2}},
        {"neither pulse nor spacing: past a metre", bare, {{1.5, "1F9999LS"}}, 0, {1}},
    };
    for (const auto& c : cases) {
        const sor::OtdrRawData r = trace(c.fixed, c.events);
        ASSERT_EQ(r.Events.size(), c.events.size()) << c.name;
        const sor::LinkEvents parts = sor::linkEvents(r);
        EXPECT_EQ(parts.launch ? parts.launch->EventNumber : 0, c.launch) << c.name;
        EXPECT_EQ(numbers(parts.link), c.link) << c.name;
    }
}
