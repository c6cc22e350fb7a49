// A cable's worth of reports in-process: 100 traces (the shared samples and the
// demo, over and over) to 100 PDFs and to one combined PDF, with 1 and 2 jobs.
// Goals on a 2-core machine: at most 30 ms of CPU per trace, and 2 jobs at least
// 1.7 times as fast as 1.
#include "batch/batch.h"
#include "batch/reportPage.h"
#include "form/traceForm.h"
#include "plot/plot.h"
#include "report/report.h"
#include "sor/otdrRawData.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTraces = 100;

// The demo and the shared samples, sorted.
std::vector<std::string> samplePaths()
{
    std::vector<std::string> samples;
    samples.push_back(TRACELUME_SAMPLES_DIR "/demo.sor");
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(TRACELUME_REAL_TRACES_DIR, error))
        if (entry.path().extension() == ".sor")
            samples.push_back(entry.path().string());
    std::sort(samples.begin(), samples.end());
    return samples;
}

std::vector<std::string> hundredTraces()
{
    const std::vector<std::string> samples = samplePaths();
    // Distinct names, so that each report has its own file.
    const fs::path dir = fs::temp_directory_path() / "tracelume-batch-bench" / "traces";
    fs::create_directories(dir);
    std::vector<std::string> traces;
    for (std::size_t i = 0; i < kTraces; ++i) {
        const fs::path link = dir / ("t" + std::to_string(i) + ".sor");
        fs::remove(link);
        fs::create_symlink(samples[i % samples.size()], link);
        traces.push_back(link.string());
    }
    return traces;
}

void writeReports(benchmark::State& state)
{
    static const std::vector<std::string> traces = hundredTraces();
    batch::Options o;
    o.shared.title = "Cable 7";
    o.jobs = static_cast<int>(state.range(0));
    const bool combined = state.range(1) != 0;
    const fs::path out = fs::temp_directory_path() / "tracelume-batch-bench" / "out";
    fs::create_directories(out);
    if (combined)
        o.combinedPath = (out / "all.pdf").string();
    else
        o.outputFolder = out.string();
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const batch::Result r = batch::run(traces, o, {}, cancel);
        if (r.combinedError) {
            state.SkipWithError(r.combinedError->c_str());
            break;
        }
    }
    state.counters["traces"] = static_cast<double>(kTraces);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTraces));
}

// Arguments: jobs, combined (0: a report per trace).
BENCHMARK(writeReports)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

// One trace's stages, over the shared samples and the demo once each: where a
// batch's time goes. Arguments: the stage (0 read, 1 plot, 2 encode the plot for
// the page, 3 lay out and write the report).
void traceStages(benchmark::State& state)
{
    struct Trace {
        std::string path;
        sor::SorResult loaded;
        QImage plot;
        report::ReportPage page;
    };
    std::vector<Trace> traces;
    for (const auto& path : samplePaths()) {
        Trace t;
        t.path = path;
        t.loaded = sor::ReadSorFile(path);
        if (t.loaded.error)
            continue;
        sor::dropFileBytes(t.loaded.record);
        t.plot = plot::drawPlot(t.loaded.record, plot::DistanceUnit::Auto, plot::PlotRange::Fibre, batch::kPagePlotDpi)
                     .image;
        const auto encoding = text::Encoding::Automatic;
        const auto built = batch::reportPage(t.loaded.record, batch::textsForTrace(t.loaded.record, {}, encoding),
                                             form::formatRecordTime(QDateTime::currentDateTime()), encoding,
                                             plot::PlotRange::Fibre, &t.plot);
        if (!built.page)
            continue;
        t.page = *built.page;
        traces.push_back(std::move(t));
    }
    const std::string out = (fs::temp_directory_path() / "tracelume-batch-bench-stage.pdf").string();
    const int stage = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (std::size_t i = 0; i < traces.size(); ++i) {
            switch (stage) {
            case 0:
                benchmark::DoNotOptimize(sor::ReadSorFile(traces[i].path));
                break;
            case 1:
                benchmark::DoNotOptimize(plot::drawPlot(traces[i].loaded.record, plot::DistanceUnit::Auto,
                                                        plot::PlotRange::Fibre, batch::kPagePlotDpi));
                break;
            case 2:
                benchmark::DoNotOptimize(report::encodeForPage(traces[i].plot));
                break;
            default:
                benchmark::DoNotOptimize(report::writeReportPage(out, traces[i].page));
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * traces.size()));
}
BENCHMARK(traceStages)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
