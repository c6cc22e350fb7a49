// Revision-1 files: no names before the map or the blocks, shorter field layouts.
#include "support/sorBuilder.h"
#include "testUtil.h"

using namespace sortest;

namespace {

// Both tests below start from this file. Fields that revision 1 lacks are given non-zero values on
// purpose: if a builder or the reader used the wrong layout, they would show up or shift the
// fields after them.
std::string revisionOneTrace()
{
    GenFields gen;
    gen.wavelength = 1310;
    gen.userOffset = 0; // the operator and the comment follow its 4 zero bytes
    gen.operatorName = "Op1";
    gen.comment = "C1";
    FxdFields fxd;
    // In tenths of a nanometre: 13100 is read back as 1310.
    fxd.actualWavelength = 13100;
    fxd.aod = 77;             // not in revision 1: not written
    fxd.averagingTime = 1800; // not in revision 1: not written
    fxd.pulseWidths = {1000};
    fxd.sampleCounts = {3};
    // The index times 100000, so 147000 reads as 1.47.
    fxd.groupIndex = 147000;
    // Tenths of a dB stored without the sign: 815 reads as -81.5.
    fxd.backscatter = 815;
    fxd.averages = 30;
    KeyEventFields ke;
    EventFields launch;
    launch.number = 1;
    // Thousandths of a dB: -50000 reads as -50, and the total loss of 3500 below as 3.5.
    launch.reflectance = -50000;
    launch.type = "1F9999LS";
    launch.comment = " ";
    launch.markers[0] = 9; // not in revision 1: not written
    EventFields end;
    end.number = 2;
    end.travelTime = 10000;
    end.type = "1E9999LS";
    end.comment = "end";
    ke.events = {launch, end};
    ke.totalLoss = 3500;
    ke.orl = 30000;
    // The data points before the key events, as the revision-1 writers put them.
    return SorBuilder()
        .revisionOne()
        .add("GenParams", genParamsBody(gen, 1))
        .add("SupParams", supParamsBody({}))
        .add("FxdParams", fxdParamsBody(fxd, 1))
        .add("DataPts", dataPtsBody({1000, 2000, 3000}))
        .add("KeyEvents", keyEventsBody(ke, 1))
        .add("HPEvent", std::string(12, '\x05'))
        .build();
}

} // namespace

TEST(RevisionOne, OpensWithTheRevisionOneLayouts)
{
    const std::string bytes = revisionOneTrace();
    // The explicit length of 4 keeps the zero byte in the expected string; without it the
    // comparison would be with three characters and could never match.
    ASSERT_NE(bytes.substr(0, 4), std::string("Map\0", 4));
    Decoded d = decode(bytes);
    ASSERT_FALSE(d.result.error) << *d.result.error;
    const sor::OtdrRawData& r = d.result.record;
    EXPECT_DOUBLE_EQ(r.BellCoreVersion, 1.0);
    EXPECT_TRUE(r.RevisionOne);
    EXPECT_TRUE(r.BlocksFromMap);
    // No name stands in front of a revision-1 block, so its body begins where the block does.
    EXPECT_EQ(r.BlockSpans.at("GenParams").body, r.BlockSpans.at("GenParams").header);
    // This also covers the HPEvent block: a block the reader has no fields for must not cause a
    // warning.
    EXPECT_EQ(d.log, "") << "a clean file has nothing to report";

    const sor::GenParam& g = r.GeneralParams;
    EXPECT_EQ(g.Lang, "EN");
    EXPECT_EQ(g.CableID, "CABLE1");
    EXPECT_EQ(g.FiberID, "FIBER1");
    EXPECT_EQ(g.FiberType, ""); // not stored in revision 1
    EXPECT_EQ(g.OTDRWavelength, "1310");
    EXPECT_EQ(g.LocationA, "Site A");
    EXPECT_EQ(g.LocationB, "Site B");
    EXPECT_EQ(g.CableCode, "CC");
    EXPECT_EQ(g.BuildCondition, "BC");
    EXPECT_EQ(g.Operator, "Op1");
    EXPECT_EQ(g.Comment, "C1");
    EXPECT_EQ(r.SupplierParams.OTDROtherInfo, "Other");

    const sor::FixInfo& f = r.FixedParams;
    EXPECT_EQ(*f.DateTime, 1700000000);
    EXPECT_EQ(f.Unit, "mt");
    EXPECT_DOUBLE_EQ(f.ActualWL, 1310);
    EXPECT_EQ(f.PulseWidth, std::vector<std::int64_t>{1000});
    EXPECT_EQ(f.SampleQTY, std::vector<std::int64_t>{3});
    EXPECT_DOUBLE_EQ(f.IOR, 1.47);
    EXPECT_DOUBLE_EQ(f.Backscattering, -81.5);
    EXPECT_EQ(f.Averaging, 30);
    // The 1800 and 77 set in the fixture must not come through; absent fields read as 0.
    EXPECT_EQ(f.AveragingTime, 0);
    EXPECT_EQ(f.AOD, 0);

    ASSERT_EQ(r.DataPoints.size(), 3u);
    // Samples are thousandths of a dB with the sign turned: 3000 becomes -3.0.
    EXPECT_DOUBLE_EQ(r.DataPoints[2].second, -3.0);

    ASSERT_EQ(r.Events.size(), 2u);
    EXPECT_EQ(r.Events.at(1).RefLoss, -50);
    EXPECT_EQ(r.Events.at(1).EventType, "1F9999LS");
    // The launch event's marker of 9 was not written, so 0 is expected.
    EXPECT_EQ(r.Events.at(1).EndOfPreviousEvent, 0);
    EXPECT_EQ(r.Events.at(2).EventType, "1E9999LS");
    EXPECT_EQ(r.Events.at(2).Comment, "end");
    EXPECT_GT(r.Events.at(2).EventLocM, 0);
    EXPECT_EQ(r.FiberLength, r.Events.at(2).EventLocM);
    EXPECT_EQ(r.TotalLoss, 3.5);
    EXPECT_EQ(r.ORL, 30);
    EXPECT_EQ(r.ChecksumOk, true);
}

// Checks that a broken map is fatal here, whereas a revision-2 file can still be searched for its
// block names.
TEST(RevisionOne, WithoutAUsableMapNothingIsKnown)
{
    // Revision 1 has no block names to fall back on.
    std::string bytes = revisionOneTrace();
    // The size takes bytes 2 to 5, lowest byte first. With 0xff at the bottom and 0x7f at the top
    // it is at least 0x7f0000ff, over two thousand million bytes and far beyond the file's end,
    // whatever the two middle bytes hold.
    bytes[2] = '\xff'; // the map's size
    bytes[5] = '\x7f';
    Decoded d = decode(bytes, "old.sor");
    ASSERT_TRUE(d.result.error);
    // The whole message is compared, so the name given to decode has to appear in it.
    EXPECT_EQ(*d.result.error, "old.sor is not a trace file: it has no block map and no known block");
}
