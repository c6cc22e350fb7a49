// renderPlot on a long trace: 60,000 samples (about 60 km at 1 m) and 30 events.
#include "plot/plot.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

sor::OtdrRawData longTrace()
{
    constexpr double kScale = 100000.0; // scaled distance per metre
    sor::OtdrRawData record;
    record.FixedParams.Unit = "mt";
    record.FixedParams.Range = {60000 * kScale};
    record.DataPoints.reserve(60000);
    for (int i = 0; i < 60000; ++i) {
        // A falling backscatter line with noise-like ripple, as a real trace has.
        const double level = -0.2 * i / 1000.0 - 0.3 * std::sin(i * 0.7) - 0.1 * std::sin(i * 3.1);
        record.DataPoints.emplace_back(i * kScale, level);
    }
    for (int n = 1; n <= 30; ++n) {
        sor::OTDREvent event;
        event.EventNumber = n;
        event.EventLocM = n * 1990.0 * kScale;
        record.Events[n] = event;
    }
    return record;
}

void BM_RenderPlot(benchmark::State& state)
{
    const sor::OtdrRawData record = longTrace();
    for (auto _ : state) {
        QByteArray png = plot::renderPlot(record, {});
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_RenderPlot)->Unit(benchmark::kMillisecond);

} // namespace
