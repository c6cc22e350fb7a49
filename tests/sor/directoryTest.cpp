#include "support/sorBuilder.h"
#include "testUtil.h"

#include <regex>

using namespace sortest;

TEST(Directory, FilesWithoutTwoChecksumNamesAreRejected)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"no checksum block", SorBuilder().add("GenParams", genParamsBody({})).withoutChecksum().build()},
        {"name only once", SorBuilder().add("SupParams", supParamsBody({{"Cksum"}})).withoutChecksum().build()},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.bytes, "/data/a.sor");
        ASSERT_TRUE(d.result.error) << c.name;
        EXPECT_EQ(*d.result.error, "/data/a.sor file has no checksum") << c.name;
        EXPECT_TRUE(d.result.record.Blocks.empty()) << c.name;
        EXPECT_EQ(d.result.record.Content, c.bytes);
        EXPECT_TRUE(d.log.empty()) << "no decoder runs: " << d.log;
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

TEST(Directory, ListsEveryOccurrenceAndTakesEntryOneAsTheHeader)
{
    // "FxdParams" also occurs inside the supplier texts, before its own header.
    std::string bytes =
        SorBuilder().add("SupParams", supParamsBody({{"x FxdParams y"}})).add("FxdParams", fxdParamsBody({})).build();
    Decoded d = decode(bytes);
    const auto& r = d.result.record;
    ASSERT_FALSE(d.result.error);
    auto fxd = r.Blocks.at("FxdParams");
    ASSERT_EQ(fxd.size(), 3u); // map table, stray text, header
    auto header = static_cast<std::int64_t>(bytes.rfind("FxdParams"));
    EXPECT_EQ(fxd[2], header);
    // Entry 1 is the stray text, so the block starts there: the decoder reads garbage,
    // which is what the directory promises. It must not fail or read outside.
    EXPECT_EQ(r.GetNext("SupParams"), "FxdParams");
    EXPECT_EQ(r.Blocks.at("Map"), std::vector<std::int64_t>{0});
    EXPECT_TRUE(r.Blocks.at("DataPts").empty());
}

TEST(Directory, NextBlockSkipsUnrecognisedNamesAndLastBlockRunsToTheEnd)
{
    std::string bytes = SorBuilder()
                            .add("MiscParams", cstr("first") + cstr("second"))
                            .add("VendorOwnBlock", cstr("third"))
                            .add("SupParams", supParamsBody({{"Maker"}}))
                            .withoutChecksum()
                            .build() +
                        "Cksum" + std::string(1, '\0') + "Cksum";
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
}

TEST(Directory, UnknownNameInGetNextIsLogged)
{
    sor::OtdrRawData r;
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.GetNext("Nope"), "");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Nope not found\n$)"))) << log;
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
    Decoded d = decode(bytes);
    ASSERT_FALSE(d.result.error);
    // The skip is 10 bytes whatever the name: "SetupParams" shows its final "s" and zero byte.
    EXPECT_TRUE(contains(d.log, "setupParams 73000102\n")) << d.log;
    // "AcqParam" (8 characters) skips its zero byte and the first body byte.
    EXPECT_TRUE(contains(d.log, "AcqParams bbcc\n")) << d.log;
    EXPECT_FALSE(contains(d.log, "viewParams"));
    EXPECT_EQ(d.result.record.MiscField1, "one");
    EXPECT_EQ(d.result.record.MiscField2, "two");

    std::string single = SorBuilder().add("MiscParams", cstr("only")).build();
    Decoded s = decode(single);
    EXPECT_EQ(s.result.record.MiscField1, "only");
    EXPECT_EQ(s.result.record.MiscField2, "");
}
