#include "log/log.h"
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <regex>

using namespace sortest;

// Files that are not traces at all are still refused before any decoder runs. A
// missing checksum alone no longer refuses a file (it was the only test once), so
// the message names what is really missing.
TEST(Directory, FilesWithoutMapOrKnownBlockAreRejected)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"plain text", "This is not a trace file, only some text.\n"},
        {"checksum name only once", "Map Cksum FxdParams"},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.bytes, "/data/a.sor");
        ASSERT_TRUE(d.result.error) << c.name;
        EXPECT_EQ(*d.result.error, "/data/a.sor is not a trace file: it has no block map and no known block") << c.name;
        EXPECT_TRUE(d.result.record.Blocks.empty()) << c.name;
        EXPECT_EQ(d.result.record.Content, c.bytes);
        EXPECT_TRUE(d.log.empty()) << "no decoder runs: " << d.log;
    }
}

TEST(Directory, AMissingChecksumDoesNotRefuseAReadableFile)
{
    // These two files were refused for their missing checksum block; both have a
    // map that agrees with them, so they open and say what is missing.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no checksum block", SorBuilder().add("GenParams", genParamsBody({})).withoutChecksum().build()},
        {"name only in a text", SorBuilder().add("SupParams", supParamsBody({{"Cksum"}})).withoutChecksum().build()},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.bytes, "/data/a.sor");
        ASSERT_FALSE(d.result.error) << c.name;
        EXPECT_FALSE(d.result.record.ChecksumOk) << c.name;
        EXPECT_TRUE(contains(d.log, "no checksum block\n")) << c.name << d.log;
    }
}

TEST(Directory, TwoChecksumNamesAnywhereAreEnough)
{
    // No real checksum block: the name sits in two texts.
    std::string bytes = SorBuilder().add("SupParams", supParamsBody({{"Cksum", "Cksum"}})).withoutChecksum().build();
    Decoded d = decode(bytes);
    EXPECT_FALSE(d.result.error);
    EXPECT_EQ(d.result.record.Blocks.size(), 23u);
    EXPECT_EQ(d.result.record.Blocks.at("Cksum").size(), 2u);
}

TEST(Directory, ListsEveryOccurrenceAndTakesEntryOneAsTheHeaderWithoutAMap)
{
    // "FxdParams" also occurs inside the supplier texts, before its own header.
    FxdFields fxd;
    fxd.groupIndex = 147000;
    std::string good =
        SorBuilder().add("SupParams", supParamsBody({{"x FxdParams y"}})).add("FxdParams", fxdParamsBody(fxd)).build();
    auto header = static_cast<std::int64_t>(good.rfind("FxdParams"));

    // With the map the stray name does not matter.
    Decoded d = decode(good);
    ASSERT_FALSE(d.result.error);
    EXPECT_EQ(d.result.record.BlockSpans.at("FxdParams").header, header);
    EXPECT_DOUBLE_EQ(d.result.record.FixedParams.IOR, 1.47);

    // Without it, entry 1 is the stray text, so the block starts there: the decoder
    // reads garbage, which is what the directory promises. It must not fail or read outside.
    Decoded b = decode(withBrokenMap(good));
    const auto& r = b.result.record;
    ASSERT_FALSE(b.result.error);
    auto offsets = r.Blocks.at("FxdParams");
    ASSERT_EQ(offsets.size(), 3u); // map table, stray text, header
    EXPECT_EQ(offsets[2], header);
    EXPECT_EQ(r.BlockSpans.at("FxdParams").header, offsets[1]);
    EXPECT_NE(r.FixedParams.IOR, 1.47);
    EXPECT_EQ(r.GetNext("SupParams"), "FxdParams");
    EXPECT_EQ(r.Blocks.at("Map"), std::vector<std::int64_t>{0});
    EXPECT_TRUE(r.Blocks.at("DataPts").empty());
}

TEST(Directory, NextBlockSkipsUnrecognisedNamesAndLastBlockRunsToTheEnd)
{
    // Found by their names (the map is broken), blocks run to the next recognised name.
    std::string bytes = withBrokenMap(SorBuilder()
                                          .add("MiscParams", cstr("first") + cstr("second"))
                                          .add("VendorOwnBlock", cstr("third"))
                                          .add("SupParams", supParamsBody({{"Maker"}}))
                                          .withoutChecksum()
                                          .build() +
                                      "Cksum" + std::string(1, '\0') + "Cksum");
    Decoded d = decode(bytes);
    const auto& r = d.result.record;
    ASSERT_FALSE(d.result.error);
    EXPECT_EQ(r.GetNext("MiscParams"), "SupParams");
    EXPECT_EQ(r.GetNext("Cksum"), "");
    EXPECT_EQ(r.GetNext("NoSuchBlock"), "");
    auto last = r.blockSpan("Cksum");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->end, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(r.MiscField1, "first");
    EXPECT_EQ(r.MiscField2, "second");
    EXPECT_EQ(r.BlockSpans.at("MiscParams").end, r.Blocks.at("SupParams")[1]);
}

TEST(Directory, BlockSpansFromTheMapOrFromTheNames)
{
    KeyEventFields ke;
    ke.events = {EventFields{}};
    ke.events[0].comment = "last";
    const std::string keyEvents = keyEventsBody(ke);
    auto build = [&](SorBuilder b) {
        return b.add("FxdParams", fxdParamsBody({})).add("KeyEvents", keyEvents).add("DataPts", dataPtsBody({1, 2}));
    };
    const std::string clean = build(SorBuilder()).build();
    // A vendor block and an empty LnkParams between the key events and the data points.
    SorBuilder withVendor;
    withVendor.add("FxdParams", fxdParamsBody({}))
        .add("KeyEvents", keyEvents)
        .add("NetTestTSI ", std::string(40, '\x02'))
        .addEmpty("LnkParams")
        .add("DataPts", dataPtsBody({1, 2}));
    const std::string interleaved = withVendor.build();
    // The name of a listed block missing at its offset.
    std::string misplaced = clean;
    misplaced[clean.rfind("DataPts")] = 'd';
    // Sizes that run past the end of the file.
    const std::string cut = clean.substr(0, clean.size() - 3);
    // Junk after the last block, with a second "Cksum" in it.
    const std::string junk = clean + "junk Cksum" + std::string(1, '\0') + "xx";

    auto at = [](const std::string& bytes, const std::string& name) {
        return static_cast<std::int64_t>(bytes.rfind(name));
    };
    const struct {
        const char* name;
        std::string bytes;
        std::string fallback; // the one diagnostic when the names are used, "" when the map is
        std::int64_t keyEventsEnd;
    } cases[] = {
        {"clean", clean, "", at(clean, "DataPts")},
        {"vendor block and empty entry", interleaved, "", at(interleaved, "NetTestTSI ")},
        {"junk after the last block", junk, "", at(junk, "DataPts")},
        {"name not at its offset", misplaced,
         "block map not used (DataPts is not at its listed offset " + std::to_string(at(misplaced, "dataPts")) + ")",
         at(clean, "Cksum")},
        {"sizes past the file's end", cut,
         "block map not used (the listed block sizes run past the end of the file (Cksum))", at(clean, "DataPts")},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.bytes);
        const auto& r = d.result.record;
        ASSERT_FALSE(d.result.error) << c.name;
        EXPECT_EQ(r.BlocksFromMap, c.fallback.empty()) << c.name;
        EXPECT_EQ(warningsStartingWith(d, "block map not used"), c.fallback.empty() ? 0 : 1) << c.name << d.log;
        EXPECT_TRUE(c.fallback.empty() || contains(d.log, c.fallback + ": blocks are found by their names\n")) << d.log;
        const sor::BlockSpan& span = r.BlockSpans.at("KeyEvents");
        EXPECT_EQ(span.header, at(c.bytes, "KeyEvents")) << c.name;
        EXPECT_EQ(span.body, span.header + 10) << c.name;
        EXPECT_EQ(span.end, c.keyEventsEnd) << c.name;
        ASSERT_EQ(r.Events.size(), 1u) << c.name;
        EXPECT_EQ(r.Events.at(1).Comment, "last") << c.name;
    }
}

// Decoding prints nothing; its warnings are values with their block and kind, and
// a vendor block's bytes are none of them. The callers that keep a log print them.
TEST(Warnings, ValuesWithBlockAndKindPrintedOnlyByTheirCaller)
{
    const std::string clean = SorBuilder()
                                  .add("GenParams", genParamsBody({}))
                                  .add("FxdParams", fxdParamsBody({}))
                                  .add("KeyEvents", keyEventsBody({}))
                                  .add("DataPts", dataPtsBody({}))
                                  .add("SupParams", supParamsBody({}))
                                  .add("SetupParams", std::string(40, '\x5a'))
                                  .build();
    std::string broken = SorBuilder().add("FxdParams", fxdParamsBody({}).substr(0, 20)).storedChecksum(0x1234).build();

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Decoded ok = decode(clean);
    Decoded bad = decode(broken);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_TRUE(ok.result.warnings.empty()) << ok.log;
    const std::vector<std::pair<std::string, sor::WarningKind>> expected = {
        {"SupParams", sor::WarningKind::MissingBlock},   {"GenParams", sor::WarningKind::MissingBlock},
        {"FxdParams", sor::WarningKind::TruncatedBlock}, {"DataPts", sor::WarningKind::MissingBlock},
        {"KeyEvents", sor::WarningKind::MissingBlock},   {"Cksum", sor::WarningKind::ChecksumMismatch},
    };
    std::vector<std::pair<std::string, sor::WarningKind>> got;
    for (const auto& w : bad.result.warnings)
        got.emplace_back(w.block, w.kind);
    EXPECT_EQ(got, expected) << bad.log;

    testing::internal::CaptureStderr();
    sor::logWarnings(bad.result.warnings);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d SupParams section is missing\n)")))
        << log;
    EXPECT_TRUE(contains(log, " checksum mismatch: stored 0x1234, computed 0x")) << log;
}

TEST(Directory, RevisionAndMissingMap)
{
    Decoded d = decode(standardTrace());
    EXPECT_DOUBLE_EQ(d.result.record.BellCoreVersion, 2.0);

    std::string noMap = standardTrace();
    noMap.replace(0, 3, "Xyz");
    Decoded m = decode(noMap);
    ASSERT_FALSE(m.result.error);
    EXPECT_EQ(m.result.record.BellCoreVersion, 0);
    EXPECT_TRUE(contains(m.log, "Map section is missing\n")) << m.log;
}

TEST(VendorBlocks, DumpsAndMiscTexts)
{
    std::string bytes = SorBuilder()
                            .add("SetupParams", std::string("\x01\x02", 2))
                            .add("AcqParam", std::string("\xaa\xbb\xcc", 3))
                            .add("MiscParams", cstr("one") + cstr(" two ") + cstr("three"))
                            .build();
    // Their bytes are debug lines, shown when asked for, and never warnings.
    logging::setDebugLines(true);
    testing::internal::CaptureStderr();
    Decoded d = decode(bytes);
    Decoded big = decode(SorBuilder().add("SetupParams", std::string(300, '\x02')).build());
    const std::string debug = testing::internal::GetCapturedStderr();
    logging::setDebugLines(false);
    ASSERT_FALSE(d.result.error);
    for (const auto& w : d.result.warnings)
        EXPECT_EQ(w.kind, sor::WarningKind::MissingBlock) << w.text; // the standard blocks this file lacks
    // The skip is 10 bytes whatever the name: "SetupParams" shows its final "s" and zero byte.
    EXPECT_TRUE(contains(debug, " setupParams 73000102\n")) << debug;
    // "AcqParam" (8 characters) skips its zero byte and the first body byte.
    EXPECT_TRUE(contains(debug, " AcqParams bbcc\n")) << debug;
    EXPECT_FALSE(contains(debug, "viewParams"));
    EXPECT_EQ(d.result.record.MiscField1, "one");
    EXPECT_EQ(d.result.record.MiscField2, "two");

    std::string single = SorBuilder().add("MiscParams", cstr("only")).build();
    Decoded s = decode(single);
    EXPECT_EQ(s.result.record.MiscField1, "only");
    EXPECT_EQ(s.result.record.MiscField2, "");

    // A long block shows its first 256 hex characters and its whole length.
    std::string shown = "7300"; // "s" and the zero byte after "SetupParam"
    while (shown.size() < 256)
        shown += "02";
    EXPECT_TRUE(contains(debug, "setupParams " + shown + "\xe2\x80\xa6 (302 bytes)\n")) << debug;
}

// One instrument writes the data points before the key events, with a scale factor
// of 1470: both blocks are read whatever their order, the levels scaled.
TEST(Directory, DataPointsBeforeTheKeyEventsWithTheirScaleFactor)
{
    KeyEventFields ke;
    ke.events = {EventFields{}};
    const auto build = [&](std::uint16_t scaleFactor) {
        return SorBuilder()
            .add("GenParams", genParamsBody({}))
            .add("SupParams", supParamsBody({}))
            .add("FxdParams", fxdParamsBody({}))
            .add("DataPts", dataPtsBody({10000, 20000, 30000}, scaleFactor))
            .add("KeyEvents", keyEventsBody(ke))
            .build();
    };
    const Decoded plain = decode(build(1000));
    const Decoded scaled = decode(build(1470));
    ASSERT_FALSE(scaled.result.error) << *scaled.result.error;
    EXPECT_EQ(scaled.log, "");
    EXPECT_TRUE(scaled.result.record.BlocksFromMap);
    EXPECT_EQ(scaled.result.record.Events.size(), 1u);
    ASSERT_EQ(scaled.result.record.DataPoints.size(), 3u);
    ASSERT_EQ(plain.result.record.DataPoints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(scaled.result.record.DataPoints[i].second, 1.47 * plain.result.record.DataPoints[i].second, 1e-9)
            << i;
}
