// The trace analysis on the largest real trace (200,000 samples) and on one of
// 30,000 samples; the trace is read once, each iteration analyses it. Goals: 10 ms
// and 1 ms.
#include "analysis/analysis.h"
#include "log/log.h"
#include "sor/otdrRawData.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void analyseFile(benchmark::State& state, const std::string& name)
{
    const std::string path = std::string(TRACELUME_REAL_TRACES_DIR) + "/" + name;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    logging::setDiagnosticsSilenced(true);
    const sor::SorResult r = sor::ReadSorFile(path);
    const analysis::TraceInput input = analysis::traceInput(r.record);
    std::size_t events = 0;
    for (auto _ : state) {
        const analysis::Analysis a = analysis::analyseTrace(input);
        events = a.events.size();
        benchmark::DoNotOptimize(events);
    }
    state.counters["samples"] = static_cast<double>(input.samples.size());
    state.counters["events"] = static_cast<double>(events);
}

} // namespace

BENCHMARK_CAPTURE(analyseFile, emulator_200k, std::string("emulator-200k-points.sor"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyseFile, noyes_30k, std::string("noyes-ofl280.sor"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
