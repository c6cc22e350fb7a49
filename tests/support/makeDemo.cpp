// Writes the bundled demo trace:        tracelume-make-demo samples/demo.sor
// or a seed corpus for the fuzz target:  tracelume-make-demo --corpus DIR
// or a long generated trace:             tracelume-make-demo --samples N OUT.sor
#include "support/demoTrace.h"
#include "support/sorBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        std::perror(path.c_str());
    return static_cast<bool>(out);
}

// Small traces that reach every decoder: the fuzzer mutates from here.
bool writeCorpus(const std::string& dir)
{
    using namespace sortest;
    KeyEventFields ke;
    EventFields a;
    a.comment = "AB";
    EventFields b;
    b.number = 2;
    b.type = "1E9999LS";
    ke.events = {a, b};
    ke.totalLoss = 1500;
    std::string vendor = SorBuilder()
                             .add("KeyEvents", keyEventsBody(ke))
                             .add("WaveMTSParams", u16(1))
                             .add("SetupParams", u32(7))
                             .add("MiscParams", cstr("one") + cstr("two"))
                             .add("AcqParam", u32(9))
                             .build();

    // Revision 1: no names, shorter layouts, the data points before the key events.
    FxdFields fxd;
    fxd.sampleCounts = {4};
    std::string revisionOne = SorBuilder()
                                  .revisionOne()
                                  .add("GenParams", genParamsBody({}, 1))
                                  .add("SupParams", supParamsBody({}))
                                  .add("FxdParams", fxdParamsBody(fxd, 1))
                                  .add("DataPts", dataPtsBody({1000, 2000, 3000, 4000}, 1470))
                                  .add("KeyEvents", keyEventsBody(ke, 1))
                                  .add("HPEvent", u32(5))
                                  .build();
    // Odd maps: a vendor block and an empty entry between standard blocks, stale bytes
    // after the key-events summary, junk after the last block; and a map whose size
    // runs past the file, so that blocks are found by their names.
    std::string oddMap = SorBuilder()
                             .add("FxdParams", fxdParamsBody(fxd))
                             .add("KeyEvents", keyEventsBody(ke) + std::string(30, '\x01'))
                             .add("NetTestTSI ", u32(3))
                             .addEmpty("LnkParams")
                             .add("DataPts", dataPtsBody({1, 2, 3, 4, 5}))
                             .build() +
                         "junk Cksum";
    std::string brokenMap = standardTrace();
    brokenMap.replace(6, 4, u32(0x7fffffff));
    return writeFile(dir + "/standard.sor", standardTrace()) && writeFile(dir + "/vendor.sor", vendor) &&
           writeFile(dir + "/revision1.sor", revisionOne) && writeFile(dir + "/odd-map.sor", oddMap) &&
           writeFile(dir + "/broken-map.sor", brokenMap);
}

// A trace of `count` samples (2 bytes each) and 30 events, for memory measurements.
bool writeLarge(std::size_t count, const std::string& path)
{
    using namespace sortest;
    FxdFields fxd;
    fxd.sampleCounts = {static_cast<std::uint32_t>(count)};
    KeyEventFields ke;
    for (int i = 1; i <= 30; ++i) {
        EventFields e;
        e.number = static_cast<std::uint16_t>(i);
        e.travelTime = static_cast<std::uint32_t>(i) * 40000u;
        ke.events.push_back(e);
    }
    std::vector<std::uint16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::uint16_t>(5000 + (i / 1000) % 20000 + (i * 7919) % 300);
    return writeFile(path, SorBuilder()
                               .add("GenParams", genParamsBody({}))
                               .add("FxdParams", fxdParamsBody(fxd))
                               .add("KeyEvents", keyEventsBody(ke))
                               .add("DataPts", dataPtsBody(samples))
                               .build());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--corpus")
        return writeCorpus(argv[2]) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "--samples")
        return writeLarge(std::stoul(argv[2]), argv[3]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.sor | --corpus DIR\n", argv[0]);
        return 2;
    }
    return writeFile(argv[1], sortest::demoTrace()) ? 0 : 1;
}
