// What the code pages cost a trace: its texts decoded for the form and the event
// table, over the demo and the shared samples, in the code page Automatic picks
// and in Windows-1253 (every byte of every text through the code page).
#include "form/traceForm.h"
#include "sor/otdrRawData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<sor::OtdrRawData> sampleRecords()
{
    std::vector<std::string> paths{TRACELUME_SAMPLES_DIR "/demo.sor"};
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(TRACELUME_REAL_TRACES_DIR, error))
        if (entry.path().extension() == ".sor")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<sor::OtdrRawData> records;
    for (const auto& path : paths) {
        sor::SorResult r = sor::ReadSorFile(path);
        if (!r.error) {
            sor::dropFileBytes(r.record);
            records.push_back(std::move(r.record));
        }
    }
    return records;
}

// Argument: 0 Automatic, 1 Windows-1253.
void decodeTraceTexts(benchmark::State& state)
{
    static const std::vector<sor::OtdrRawData> records = sampleRecords();
    const auto encoding = state.range(0) == 0 ? text::Encoding::Automatic : text::Encoding::Windows1253;
    for (auto _ : state) {
        for (const auto& record : records) {
            benchmark::DoNotOptimize(form::formValuesFromTrace(record, encoding));
            benchmark::DoNotOptimize(form::eventRowsFromTrace(record, encoding));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(decodeTraceTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
