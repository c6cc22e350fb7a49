// Real traces from many instruments: each loads or is refused with a clear error.
#include "testUtil.h"

#include <filesystem>
#include <fstream>

using namespace sortest;
namespace fs = std::filesystem;

namespace {

fs::path realTraces()
{
    return fs::path(TRACELUME_REAL_TRACES_DIR);
}

Decoded decodeSample(const std::string& name)
{
    std::ifstream in(realTraces() / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return decode(bytes, name);
}

} // namespace

// Every real file agrees with its own map, revision 1 included, so every one opens
// (the revision-1 file was once refused) and none falls back to the search for names.
TEST(RealTraces, EveryFileLoadsThroughItsMap)
{
    int files = 0;
    for (const auto& entry : fs::directory_iterator(realTraces())) {
        if (entry.path().extension() != ".sor")
            continue;
        ++files;
        Decoded d = decodeSample(entry.path().filename().string());
        ASSERT_FALSE(d.result.error) << entry.path() << *d.result.error;
        EXPECT_EQ(d.result.record.Blocks.size(), 23u) << entry.path();
        EXPECT_TRUE(d.result.record.BlocksFromMap) << entry.path() << d.log;
        EXPECT_FALSE(contains(d.log, "truncated")) << entry.path() << d.log;
        EXPECT_FALSE(hasReadFailure(d)) << entry.path() << d.log;
        EXPECT_FALSE(contains(d.log, "do not fit")) << entry.path() << d.log;
    }
    EXPECT_GT(files, 0);
}

TEST(RealTraces, GoldenValues)
{

    Decoded optixs = decodeSample("optixs-sample1310-lowdr.sor");
    ASSERT_FALSE(optixs.result.error);
    const auto& o = optixs.result.record;
    EXPECT_EQ(o.GeneralParams.OTDRWavelength, "1310");
    EXPECT_DOUBLE_EQ(o.FixedParams.IOR, 1.475);
    EXPECT_EQ(o.FixedParams.PulseWidth.at(0), 1000);
    EXPECT_EQ(o.DataPoints.size(), 15736u);
    ASSERT_EQ(o.Events.size(), 3u);
    // Where the stored travel times put them (the instrument shows 2019.9 and 17065.4 m),
    // not moved to the nearest sample (2022.3 and 17067.8 m).
    EXPECT_NEAR(o.Events.at(2).EventLocM / 1e5, 2019.93, 0.01);
    EXPECT_NEAR(o.Events.at(3).EventLocM / 1e5, 17065.41, 0.01);
    EXPECT_EQ(o.FiberLength, o.Events.at(3).EventLocM);
    EXPECT_EQ(o.TotalLoss, 6.39);
    EXPECT_EQ(o.FixedParams.AO, -367); // signed

    // A language code whose first byte is 0, read field by field; signed slopes.
    Decoded cma = decodeSample("anritsu-cma4500-genparams.sor");
    ASSERT_FALSE(cma.result.error);
    const auto& c = cma.result.record;
    EXPECT_EQ(c.GeneralParams.FiberID, "045");
    EXPECT_EQ(c.GeneralParams.FiberType, "G.652");
    EXPECT_EQ(c.GeneralParams.OTDRWavelength, "1310");
    EXPECT_EQ(c.GeneralParams.LocationA, "SFT-25005-04");
    EXPECT_EQ(c.GeneralParams.LocationB, "SFT-25125-03");
    EXPECT_EQ(c.GeneralParams.BuildCondition, "");
    EXPECT_EQ(c.GeneralParams.Operator, "");
    EXPECT_EQ(c.SupplierParams.OTDRSupplier, "Anritsu");
    EXPECT_FALSE(contains(cma.log, "GenParams")) << cma.log;
    EXPECT_EQ(c.DataPoints.size(), 38029u);
    ASSERT_EQ(c.Events.size(), 21u);
    EXPECT_EQ(c.Events.at(6).Slope, -0.156);
    EXPECT_EQ(c.Events.at(16).Slope, -0.639);
    EXPECT_EQ(c.Events.at(3).RefLoss, std::nullopt); // non-reflective
    EXPECT_EQ(c.TotalLoss, std::nullopt);            // a summary of zeros
    EXPECT_EQ(c.FiberLength, std::nullopt);          // ends "out of range", not at an end of fibre
}

TEST(RealTraces, WhatEachWriterGetsRight)
{

    // A vendor block right after the key events, numbers from 2, a positive reflectance.
    Decoded anritsu = decodeSample("anritsu-mt9085.sor");
    ASSERT_FALSE(anritsu.result.error);
    const auto& a = anritsu.result.record;
    ASSERT_EQ(a.Events.size(), 3u);
    const double reflectances[] = {-34.156, -33.268, 4.014};
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(a.Events.at(n).RefLoss, reflectances[n - 2]) << n;
    EXPECT_EQ(a.TotalLoss, 3.034);
    EXPECT_EQ(a.ChecksumOk, true);

    // "DataPts" inside the fixed parameters, stale bytes after the key-events summary.
    Decoded fibercloud = decodeSample("fibercloud-fc3200-stray-name.sor");
    ASSERT_FALSE(fibercloud.result.error);
    const auto& fc = fibercloud.result.record;
    EXPECT_EQ(fc.DataPoints.size(), 16384u);
    ASSERT_EQ(fc.Events.size(), 2u);
    EXPECT_EQ(fc.Events.at(2).Comment, "");
    EXPECT_FALSE(fc.ChecksumOk); // stored as 0

    // Event numbers with gaps.
    Decoded wavetek = decodeSample("wavetek-mts5100-resaved.sor");
    ASSERT_FALSE(wavetek.result.error);
    std::vector<std::int64_t> numbers;
    for (const auto& [number, e] : wavetek.result.record.Events)
        numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(wavetek.result.record.Events.at(15).EventType, "1E9999LS");

    // The wavelength in whole nm.
    Decoded noyes = decodeSample("noyes-ofl280.sor");
    EXPECT_DOUBLE_EQ(noyes.result.record.FixedParams.ActualWL, 1550);

    // Revision 1.
    Decoded revision1 = decodeSample("hp-e6000-revision1.sor");
    ASSERT_FALSE(revision1.result.error);
    const auto& hp = revision1.result.record;
    EXPECT_DOUBLE_EQ(hp.BellCoreVersion, 1.0);
    EXPECT_EQ(hp.GeneralParams.OTDRWavelength, "1310");
    EXPECT_EQ(hp.SupplierParams.OTDRSupplier, "Hewlett Packard");
    EXPECT_DOUBLE_EQ(hp.FixedParams.IOR, 1.4711);
    EXPECT_EQ(hp.FixedParams.PulseWidth.at(0), 1000);
    EXPECT_EQ(hp.DataPoints.size(), 11776u);
    ASSERT_EQ(hp.Events.size(), 5u);
    EXPECT_EQ(hp.Events.at(1).RefLoss, -50);
    EXPECT_EQ(hp.Events.at(5).EventType, "1E9999LS");
    EXPECT_NEAR(hp.Events.at(5).EventLocM / 1e5, 50728, 2);
    EXPECT_EQ(hp.ChecksumOk, true);
}

// The samples lie at the instrument's distances, those of its events: sample 0 sits
// before the zero by the front panel's time in the trace (or the acquisition offset)
// and the user offset. Distances worked out by hand from each header's times
// (100 ps one way at the file's group index).
TEST(RealTraces, FirstSampleAtTheInstrumentsDistance)
{
    const struct {
        const char* file;
        double metres;
    } cases[] = {
        {"noyes-ofl280.sor", -547.25},               // user offset 24641 + front panel 2147 (= -acquisition offset)
        {"anritsu-cma4500-genparams.sor", -1071.71}, // front panel 52550: its blank lead-in
        {"anritsu-mt9085.sor", -10.22},              // front panel 500
        {"iit-mtp6000-cyrillic.sor", -2.63},         // acquisition offset -129
        {"optixs-sample1310-lowdr.sor", -7.46},      // acquisition offset -367
        {"exfo-maxtester730c.sor", 0},
        {"hp-e6000-revision1.sor", 0},
    };
    for (const auto& c : cases) {
        Decoded d = decodeSample(c.file);
        ASSERT_FALSE(d.result.error) << c.file;
        const auto& points = d.result.record.DataPoints;
        ASSERT_GT(points.size(), 1u) << c.file;
        EXPECT_NEAR(points.front().first / sor::kScaledPerMetre, c.metres, 0.01) << c.file;
        // The spacing stays the resolution's.
        EXPECT_NEAR(points[1].first - points[0].first, d.result.record.FixedParams.Resolution.front(), 0.001) << c.file;
    }
}
