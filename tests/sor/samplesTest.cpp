// Real traces from many instruments: each loads or is refused with a clear error.
#include "testUtil.h"

#include <filesystem>
#include <fstream>

using namespace sortest;
namespace fs = std::filesystem;

namespace {

fs::path sharedSamples()
{
    return fs::path(TRACELUME_SHARED_SAMPLES_DIR);
}

Decoded decodeSample(const std::string& name)
{
    std::ifstream in(sharedSamples() / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return decode(bytes, name);
}

} // namespace

TEST(RealTraces, EveryFileLoadsOrIsRefusedCleanly)
{
    if (!fs::is_directory(sharedSamples()))
        GTEST_SKIP() << "no shared samples at " << sharedSamples();
    int files = 0;
    for (const auto& entry : fs::directory_iterator(sharedSamples())) {
        if (entry.path().extension() != ".sor")
            continue;
        ++files;
        Decoded d = decodeSample(entry.path().filename().string());
        if (d.result.error) {
            EXPECT_TRUE(contains(*d.result.error, "file has no checksum")) << entry.path();
            continue;
        }
        EXPECT_EQ(d.result.record.Blocks.size(), 23u) << entry.path();
    }
    EXPECT_GT(files, 0);
}

TEST(RealTraces, GoldenValues)
{
    if (!fs::is_directory(sharedSamples()))
        GTEST_SKIP() << "no shared samples at " << sharedSamples();

    Decoded optixs = decodeSample("optixs-sample1310-lowdr.sor");
    ASSERT_FALSE(optixs.result.error);
    const auto& o = optixs.result.record;
    EXPECT_EQ(o.GeneralParams.OTDRWavelength, "1310");
    EXPECT_DOUBLE_EQ(o.FixedParams.IOR, 1.475);
    EXPECT_EQ(o.FixedParams.PulseWidth.at(0), 1000);
    EXPECT_EQ(o.DataPoints.size(), 15736u);
    ASSERT_EQ(o.Events.size(), 3u);
    EXPECT_NEAR(o.Events.at(2).EventLocM / 1e5, 2020, 5);
    EXPECT_NEAR(o.Events.at(3).EventLocM / 1e5, 17065, 5);
    EXPECT_DOUBLE_EQ(o.FiberLength, o.Events.at(3).EventLocM);

    Decoded jdsu = decodeSample("jdsu-mts6000-1310.sor");
    ASSERT_FALSE(jdsu.result.error);
    const auto& j = jdsu.result.record;
    EXPECT_DOUBLE_EQ(j.FixedParams.IOR, 1.4675);
    EXPECT_EQ(j.FixedParams.PulseWidth.at(0), 30);
    EXPECT_EQ(j.DataPoints.size(), 7519u);
    ASSERT_EQ(j.Events.size(), 6u);
    EXPECT_NEAR(j.Events.at(1).EventLocM / 1e5, 1016, 2);
    EXPECT_NEAR(j.Events.at(6).EventLocM / 1e5, 2317, 2);

    Decoded revision1 = decodeSample("hp-e6000-revision1.sor");
    ASSERT_TRUE(revision1.result.error);
    EXPECT_EQ(*revision1.result.error, "hp-e6000-revision1.sor file has no checksum");
}
