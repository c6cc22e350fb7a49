// Writes the bundled demo trace:        tracelume-make-demo samples/demo.sor
// or a seed corpus for the fuzz target:  tracelume-make-demo --corpus DIR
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
    return writeFile(dir + "/standard.sor", standardTrace()) && writeFile(dir + "/vendor.sor", vendor);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--corpus")
        return writeCorpus(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.sor | --corpus DIR\n", argv[0]);
        return 2;
    }
    return writeFile(argv[1], sortest::demoTrace()) ? 0 : 1;
}
