// The Plot tab's trace view painting the 200,000-sample emulator trace at 1600 x 500:
// a full redraw (what panning and zooming cost per frame) and a cursor move (the cached
// plot with the readout drawn over it).
#include "app/tracePlot.h"
#include "plot/plotAxes.h"
#include "sor/otdrRawData.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

plot::PlotModel emulatorModel()
{
    const sor::SorResult result = sor::ReadSorFile(TRACELUME_REAL_TRACES_DIR "/emulator-200k-points.sor");
    if (result.error)
        std::fprintf(stderr, "%s\n", result.error->c_str());
    return plot::buildPlotModel(result.record);
}

void BM_TraceViewRedraw(benchmark::State& state)
{
    app::TracePlot view;
    view.setModel(emulatorModel());
    view.resize(1600, 500);
    QImage target(view.size(), QImage::Format_RGB32);
    const plot::PlotViewport whole = view.viewport();
    const double nudge = (whole.x.max - whole.x.min) * 1e-4;
    bool even = false;
    for (auto _ : state) {
        // A slightly different range each frame, as while panning: nothing cached survives.
        plot::PlotViewport view_ = whole;
        view_.x.max -= even ? nudge : 2 * nudge;
        even = !even;
        view.setViewport(view_);
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["samples"] = static_cast<double>(view.model().trace.size());
}
BENCHMARK(BM_TraceViewRedraw)->Unit(benchmark::kMillisecond);

void BM_TraceViewCursorMove(benchmark::State& state)
{
    app::TracePlot view;
    view.setModel(emulatorModel());
    view.resize(1600, 500);
    QImage target(view.size(), QImage::Format_RGB32);
    view.render(&target);
    const QRectF area = view.layout().dataArea;
    double x = area.left();
    for (auto _ : state) {
        x = x + 7 < area.right() ? x + 7 : area.left();
        QMouseEvent move(QEvent::MouseMove, QPointF(x, area.center().y()), view.mapToGlobal(QPointF(x, 0)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TraceViewCursorMove)->Unit(benchmark::kMillisecond);

} // namespace
