// Which traces of a cable measured from both ends go together.
#include "bidir/pairing.h"

#include "pairModel.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// A readable trace: the empty last field is the error, which `unreadable` and `empty` set instead.
bidir::TraceId trace(std::string path, std::string fiberId, double wavelength)
{
    return {std::move(path), std::move(fiberId), wavelength, std::nullopt};
}

bidir::TraceId unreadable(std::string path)
{
    bidir::TraceId t;
    // Copied, not moved, as the error text is built from the same path afterwards.
    t.path = path;
    t.error = path + ": not a trace file";
    return t;
}

// As the reader says of a file with no bytes.
bidir::TraceId empty(std::string path)
{
    bidir::TraceId t;
    t.path = path;
    t.error = path + " is empty";
    return t;
}

} // namespace

// Names are tried first, and fibre id with wavelength serves those left over. Where F01.sor occurs
// twice at end A, the name decides nothing, so 1310 nm picks a/2/F01.sor and the 1550 nm trace
// stays unpaired. An id that fits several traces pairs none of them: one F05 from A against two
// from B leaves all three out.
TEST(Pairing, ByNameElseByFibreIdAndWavelength)
{
    const struct {
        const char* name;
        std::vector<bidir::TraceId> fromA, fromB;
        std::vector<std::pair<std::string, std::string>> pairs;
        // A piece may start in the middle of a reason, as the one beginning with a semicolon does,
        // so a case pins only the part it is about.
        std::vector<std::pair<std::string, std::string>> unpaired; // path, a piece of the reason
    } cases[] = {
        {"same names, any order",
         {trace("a/F01.sor", "F01", 1550), trace("a/F02.sor", "F02", 1550)},
         {trace("b/F02.sor", "F02", 1550), trace("b/F01.sor", "F01", 1550)},
         {{"a/F01.sor", "b/F01.sor"}, {"a/F02.sor", "b/F02.sor"}},
         {}},
        {"names differ: fibre id and wavelength",
         {trace("a/F01-A.sor", "F01", 1550), trace("a/F01-A-1310.sor", "F01", 1310)},
         {trace("b/x1.sor", "F01", 1310), trace("b/x2.sor", "F01", 1550)},
         {{"a/F01-A.sor", "b/x2.sor"}, {"a/F01-A-1310.sor", "b/x1.sor"}},
         {}},
        {"left over, each with its reason",
         {trace("a/F03.sor", "F03", 1550), unreadable("a/bad.sor"), trace("a/noid.sor", "", 1550),
          trace("a/F05.sor", "F05", 1550)},
         {trace("b/F04.sor", "F04", 1550), trace("b/F05a.sor", "F05", 1550), trace("b/F05b.sor", "F05", 1550)},
         {},
         {{"a/F03.sor", "no trace from end B is named F03.sor; no trace from end B has fibre id \"F03\" at 1550 nm"},
          {"a/bad.sor", "a/bad.sor: not a trace file"},
          {"a/noid.sor", "no trace from end B is named noid.sor; it has no fibre id to pair by"},
          {"a/F05.sor", "several traces have fibre id \"F05\" at 1550 nm"},
          {"b/F04.sor", "no trace from end A is named F04.sor; no trace from end A has fibre id \"F04\" at 1550 nm"},
          {"b/F05a.sor", "several traces have fibre id \"F05\" at 1550 nm"},
          {"b/F05b.sor", "several traces have fibre id \"F05\" at 1550 nm"}}},
        {"a name match comes first",
         {trace("a/F01.sor", "X", 1550), trace("a/other.sor", "X", 1550)},
         {trace("b/F01.sor", "X", 1550)},
         {{"a/F01.sor", "b/F01.sor"}},
         {{"a/other.sor", "; the trace from end B with fibre id \"X\" at 1550 nm is paired with another by its name"}}},
        {"the other end's trace of that name is empty",
         {trace("a/F04.sor", "F04", 1550)},
         {empty("b/F04.sor")},
         {},
         {{"a/F04.sor", "the trace from end B named F04.sor cannot be read: b/F04.sor is empty"},
          {"b/F04.sor", "b/F04.sor is empty"}}},
        {"a name twice at one end",
         {trace("a/1/F01.sor", "F01", 1550), trace("a/2/F01.sor", "F01", 1310)},
         {trace("b/F01.sor", "F01", 1310)},
         {{"a/2/F01.sor", "b/F01.sor"}},
         {{"a/1/F01.sor", "several traces are named F01.sor; no trace from end B has fibre id \"F01\" at 1550 nm"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bidir::Pairing p = bidir::pairFolders(c.fromA, c.fromB);
        ASSERT_EQ(p.pairs.size(), c.pairs.size());
        // Compared by index, so the order counts too: pairs follow end A's list, even where B's
        // files come in another order.
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            EXPECT_EQ(p.pairs[i].fromA, c.pairs[i].first);
            EXPECT_EQ(p.pairs[i].fromB, c.pairs[i].second);
        }
        // Traces left over are expected with end A's first, then B's, each in the order given. The
        // count is asserted first because the loop indexes both lists.
        ASSERT_EQ(p.unpaired.size(), c.unpaired.size());
        for (std::size_t i = 0; i < c.unpaired.size(); ++i) {
            EXPECT_EQ(p.unpaired[i].path, c.unpaired[i].first);
            EXPECT_NE(p.unpaired[i].reason.find(c.unpaired[i].second), std::string::npos) << p.unpaired[i].reason;
        }
    }
}

TEST(Pairing, TraceIdFromADecodedTrace)
{
    pairmodel::Link link;
    sor::SorResult loaded = sor::DecodeSor(pairmodel::traceFile(pairmodel::fromA(link), {1310, {}, {}}), "x.sor");
    // The padding is put in after decoding, so it is traceId that has to trim it to F07.
    loaded.record.GeneralParams.FiberID = "  F07 ";
    const bidir::TraceId id = bidir::traceId("x.sor", loaded);
    EXPECT_EQ(id.fiberId, "F07");
    EXPECT_EQ(id.wavelength, 1310);
    EXPECT_FALSE(id.error);

    // A failed read must reach the id as its error, and the text has to carry the full path that
    // was read, not just the y.sor given to traceId.
    const bidir::TraceId bad = bidir::traceId("y.sor", sor::ReadSorFile("/nonexistent/y.sor"));
    ASSERT_TRUE(bad.error);
    EXPECT_NE(bad.error->find("/nonexistent/y.sor"), std::string::npos);
}
