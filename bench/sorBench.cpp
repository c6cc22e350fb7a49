// ReadSorFile on the demo trace, the largest real trace, and a generated trace of
// 60,000 samples and 30 events. "heap/file" is the heap the returned record holds,
// divided by the file's size; "heap/record" divides it by what the record must
// hold (the bytes, their hex text and 16 bytes per data point), so 1.0 means no waste.
#include "log/log.h"
#include "sor/otdrRawData.h"
#include "support/sorBuilder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <malloc.h>

namespace fs = std::filesystem;

namespace {

std::string generatedTrace()
{
    using namespace sortest;
    FxdFields fxd;
    // This count equals the length of the samples vector below; change both together.
    fxd.sampleCounts = {60000};
    KeyEventFields ke;
    for (int i = 1; i <= 30; ++i) {
        EventFields e;
        e.number = static_cast<std::uint16_t>(i);
        // The travel times rise in equal steps to 1,200,000 at event 30, well within 32 bits.
        e.travelTime = static_cast<std::uint32_t>(i * 40000);
        e.comment = "event " + std::to_string(i);
        ke.events.push_back(e);
    }
    std::vector<std::uint16_t> samples(60000);
    // A slow rise of one per ten samples plus a repeatable ripple of 0 to 299: sample 1 is 5000 +
    // 0 + 119 = 5119, sample 10 is 5001 + 290 = 5291. No value can pass 5000 + 5999 + 299 = 11298,
    // so the cast to 16 bits loses nothing.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(5000 + i / 10 + (i * 7919) % 300);
    return SorBuilder()
        .add("GenParams", genParamsBody({}))
        .add("SupParams", supParamsBody({}))
        .add("FxdParams", fxdParamsBody(fxd))
        .add("KeyEvents", keyEventsBody(ke))
        .add("DataPts", dataPtsBody(samples))
        .build();
}

void readFile(benchmark::State& state, const std::string& path)
{
    if (!fs::exists(path)) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    logging::setDiagnosticsSilenced(true);
    const auto size = static_cast<double>(fs::file_size(path));
    double heap = 0;
    double needed = 0;
    for (auto _ : state) {
        // Read anew in each iteration, after the previous result has been destroyed, so that an
        // earlier record is not counted.
        std::size_t before = mallinfo2().uordblks;
        sor::SorResult r = sor::ReadSorFile(path);
        // Taken while r is still alive: what the reader has already freed does not count, only
        // what the result keeps. The counters below report the last iteration's figures.
        heap = static_cast<double>(mallinfo2().uordblks - before);
        needed = static_cast<double>(r.record.Content.size() + r.record.HexContent.size() +
                                     r.record.DataPoints.size() * sizeof(r.record.DataPoints[0]));
        benchmark::DoNotOptimize(r);
    }
    state.counters["file_KB"] = size / 1000;
    state.counters["heap/file"] = heap / size;
    state.counters["heap/record"] = heap / needed;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

std::string generatedPath()
{
    // The benchmark library may call the benchmark function several times while it settles the
    // iteration count, and the argument is evaluated at each call; the static makes the file be
    // written once per run.
    static const std::string path = [] {
        fs::path p = fs::temp_directory_path() / "tracelume-bench-60k.sor";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(p, std::ios::binary) << generatedTrace();
        return p.string();
    }();
    return path;
}

} // namespace

BENCHMARK_CAPTURE(readFile, demo, std::string(TRACELUME_SAMPLES_DIR) + "/demo.sor")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readFile, exfo_106KB, std::string(TRACELUME_REAL_TRACES_DIR) + "/exfo-maxtester730c.sor")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readFile, emulator_418KB, std::string(TRACELUME_REAL_TRACES_DIR) + "/emulator-200k-points.sor")
    ->Unit(benchmark::kMicrosecond);
// The path is asked for only when this benchmark runs, so filtering it out also avoids generating
// the file.
BENCHMARK_CAPTURE(readFile, generated_60k_30ev, generatedPath())->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
