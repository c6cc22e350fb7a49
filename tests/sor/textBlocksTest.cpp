#include "support/sorBuilder.h"
#include "testUtil.h"

using namespace sortest;

namespace {

sor::GenParam genFrom(const std::string& body, std::string* log = nullptr)
{
    Decoded d = decode(SorBuilder().add("GenParams", body).build());
    if (log)
        *log = d.log;
    return d.result.record.GeneralParams;
}

} // namespace

TEST(GenParams, StandardLayout)
{
    sor::GenParam g = genFrom(genParamsBody({}));
    EXPECT_EQ(g.Lang, "EN");
    EXPECT_EQ(g.CableID, "CABLE1");
    EXPECT_EQ(g.FiberID, "FIBER1");
    EXPECT_EQ(g.FiberType, "G.652");
    EXPECT_EQ(g.OTDRWavelength, "1550");
    EXPECT_EQ(g.LocationA, "Site A");
    EXPECT_EQ(g.LocationB, "Site B");
    EXPECT_EQ(g.CableCode, "CC");
    EXPECT_EQ(g.BuildCondition, "BC");
    EXPECT_EQ(g.Operator, "Operator");
    EXPECT_EQ(g.Comment, "Comment");
}

TEST(GenParams, LayoutCases)
{
    GenFields langOnly;
    langOnly.cableId = "";
    GenFields padded;
    padded.locationB = "  far end \t";
    padded.wavelength = 1310;
    GenFields shifted;
    shifted.userOffset = 7; // a non-zero byte among the eight after the build condition

    sor::GenParam g1 = genFrom(genParamsBody(langOnly));
    EXPECT_EQ(g1.Lang, "EN");
    EXPECT_EQ(g1.CableID, "");

    sor::GenParam g2 = genFrom(genParamsBody(padded));
    EXPECT_EQ(g2.LocationB, "far end");
    EXPECT_EQ(g2.OTDRWavelength, "1310");

    sor::GenParam g3 = genFrom(genParamsBody(shifted));
    EXPECT_EQ(g3.Operator, "Comment");
    EXPECT_EQ(g3.Comment, "");
}

TEST(GenParams, ShortPartsLeaveTheirFieldsEmpty)
{
    std::string log;
    // Part 0 is one byte; part 2 holds only the fibre type.
    std::string body = cstr("E") + cstr("F") + u16(652) + std::string(1, '\0');
    sor::GenParam g = genFrom(body, &log);
    EXPECT_EQ(g.Lang, "E");
    EXPECT_EQ(g.CableID, "");
    EXPECT_EQ(g.FiberType, "G.652");
    EXPECT_EQ(g.OTDRWavelength, "");
    EXPECT_EQ(g.LocationA, "");
    EXPECT_TRUE(contains(log, "GenParams section is truncated")) << log;
}

TEST(GenParams, WhiteSpaceAtTheStartOfPartTwoIsLostBeforeTheCut)
{
    GenFields f;
    f.fiberType = 0x0220; // first byte is a blank
    sor::GenParam g = genFrom(genParamsBody(f));
    // Bytes 20 02 0e 06 "Site A": the blank goes, so every field is cut one byte late.
    EXPECT_EQ(g.FiberType, "G.3586");     // 02 0e
    EXPECT_EQ(g.OTDRWavelength, "21254"); // 06 'S'
    EXPECT_EQ(g.LocationA, "ite A");
}

TEST(SupParams, FieldsAndShortBlock)
{
    Decoded d = decode(SorBuilder().add("SupParams", supParamsBody({{"A", " B ", "C", "D", "E"}})).build());
    const auto& s = d.result.record.SupplierParams;
    EXPECT_EQ(s.OTDRSupplier, "A");
    EXPECT_EQ(s.OTDRName, "B");
    EXPECT_EQ(s.OTDRModuleSN, "E");
    EXPECT_EQ(s.OTDRswVersion, "");
    EXPECT_EQ(s.OTDROtherInfo, "");

    // Text after the last zero byte is never used.
    Decoded t = decode(SorBuilder().add("SupParams", cstr("A") + "tail").build());
    EXPECT_EQ(t.result.record.SupplierParams.OTDRSupplier, "A");
    EXPECT_EQ(t.result.record.SupplierParams.OTDRName, "");
}

TEST(TextBlocks, MissingBlocksAreLogged)
{
    Decoded d = decode(SorBuilder().build());
    ASSERT_FALSE(d.result.error);
    for (const char* line :
         {"SupParams section is missing", "GenParams section is missing", "FxdParams section is missing",
          "DataPts section is missing", "KeyEvents section is missing"})
        EXPECT_TRUE(contains(d.log, line)) << line;
    EXPECT_TRUE(d.result.record.Events.empty());
    EXPECT_EQ(d.result.record.GeneralParams.FiberType, "");
}
