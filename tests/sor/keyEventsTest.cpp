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
    e.slope = -156;       // signed: a gainer's fibre section
    e.spliceLoss = -1000; // stored as 18 fc
    e.reflectance = -450; // 32-bit two's complement
    e.type = "0F9999LS";
    e.markers[0] = 11;
    e.markers[2] = 33;
    e.markers[4] = 55;
    EventFields zero = ev(2);
    Decoded d = decodeEvents({{e, zero}});
    const auto& events = d.result.record.Events;
    ASSERT_EQ(events.size(), 2u);
    const sor::OTDREvent& a = events.at(1);
    EXPECT_EQ(a.EventNumber, 1);
    EXPECT_EQ(a.Slope, -0.156);
    EXPECT_DOUBLE_EQ(a.SpliceLoss, -1.0);
    EXPECT_EQ(a.RefLoss, -0.45);
    EXPECT_EQ(a.EventType, "0F9999LS");
    EXPECT_EQ(a.EndOfPreviousEvent, 11);
    EXPECT_EQ(a.PeakCurrentEvent, 55);
    EXPECT_EQ(a.EndOfCurrentEvent, 33);
    EXPECT_EQ(events.at(2).RefLoss, std::nullopt);
    EXPECT_FALSE(hasReadFailure(d)) << d.log;
}

TEST(KeyEvents, Comments)
{
    const struct {
        const char* name;
        std::vector<std::string> comments; // one per event, the last one is the last event
        std::vector<std::string> expected;
    } cases[] = {
        {"short comments, without their zero byte", {"AB", "A"}, {"AB", "A"}},
        {"a comment runs to its zero byte", {"abcdefghijklmnopqrst", ""}, {"abcdefghijklmnopqrst", ""}},
        {"the last event's too", {"", "Splice at the cabinet"}, {"", "Splice at the cabinet"}},
        {"empty comments", {"", ""}, {"", ""}},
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

    // When the events do not fit their structure (here the summary is cut short),
    // a comment holding the next number on the byte grid ends its event early.
    std::string shortSummary = keyEventsBody({{ev(1, "\x02"), ev(2, std::string(30, 'c'))}});
    shortSummary.resize(shortSummary.size() - 12);
    Decoded early = decode(SorBuilder().add("FxdParams", fxdParamsBody({})).add("KeyEvents", shortSummary).build());
    ASSERT_EQ(early.result.record.Events.size(), 2u);
    EXPECT_EQ(early.result.record.Events.at(1).Comment, "");
    EXPECT_NE(early.result.record.Events.at(2).EventType, "0F9999LS");
    EXPECT_EQ(warningsStartingWith(early, "KeyEvents events do not fit the block"), 1) << early.log;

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

    // A longer block is shown by its first 256 hex characters and its length.
    std::string longBody = keyEventsBody({{ev(1, std::string(200, 'x')), ev(2)}});
    longBody[0] = 3;
    Decoded capped = decode(SorBuilder().add("KeyEvents", longBody).build());
    EXPECT_TRUE(contains(capped.log, "pattern not found: " + sor::toHex(longBody).substr(0, 256) + "\xe2\x80\xa6 (" +
                                         std::to_string(longBody.size()) + " bytes)\n"))
        << capped.log;
}

TEST(KeyEvents, CutByTheirStructure)
{
    auto numbered = [](std::vector<std::uint16_t> numbers, std::string comment = "") {
        KeyEventFields ke;
        for (auto n : numbers)
            ke.events.push_back(ev(n, comment, 1000u * n));
        ke.totalLoss = 4321;
        return ke;
    };
    const std::string stale = std::string(146, '\x01') + "\x02"; // old bytes left after the summary
    const struct {
        const char* name;
        KeyEventFields events;
        std::string after; // bytes after the summary, inside the block
        std::vector<std::int64_t> numbers;
        const char* comment; // of the first event
    } cases[] = {
        {"numbers with gaps", numbered({1, 2, 3, 4, 6, 8, 9}), "", {1, 2, 3, 4, 6, 8, 9}, ""},
        {"numbers from 2", numbered({2, 3, 4}), "", {2, 3, 4}, ""},
        {"stale bytes after the summary", numbered({1, 2}, "long comment"), stale, {1, 2}, "long comment"},
        {"next number inside a comment", numbered({1, 2}, "\x02"), "", {1, 2}, "\x02"},
    };
    for (const auto& c : cases) {
        Decoded d = decodeEvents(c.events, c.after);
        const auto& r = d.result.record;
        std::vector<std::int64_t> got;
        for (const auto& [number, e] : r.Events) {
            got.push_back(number);
            EXPECT_EQ(e.EventType, "0F9999LS") << c.name << " " << number;
            // Travel times are 1000 per number, so every event's fields are its own.
            const double perNumber = r.Events.begin()->second.EventLocM / static_cast<double>(r.Events.begin()->first);
            EXPECT_NEAR(e.EventLocM / static_cast<double>(number), perNumber, 0.01 * perNumber) << c.name;
        }
        EXPECT_EQ(got, c.numbers) << c.name;
        EXPECT_EQ(r.Events.begin()->second.Comment, c.comment) << c.name;
        EXPECT_EQ(r.TotalLoss, 4.321) << c.name;
        EXPECT_FALSE(contains(d.log, "KeyEvents")) << c.name << d.log;
    }
}

TEST(KeyEvents, UnknownTimesKeepTheirRowWithoutAPosition)
{
    Decoded d = decodeEvents({{ev(1, "", 0x7fffffffu), ev(2, "", 0x80000000u), ev(3, "", 0xffffffffu)}});
    const auto& events = d.result.record.Events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(std::isfinite(events.at(1).EventLocM));
    EXPECT_TRUE(std::isnan(events.at(2).EventLocM));
    EXPECT_TRUE(std::isnan(events.at(3).EventLocM));
}

TEST(KeyEvents, ReflectanceIsSignedAndNoneIsNoValue)
{
    const struct {
        std::int32_t stored;
        const char* type;
        std::optional<double> dB;
    } cases[] = {
        {-450, "1F9999LS", -0.45},
        {-34156, "1F9999LS", -34.156},
        {4014, "1E9999LS", 4.014},                   // positive values occur on reflective events
        {0, "0F9999LS", std::nullopt},               // what non-reflective events store
        {0, "2F99992P", std::nullopt},               // a saturated launch that was not measured
        {-2147483647 - 1, "1F9999LS", std::nullopt}, // "no reflectance"
        {-2147483647, "0F9999LS", std::nullopt},     // "no reflectance"
        {-2147483646, "1F9999LS", -2147483.646},
        {2147483647, "1F9999LS", 2147483.647},
    };
    KeyEventFields ke;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ke.events.push_back(ev(static_cast<std::uint16_t>(i + 1)));
        ke.events.back().reflectance = cases[i].stored;
        ke.events.back().type = cases[i].type;
    }
    Decoded d = decodeEvents(ke);
    ASSERT_EQ(d.result.record.Events.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(d.result.record.Events.at(static_cast<std::int64_t>(i + 1)).RefLoss, cases[i].dB) << cases[i].stored;
}

TEST(KeyEvents, PositionsAreWhereTheTravelTimePutsThem)
{
    Decoded d = decodeEvents({{ev(1, "", 250), ev(2, "", 240), ev(3, "", 150)}});
    sor::OtdrRawData r = d.result.record;
    std::vector<sor::Warning> warnings;
    r.FixedParams.FiberSpeed = 1e4;   // so that loc equals the stored travel time
    r.FixedParams.Resolution = {100}; // a sample grid the positions are not moved to
    r.getKeyEvents(warnings);
    EXPECT_EQ(r.Events.at(1).EventLocM, 250);
    EXPECT_EQ(r.Events.at(2).EventLocM, 240);
    EXPECT_EQ(r.Events.at(3).EventLocM, 150);

    r.FixedParams.FiberSpeed = 1e4 / 3; // kept to three decimals of scaled distance
    r.getKeyEvents(warnings);
    EXPECT_EQ(r.Events.at(1).EventLocM, 83.333);
    EXPECT_EQ(r.Events.at(2).EventLocM, 80);

    r.FixedParams.Resolution.clear();
    r.FixedParams.FiberSpeed = INFINITY; // group index 0
    r.getKeyEvents(warnings);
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

// The total loss once came from 22 bytes before a "WaveMTSParams" block, so a file
// without one had 0; it now comes from the key events' own summary.
TEST(TotalLoss, ReadFromTheKeyEventsSummary)
{
    KeyEventFields ke{{ev(1, "a comment")}, 2345, 18250};
    std::string body = keyEventsBody(ke);
    std::string shortBlock = u16(0) + std::string(21, '\0'); // one byte short of a summary
    const std::optional<double> none;
    const struct {
        const char* name;
        std::string bytes;
        std::optional<double> totalLoss; // compared exactly: 6.39, never 6.390000000000001
        std::optional<double> orl;
    } cases[] = {
        {"vendor block after", SorBuilder().add("KeyEvents", body).add("WaveMTSParams", u16(1)).build(), 2.345, 18.25},
        {"no vendor block", SorBuilder().add("KeyEvents", body).build(), 2.345, 18.25},
        {"stale bytes after the summary", SorBuilder().add("KeyEvents", body + std::string(40, '\x7f')).build(), 2.345,
         18.25},
        {"negative", SorBuilder().add("KeyEvents", keyEventsBody({{}, -1500})).build(), -1.5, none},
        {"decimal", SorBuilder().add("KeyEvents", keyEventsBody({{}, 6390, 32392})).build(), 6.39, 32.392},
        {"summary of zeros", SorBuilder().add("KeyEvents", keyEventsBody({{ev(1)}, 0, 0})).build(), none, none},
        {"no summary", SorBuilder().add("KeyEvents", shortBlock).build(), none, none},
        {"no key events", SorBuilder().add("WaveMTSParams", u32(0xffffffff) + body).build(), none, none},
        {"standard trace", standardTrace(), 1.234, none},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.result.record.TotalLoss, c.totalLoss) << c.name;
        EXPECT_EQ(d.result.record.ORL, c.orl) << c.name;
    }
}
