/*
 * Tests how the text-bearing blocks, GenParams and SupParams, are split into fields. Each test
 * builds a block body, wraps it in a small file with SorBuilder, decodes that and compares the
 * fields and often the warnings. The bodies are varied in three ways: zero bytes inside binary
 * fields, blanks around texts, and blocks cut short. The last test adds no block at all and
 * expects a warning for each missing one.
 */
#include "support/sorBuilder.h"
#include "testUtil.h"

using namespace sortest;

namespace {

// The body must already be laid out for the same revision, since this only chooses the file's
// format around it. The log is copied out only when the caller passes a string for it.
sor::GenParam genFrom(const std::string& body, int revision = 2, std::string* log = nullptr)
{
    SorBuilder builder;
    if (revision == 1)
        builder.revisionOne();
    Decoded d = decode(builder.add("GenParams", body).build());
    if (log)
        *log = d.log;
    return d.result.record.GeneralParams;
}

} // namespace

TEST(GenParams, StandardLayout)
{
    // The empty braces take the builder's default field values, which are the ones expected below.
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

// Zero bytes in the fixed-width and numeric fields are data: every field after them
// keeps its own value, in both revisions.
TEST(GenParams, FieldsAreWalkedNotCutAtZeroBytes)
{
    struct Case {
        const char* name;
        GenFields fields;
        int revision;
    };
    std::vector<Case> cases;
    // Each case starts again from the defaults, so it differs from them only in what its name
    // says. Both revisions run through the same list.
    for (int revision : {1, 2}) {
        GenFields f;
        // The length has to be given, as the literal would otherwise end at its leading zero byte
        // and leave the code empty.
        f.lang = std::string("\0\xb8", 2); // garbage language code, first byte 0
        cases.push_back({"language starting with 0", f, revision});
        f = {};
        f.fiberType = 0;
        cases.push_back({"fibre type 0", f, revision});
        f = {};
        // Stored low byte first, as 0x20 0x02. The number is 544, so revision 2 must give "G.544";
        // a reader that treated the field as text would trim the blank.
        f.fiberType = 0x0220; // first byte a blank, second 2
        cases.push_back({"fibre type with a blank byte", f, revision});
        f = {};
        f.wavelength = 0x0500; // 1280 nm: first byte 0
        cases.push_back({"wavelength with a zero byte", f, revision});
        f = {};
        f.buildCondition = std::string(2, '\0');
        cases.push_back({"build condition of zero bytes", f, revision});
        f = {};
        // The bytes are 07 00 00 00, so a reader that skipped zeros to find the operator's name
        // would start in the wrong place.
        f.userOffset = 7; // a non-zero byte among the zeros
        f.userOffsetDistance = 0x00ff0000;
        cases.push_back({"non-zero user offset", f, revision});
        f = {};
        f.cableId = "";
        f.locationA = "";
        cases.push_back({"empty texts", f, revision});
    }
    for (const auto& c : cases) {
        std::string log;
        const GenFields& f = c.fields;
        sor::GenParam g = genFrom(genParamsBody(f, c.revision), c.revision, &log);
        const std::string name = std::string(c.name) + ", revision " + std::to_string(c.revision);
        EXPECT_EQ(g.CableID, f.cableId) << name;
        EXPECT_EQ(g.FiberID, f.fiberId) << name;
        // 0 is "none", as revision 1, which has no such field, says too.
        EXPECT_EQ(g.FiberType, c.revision == 2 && f.fiberType != 0 ? "G." + std::to_string(f.fiberType) : "") << name;
        EXPECT_EQ(g.OTDRWavelength, std::to_string(f.wavelength)) << name;
        EXPECT_EQ(g.LocationA, f.locationA) << name;
        EXPECT_EQ(g.LocationB, f.locationB) << name;
        EXPECT_EQ(g.CableCode, f.cableCode) << name;
        // A build condition that starts with a zero byte counts as empty, not as a text of two
        // zero bytes.
        EXPECT_EQ(g.BuildCondition, f.buildCondition[0] == '\0' ? "" : f.buildCondition) << name;
        EXPECT_EQ(g.Operator, f.operatorName) << name;
        EXPECT_EQ(g.Comment, f.comment) << name;
        // Zero bytes are valid content, so they must not set off the truncation warning either.
        EXPECT_FALSE(contains(log, "GenParams")) << name << log;
    }
}

TEST(GenParams, TextsAreTrimmed)
{
    GenFields padded;
    // Blanks and tabs go from both ends, while the blank between the words stays.
    padded.locationB = "  far end \t";
    sor::GenParam g = genFrom(genParamsBody(padded));
    EXPECT_EQ(g.LocationB, "far end");
    EXPECT_EQ(g.Lang, "EN");
}

// Only a walk that runs past the block's end is truncated; its fields up to there stay.
TEST(GenParams, ShortBlocks)
{
    // The cut bodies below are made from this one or by hand. Finding "BC" and adding 4 keeps the
    // build condition and two of the user offset's four bytes. In the handmade body the language
    // takes just the two letters, so the zero byte after "EN" is an empty cable ID, "F" is the
    // fibre ID, and 0x8c is the low half of 652 (0x028c). Half a number must not be reported as a
    // fibre type.
    const std::string full = genParamsBody({});
    const struct {
        const char* name;
        std::string body;
        const char* fiberType;
        const char* wavelength;
        const char* operatorName;
        // Whether the truncation warning is expected. A last text without its zero byte is enough
        // to cause it, even though the operator before it is still read.
        bool truncated;
    } cases[] = {
        {"whole", full, "G.652", "1550", "Operator", false},
        {"comment without its zero byte", full.substr(0, full.size() - 1), "G.652", "1550", "Operator", true},
        {"ends in the user offset", full.substr(0, full.find("BC") + 4), "G.652", "1550", "", true},
        {"ends in the fibre type", cstr("EN") + cstr("F") + std::string(1, '\x8c'), "", "", "", true},
        {"one byte", "E", "", "", "", true},
    };
    for (const auto& c : cases) {
        std::string log;
        sor::GenParam g = genFrom(c.body, 2, &log);
        EXPECT_EQ(g.FiberType, c.fiberType) << c.name;
        EXPECT_EQ(g.OTDRWavelength, c.wavelength) << c.name;
        EXPECT_EQ(g.Operator, c.operatorName) << c.name;
        EXPECT_EQ(contains(log, "GenParams section is truncated"), c.truncated) << c.name << log;
    }
}

TEST(SupParams, FieldsAndShortBlock)
{
    // Only five texts are given; the fields after the fifth must read as empty. The blanks around
    // "B" check that trimming applies to this block too.
    Decoded d = decode(SorBuilder().add("SupParams", supParamsBody({{"A", " B ", "C", "D", "E"}})).build());
    const auto& s = d.result.record.SupplierParams;
    EXPECT_EQ(s.OTDRSupplier, "A");
    EXPECT_EQ(s.OTDRName, "B");
    EXPECT_EQ(s.OTDRModuleSN, "E");
    EXPECT_EQ(s.OTDRswVersion, "");
    EXPECT_EQ(s.OTDROtherInfo, "");

    // Text after the last zero byte is never used.
    Decoded t = decode(SorBuilder().add("SupParams", cstr("A") + "tail").build());
    // "tail" has no zero byte to end it, so it must not become the second field, the OTDR name.
    EXPECT_EQ(t.result.record.SupplierParams.OTDRSupplier, "A");
    EXPECT_EQ(t.result.record.SupplierParams.OTDRName, "");
}

TEST(TextBlocks, MissingBlocksAreLogged)
{
    // No block is added, yet the file still loads: missing blocks are warnings, not errors.
    Decoded d = decode(SorBuilder().build());
    ASSERT_FALSE(d.result.error);
    for (const char* line :
         {"SupParams section is missing", "GenParams section is missing", "FxdParams section is missing",
          "DataPts section is missing", "KeyEvents section is missing"})
        EXPECT_TRUE(contains(d.log, line)) << line;
    EXPECT_TRUE(d.result.record.Events.empty());
    EXPECT_EQ(d.result.record.GeneralParams.FiberType, "");
}
