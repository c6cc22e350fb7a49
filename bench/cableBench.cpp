// A cable of 288 fibres of 30,000 samples each (the model cable of tests/cable, three
// joints), its joints found and every fibre measured at each, with 1 and 2 jobs: the
// traces storing no events (each one analysed) and storing the instrument's events.
// Goal on a 2-core machine: under 2 s for the cable with 2 jobs.
#include "cable/cable.h"
#include "cableModel.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFibres = 288;
constexpr std::size_t kSamples = 30000;

// The cable's traces in a folder of their own, written once per run; with
// `storedEvents`, each trace stores its joints as an instrument would.
std::vector<std::string> cableFiles(bool storedEvents)
{
    const cablemodel::Cable c = cablemodel::largeCable(kFibres, kSamples);
    const fs::path dir = fs::temp_directory_path() / "tracelume-cable-bench" / (storedEvents ? "stored" : "bare");
    fs::create_directories(dir);
    std::vector<std::string> files;
    for (std::size_t f = 0; f < kFibres; ++f) {
        pairmodel::TraceOptions options;
        options.wavelength = 1310;
        options.fiberId = "F" + std::to_string(f + 1);
        if (storedEvents) {
            options.events.push_back({0, "1F9999LS", 0, -45.0});
            for (std::size_t j = 0; j < c.joints.size(); ++j)
                if (c.losses[f][j] >= 0.05)
                    options.events.push_back({c.joints[j], "0F9999LS", c.losses[f][j], std::nullopt});
            options.events.push_back({c.base.end, "1E9999LS", 0, -14.0});
        }
        const std::string path = (dir / cablemodel::fileName(f)).string();
        std::ofstream(path, std::ios::binary) << pairmodel::traceFile(cablemodel::fibreAt(c, f, 1310), options);
        files.push_back(path);
    }
    return files;
}

void measureCable(benchmark::State& state)
{
    static const std::vector<std::string> bare = cableFiles(false);
    static const std::vector<std::string> stored = cableFiles(true);
    const std::vector<std::string>& files = state.range(1) != 0 ? stored : bare;
    cable::Options o;
    o.jobs = static_cast<int>(state.range(0));
    std::size_t joints = 0;
    for (auto _ : state) {
        const cable::Cable c = cable::cableOf(files, o);
        joints = c.tables.empty() ? 0 : c.tables.front().joints.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["joints"] = static_cast<double>(joints);
}
BENCHMARK(measureCable)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"jobs", "stored"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
