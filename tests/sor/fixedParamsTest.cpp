/*
 * Checks how the FxdParams block is decoded: stored integers become physical values, and cut or
 * unusable blocks still yield what can be read. The tests fill an FxdFields, turn it into block
 * bytes, wrap these in a trace built by SorBuilder and compare the decoded FixedParams with values
 * worked out by hand. fxdFrom does the wrapping where the block can stand alone, while tests that
 * need the warnings or a GenParams block call decode themselves. Distances in the record are
 * scaled, so they are divided by kScaledPerMetre before being compared with metres.
 */
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <algorithm>
#include <cmath>

using namespace sortest;

namespace {

sor::FixInfo fxdFrom(const std::string& body, std::string* log = nullptr)
{
    Decoded d = decode(SorBuilder().add("FxdParams", body).build());
    if (log)
        *log = d.log;
    return d.result.record.FixedParams;
}

} // namespace

TEST(FixedParams, DecodesEveryField)
{
    FxdFields f;
    f.timestamp = 0;
    f.unit = "km";
    f.actualWavelength = 15500;
    f.ao = -2;
    f.aod = 12;
    f.pulseWidths = {10, 100};
    f.dataSpacing = {50000, 200000};
    f.sampleCounts = {3, 5};
    f.groupIndex = 100000;
    f.backscatter = 800;
    f.averages = 42;
    f.averagingTime = 1800;
    sor::FixInfo x = fxdFrom(fxdParamsBody(f));

    ASSERT_TRUE(x.DateTime);
    EXPECT_EQ(*x.DateTime, 0);
    EXPECT_EQ(x.Unit, "km");
    // The trace has no general parameters to compare with, so the stored 15500 is taken as tenths
    // of a nanometre.
    EXPECT_DOUBLE_EQ(x.ActualWL, 1550.0);
    EXPECT_EQ(x.AO, -2); // signed 32-bit
    EXPECT_DOUBLE_EQ(x.AOD, 12);
    EXPECT_EQ(x.PulseWidthNo, 2);
    EXPECT_EQ(x.PulseWidth, (std::vector<std::int64_t>{10, 100}));
    EXPECT_EQ(x.SampleQTY, (std::vector<std::int64_t>{3, 5}));
    EXPECT_DOUBLE_EQ(x.IOR, 1.0);
    EXPECT_DOUBLE_EQ(x.RefIndex, 1e-5);
    // At group index 1 light covers 299.79 m per microsecond of one-way travel.
    EXPECT_NEAR(x.FiberSpeed / sor::kScaledPerMetre, 299.79, 0.01);
    // A spacing of 50000 is 0.5 ns per sample: 0.1499 m; 200000 is 2 ns: 0.5996 m.
    ASSERT_EQ(x.Resolution.size(), 2u);
    EXPECT_NEAR(x.Resolution[0] / sor::kScaledPerMetre, 0.1499, 1e-4);
    EXPECT_NEAR(x.Resolution[1] / sor::kScaledPerMetre, 0.5996, 1e-4);
    // The second pulse's range: its 5 samples of 0.5996 m.
    EXPECT_NEAR(x.Range[1] / sor::kScaledPerMetre, 2.998, 1e-3);
    // Stored as a positive count of tenths and read with its sign turned: 800 becomes -80.0.
    EXPECT_DOUBLE_EQ(x.Backscattering, -80.0);
    EXPECT_EQ(x.Averaging, 42);
    // The stored time is divided by 600: 1800 gives 3.0.
    EXPECT_DOUBLE_EQ(x.AveragingTime, 3.0);
}

// The fields before the per-pulse lists take 4 + 2 + 2 + 4 + 4 + 2 = 18 bytes, and each pulse adds
// 2 + 4 + 4. The group index therefore moves with the pulse count: offset 18 for none, 38 for two.
TEST(FixedParams, NoPulseWidthsPutsTheGroupIndexAtOffset18)
{
    FxdFields f;
    f.pulseWidths.clear();
    f.dataSpacing.clear();
    f.sampleCounts.clear();
    f.groupIndex = 146800;
    sor::FixInfo x = fxdFrom(fxdParamsBody(f));
    EXPECT_EQ(x.PulseWidthNo, 0);
    EXPECT_TRUE(x.PulseWidth.empty());
    EXPECT_TRUE(x.Range.empty());
    EXPECT_DOUBLE_EQ(x.IOR, 1.468);
}

// A group index of 0 gives no fibre speed and a spacing of 0 puts every sample at one
// place: nothing on such a trace can be placed, and the reader says so.
TEST(FixedParams, ZeroGroupIndexOrSpacingIsReadWithAWarning)
{
    const struct {
        const char* name;
        std::uint32_t groupIndex;
        std::uint32_t spacing;
        std::uint32_t samples;
        const char* warning; // nullptr: none
    } cases[] = {
        {"group index 0", 0, 100000, 10, "FxdParams: no distances: the trace's group index is 0"},
        {"sample spacing 0", 146800, 0, 10, "FxdParams: no distances: the trace's sample spacing is 0"},
        {"both 0: the group index named", 0, 0, 10, "the trace's group index is 0"},
        {"spacing 0 without samples", 146800, 0, 0, nullptr},
        {"both usable", 146800, 100000, 10, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FxdFields f;
        f.groupIndex = c.groupIndex;
        f.dataSpacing = {c.spacing};
        f.sampleCounts = {c.samples};
        Decoded d = decode(SorBuilder().add("FxdParams", fxdParamsBody(f)).build());
        const auto& warnings = d.result.warnings;
        // Searched by kind, because a trace with so few blocks also carries warnings about the
        // missing ones.
        const auto found = std::find_if(warnings.begin(), warnings.end(),
                                        [](const sor::Warning& w) { return w.kind == sor::WarningKind::NoDistances; });
        // A spacing of 0 matters only when there are samples to place, so the case without samples
        // expects no warning.
        ASSERT_EQ(found != warnings.end(), c.warning != nullptr) << d.log;
        if (c.warning) {
            EXPECT_NE(found->text.find(c.warning), std::string::npos) << found->text;
            EXPECT_EQ(found->block, "FxdParams");
        }
        // Dividing by a group index of 0 leaves an infinite speed in the record, so code using
        // FiberSpeed has to expect that.
        EXPECT_TRUE(c.groupIndex != 0 || std::isinf(d.result.record.FixedParams.FiberSpeed));
    }
}

TEST(FixedParams, TruncatedBlockKeepsWhatFitsAndSaysSo)
{
    FxdFields f;
    f.pulseWidths = {10, 20, 30};
    f.dataSpacing = {1, 2, 3};
    f.sampleCounts = {4, 5, 6};
    std::string body = fxdParamsBody(f);
    // Cut inside the sample counts: two whole pulse widths remain, the group index is gone.
    body.resize(18 + 6 * 3 + 4 * 2);
    std::string log;
    sor::FixInfo x = fxdFrom(body, &log);
    // PulseWidthNo stays the stored count even when fewer pulses could be read, so loops must go
    // by the size of the lists.
    EXPECT_EQ(x.PulseWidthNo, 3);
    EXPECT_EQ(x.PulseWidth, (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(x.SampleQTY, (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(x.IOR, 0);
    EXPECT_TRUE(contains(log, "FxdParams section is truncated")) << log;

    // An absurd count in a tiny block allocates nothing for it.
    std::string tiny = u32(0) + "mt" + u16(0) + u32(0) + u32(0) + u16(65535);
    // The body ends right after the count, while 65535 pulses would need 655350 more bytes.
    sor::FixInfo y = fxdFrom(tiny);
    EXPECT_EQ(y.PulseWidthNo, 65535);
    EXPECT_TRUE(y.PulseWidth.empty());
}

// The stored number is read as whole nanometres only if it lies near the nominal wavelength,
// otherwise as tenths. 1314 is 4 away from 1310 and stays 1314; 1300 is 250 away from 1550 and
// becomes 130.
TEST(FixedParams, WavelengthInWholeNmWhenCloseToTheNominalOne)
{
    const struct {
        const char* name;
        std::uint16_t nominal; // general parameters, whole nm; 0: no general parameters
        std::uint16_t stored;  // fixed parameters
        double actual;         // nm
    } cases[] = {
        {"0.1 nm", 1550, 15500, 1550},
        {"0.1 nm, off the nominal", 1310, 13129, 1312.9},
        {"whole nm", 1550, 1550, 1550},
        {"whole nm, a few off", 1310, 1314, 1314},
        {"too far to be whole nm", 1550, 1300, 130},
        {"no general parameters", 0, 1550, 155},
    };
    for (const auto& c : cases) {
        FxdFields f;
        f.actualWavelength = c.stored;
        GenFields g;
        g.wavelength = c.nominal;
        SorBuilder b;
        if (c.nominal)
            b.add("GenParams", genParamsBody(g));
        Decoded d = decode(b.add("FxdParams", fxdParamsBody(f)).build());
        EXPECT_DOUBLE_EQ(d.result.record.FixedParams.ActualWL, c.actual) << c.name;
    }
}
