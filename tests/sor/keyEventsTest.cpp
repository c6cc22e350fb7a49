#include "sor/hexFields.h"
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <cmath>

using namespace sortest;

namespace {

EventFields ev(std::uint16_t number, std::string comment = "", std::uint32_t travel = 0)
{
    EventFields e;
    e.number = number;
    e.comment = std::move(comment);
    e.travelTime = travel;
    return e;
}

Decoded decodeEvents(const KeyEventFields& ke, const std::string& extraAfter = "")
{
    SorBuilder b;
    b.add("FxdParams", fxdParamsBody({}));
    b.add("KeyEvents", keyEventsBody(ke) + extraAfter);
    return decode(b.build());
}

} // namespace

TEST(KeyEvents, DecodesTheFixedFields)
{
    EventFields e = ev(1, "Splice 1");
    e.slope = 350;
    e.spliceLoss = -1000; // stored as 18 fc
    e.reflectance = -450; // 32-bit two's complement
    e.type = "0F9999LS";
    e.markers[0] = 11;
    e.markers[4] = 55;
    EventFields zero = ev(2);
    Decoded d = decodeEvents({{e, zero}});
    const auto& events = d.result.record.Events;
    ASSERT_EQ(events.size(), 2u);
    const sor::OTDREvent& a = events.at(1);
    EXPECT_EQ(a.EventNumber, 1);
    EXPECT_DOUBLE_EQ(a.Slope, 0.35);
    EXPECT_DOUBLE_EQ(a.SpliceLoss, -1.0);
    EXPECT_NEAR(a.RefLoss, -0.45, 1e-12);
    EXPECT_EQ(a.EventType, "0F9999LS");
    EXPECT_EQ(a.EndOfPreviousEvent, 11);
    EXPECT_EQ(a.PeakCurrentEvent, 55);
    EXPECT_EQ(a.Power, 0);
    EXPECT_EQ(events.at(2).RefLoss, 0);
    EXPECT_FALSE(hasReadFailure(d)) << d.log;
}

TEST(KeyEvents, Comments)
{
    const struct {
        const char* name;
        std::vector<std::string> comments; // one per event, the last one is the last event
        std::vector<std::string> expected;
    } cases[] = {
        {"two characters keep their zero byte", {"AB", ""}, {std::string("AB\0", 3), ""}},
        {"one character is not kept", {"A", ""}, {"", ""}},
        {"long comments are cut to nine bytes", {"abcdefghijklmnopqrst", ""}, {"abcdefghi", ""}},
        {"last event: two characters are not kept", {"", "AB"}, {"", ""}},
        {"last event: three characters are", {"", "ABC"}, {"", "ABC"}},
    };
    for (const auto& c : cases) {
        KeyEventFields ke;
        for (std::size_t i = 0; i < c.comments.size(); ++i)
            ke.events.push_back(ev(static_cast<std::uint16_t>(i + 1), c.comments[i]));
        Decoded d = decodeEvents(ke);
        const auto& events = d.result.record.Events;
        ASSERT_EQ(events.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(events.at(static_cast<std::int64_t>(i + 1)).Comment, c.expected[i]) << c.name;
    }
}

TEST(KeyEvents, BoundarySearch)
{
    // "P " and its zero byte hold "0200" one character off the byte grid: not a match.
    Decoded straddle = decodeEvents({{ev(1, "xxP "), ev(2, "second")}});
    ASSERT_EQ(straddle.result.record.Events.size(), 2u);
    EXPECT_EQ(straddle.result.record.Events.at(2).Comment, "second");

    // A comment holding the next number on the byte grid ends its event early.
    Decoded early = decodeEvents({{ev(1, "\x02"), ev(2, "second")}});
    ASSERT_EQ(early.result.record.Events.size(), 2u);
    EXPECT_EQ(early.result.record.Events.at(1).Comment, "");
    EXPECT_NE(early.result.record.Events.at(2).EventType, "0F9999LS");

    // No event is announced: nothing, quietly.
    Decoded none = decodeEvents({});
    EXPECT_TRUE(none.result.record.Events.empty());
    EXPECT_FALSE(hasReadFailure(none)) << none.log;
    EXPECT_FALSE(contains(none.log, "KeyEvents")) << none.log;

    // Three announced, two present: the boundary of event 3 is missing.
    std::string body = keyEventsBody({{ev(1), ev(2)}});
    body[0] = 3;
    Decoded missing = decode(SorBuilder().add("KeyEvents", body).build());
    EXPECT_TRUE(missing.result.record.Events.empty());
    EXPECT_TRUE(contains(missing.log, "pattern not found: " + sor::toHex(body) + "\n")) << missing.log;
}

TEST(KeyEvents, PositionsSnapToTheSampleGrid)
{
    Decoded d = decodeEvents({{ev(1, "", 250), ev(2, "", 240), ev(3, "", 150)}});
    sor::OtdrRawData r = d.result.record;
    r.FixedParams.FiberSpeed = 1e4; // so that loc equals the stored travel time
    r.FixedParams.Resolution = {100};
    r.getKeyEvents();
    EXPECT_DOUBLE_EQ(r.Events.at(1).EventLocM, 300);
    EXPECT_DOUBLE_EQ(r.Events.at(2).EventLocM, 200);
    EXPECT_DOUBLE_EQ(r.Events.at(3).EventLocM, 200); // an exact half goes up

    // Without a usable first resolution the computed position stays, unaligned and never NaN.
    for (double bad : {0.0, double(INFINITY), double(NAN)}) {
        r.FixedParams.Resolution = {bad};
        r.getKeyEvents();
        EXPECT_DOUBLE_EQ(r.Events.at(1).EventLocM, 250) << bad;
    }
    r.FixedParams.Resolution.clear();
    r.FixedParams.FiberSpeed = INFINITY; // group index 0
    r.getKeyEvents();
    EXPECT_EQ(r.Events.at(1).EventLocM, INFINITY);
    EXPECT_FALSE(std::isnan(r.Events.at(1).EventLocM));
}

TEST(KeyEvents, MalformedBlocksReadNothingOutside)
{
    // One event announced, but the body is shorter than its fixed fields and the summary.
    std::string shortBody = u16(1) + u16(1) + std::string(10, '\x11');
    Decoded d = decode(SorBuilder().add("KeyEvents", shortBody).build());
    EXPECT_TRUE(d.result.record.Events.empty());
    EXPECT_TRUE(contains(d.log, "KeyEvents section is truncated")) << d.log;

    // The first event's number is never searched for, so it can repeat the second's.
    Decoded dup = decodeEvents({{ev(2, "first"), ev(2, "again")}});
    ASSERT_EQ(dup.result.record.Events.size(), 1u);
    EXPECT_EQ(dup.result.record.Events.begin()->first, 2);
}

TEST(TotalLoss, ReadFromTheSummaryBeforeTheVendorBlock)
{
    SorBuilder b;
    b.add("KeyEvents", keyEventsBody({{ev(1)}, 2345}));
    b.add("WaveMTSParams", u16(1));
    Decoded d = decode(b.build());
    EXPECT_DOUBLE_EQ(d.result.record.TotalLoss, 2.345);

    EXPECT_EQ(decode(standardTrace()).result.record.TotalLoss, 0);
}
