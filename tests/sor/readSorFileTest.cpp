/*
 * Exercises loading from disk and decoding whole traces, from file-system errors to damaged bytes.
 * The disk tests write files into a per-process directory, hand their paths to ReadSorFile and
 * remove the directory at the end. The demo tests tie the committed sample to its builder and pin
 * the decoded values. The last test gathers damaged byte strings first and then decodes each of
 * them in one loop, so a new kind of damage needs just one more entry in the list.
 */
#include "support/demoTrace.h"
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace sortest;
namespace fs = std::filesystem;

namespace {

// The process id keeps test programs running at the same time out of each other's files. Repeated
// calls within one process give the same directory, since create_directories accepts one that is
// already there.
fs::path tempDir()
{
    fs::path dir = fs::temp_directory_path() / ("tracelume-sor-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened gives an empty string, not an exception, so the caller's comparison
// is what reports it.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ReadSorFile, FileSystemFailuresAreReturnedNotFatal)
{
    fs::path dir = tempDir();
    fs::path big = dir / "huge.sor";
    {
        // The inner scope closes the stream, so that the file exists and nothing is pending when
        // resize_file sets its length.
        std::ofstream out(big, std::ios::binary);
    }
    fs::resize_file(big, 65LL * 1024 * 1024); // sparse: costs no disk
    fs::path locked = dir / "locked.sor";
    // The unnamed stream closes at the end of the statement, so the byte is written before the
    // permissions go.
    std::ofstream(locked) << "x";
    fs::permissions(locked, fs::perms::none);

    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {dir / "missing.sor", "No such file or directory"},
        {dir, "Is a directory"},
        {big, "larger than any trace file"},
        {locked, getuid() == 0 ? "" : "Permission denied"}, // root reads anything
    };
    for (const auto& c : cases) {
        // An empty reason marks a case that cannot be provoked here: for root the locked file
        // would open normally.
        if (*c.reason == '\0')
            continue;
        sor::SorResult r = sor::ReadSorFile(c.path.string());
        // Must be an ASSERT, because the next lines dereference the error.
        ASSERT_TRUE(r.error) << c.path;
        EXPECT_TRUE(contains(*r.error, c.path.string())) << *r.error;
        EXPECT_TRUE(contains(*r.error, c.reason)) << *r.error;
        EXPECT_TRUE(r.record.Content.empty());
        EXPECT_TRUE(r.record.Blocks.empty());
    }
    fs::remove_all(dir);
}

TEST(ReadSorFile, ReadsFromDiskAsFromMemory)
{
    fs::path file = tempDir() / "standard.sor";
    std::string bytes = standardTrace();
    std::ofstream(file, std::ios::binary) << bytes;
    // Keeps whatever the load prints out of the test's output. The capture has to be ended by
    // GetCapturedStderr, whose text is dropped here.
    testing::internal::CaptureStderr();
    sor::SorResult r = sor::ReadSorFile(file.string());
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.record.FileName, file.string());
    EXPECT_EQ(r.record.Content, bytes);
    // Two hex digits for each byte of the file.
    EXPECT_EQ(r.record.HexContent.size(), 2 * bytes.size());
    EXPECT_EQ(r.record.HexContent.substr(0, 8), "4d617000"); // "Map" and its zero byte
    EXPECT_EQ(r.record.DataPoints.size(), 4u);
    fs::remove_all(file.parent_path());
}

TEST(DemoTrace, CommittedFileIsWhatTheBuilderMakes)
{
    std::string committed = readFile(fs::path(TRACELUME_SAMPLES_DIR) / "demo.sor");
    EXPECT_EQ(committed, demoTrace()) << "regenerate with tracelume-make-demo samples/demo.sor";
}

TEST(DemoTrace, GoldenValues)
{
    Decoded d = decode(demoTrace(), "demo.sor");
    ASSERT_FALSE(d.result.error);
    const sor::OtdrRawData& r = d.result.record;
    EXPECT_EQ(r.GeneralParams.OTDRWavelength, "1550");
    EXPECT_EQ(r.GeneralParams.FiberType, "G.652");
    EXPECT_EQ(r.GeneralParams.LocationA, "Central Office North");
    EXPECT_EQ(r.SupplierParams.OTDRName, "Demo OTDR");
    EXPECT_DOUBLE_EQ(r.FixedParams.IOR, 1.4682);
    EXPECT_EQ(r.FixedParams.PulseWidth, std::vector<std::int64_t>{100});
    EXPECT_EQ(*r.FixedParams.DateTime, 1793698860);
    // Distances are held in units of 1e-5 m, so 12000 m is stored as about 1.2e9.
    EXPECT_NEAR(r.FixedParams.Range[0] / 1e5, 12000, 1);
    EXPECT_EQ(r.DataPoints.size(), 6000u);
    ASSERT_EQ(r.Events.size(), 4u);
    const double expectedMetres[] = {0, 3500, 6800, 10210};
    // Events are keyed by their number, which starts at 1 here: i = 3 compares event 4 with 10210
    // m.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r.Events.at(i + 1).EventLocM / 1e5, expectedMetres[i], 2.0) << i;
    EXPECT_EQ(r.FiberLength, r.Events.at(4).EventLocM);
    EXPECT_EQ(r.TotalLoss, 2.43);
    EXPECT_DOUBLE_EQ(r.BellCoreVersion, 2.0);
    // A clean file logs nothing but its missing optional blocks.
    EXPECT_FALSE(contains(d.log, "truncated")) << d.log;
    EXPECT_FALSE(hasReadFailure(d)) << d.log;
}

TEST(Malformed, NoInputCrashesHangsOrReadsOutside)
{
    // Every prefix of a complete trace, plus targeted corruptions. Run under the
    // sanitizers, any read outside a buffer fails the test.
    const std::string good = standardTrace();
    std::vector<std::string> inputs;
    // The lengths go up in threes: 0, 3, 6 and so on. The checksum name is appended twice so that
    // a cut file still has a block name to be found.
    for (std::size_t n = 0; n <= good.size(); n += 3)
        inputs.push_back(good.substr(0, n) + "Cksum" + std::string(1, '\0') + "Cksum");
    auto corrupt = [&](const std::string& name, std::size_t offset, const std::string& bytes) {
        // The last occurrence of the name is the one in front of the block itself, as the map at
        // the start of the file lists the same names. Adding the name's length and 1 for its zero
        // byte makes the offset count from the body's first byte. Overwriting in place leaves
        // every other position as it was.
        std::string s = good;
        std::size_t at = s.rfind(name) + name.size() + 1 + offset;
        s.replace(at, bytes.size(), bytes);
        inputs.push_back(s);
    };
    corrupt("FxdParams", 16, u16(65535));       // absurd pulse width count
    corrupt("FxdParams", 26, u32(0xffffffffu)); // absurd sample count
    corrupt("FxdParams", 18 + 10, u32(0));      // group index 0
    corrupt("KeyEvents", 0, u16(65535));        // absurd event count
    corrupt("DataPts", 0, u32(0xffffffffu));
    // Odd maps: absurd or zero block counts, a map smaller than its table, listed
    // sizes of 0 and of 2^32 - 1 (the first entry's size follows "GenParams", its
    // zero byte and its revision).
    auto mapField = [&](std::size_t offset, const std::string& bytes) {
        // Offsets count from the start of the file: "Map" and its zero byte at 0, revision at 4,
        // map size at 6, block count at 10, first entry's name at 12, its revision at 22 and its
        // size at 24.
        std::string s = good;
        s.replace(offset, bytes.size(), bytes);
        inputs.push_back(s);
    };
    mapField(10, u16(65535));
    mapField(10, u16(0));
    // 12 bytes end right after the block count, so no table entry lies inside the map.
    mapField(6, u32(12));
    mapField(24, u32(0xffffffffu));
    mapField(24, u32(0));
    // Revision 1: every prefix, with no names to fall back on.
    KeyEventFields ke;
    ke.events = {EventFields{}};
    FxdFields fxd;
    fxd.sampleCounts = {3};
    const std::string old = SorBuilder()
                                .revisionOne()
                                .add("FxdParams", fxdParamsBody(fxd, 1))
                                .add("DataPts", dataPtsBody({1, 2, 3}))
                                .add("KeyEvents", keyEventsBody(ke, 1))
                                .build();
    // These prefixes get no checksum name appended, so the map is all the reader has.
    for (std::size_t n = 0; n <= old.size(); n += 2)
        inputs.push_back(old.substr(0, n));
    // Names only, no bodies, in every order.
    inputs.push_back("KeyEvents\0DataPts\0FxdParams\0GenParams\0SupParams\0MiscParams\0Cksum\0Cksum");
    inputs.push_back("Cksum\0Cksum\0KeyEvents\0KeyEvents\0DataPts\0DataPts\0GenParams\0GenParams\0Map");
    inputs.push_back("WaveMTSParams WaveMTSParams Cksum Cksum");

    for (const auto& bytes : inputs) {
        Decoded d = decode(bytes);
        EXPECT_EQ(d.result.record.Content, bytes);
        // The counts stored in the file may claim up to 2^32 - 1 items; what is kept must stay
        // bounded by the bytes really there.
        EXPECT_LE(d.result.record.DataPoints.size(), bytes.size());
        EXPECT_LE(d.result.record.FixedParams.PulseWidth.size(), bytes.size());
    }
}
