// RenderPDF with the demo trace's plot and 30 events; the goal is under 30 ms median.
#include "plot/plot.h"
#include "report/report.h"
#include "sor/otdrRawData.h"

#include <QDir>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The plot the application shows for samples/demo.sor.
QImage demoPlot()
{
    const auto loaded = sor::ReadSorFile(TRACELUME_SAMPLES_DIR "/demo.sor");
    // A trace that fails to load gives a null image, which BM_RenderPDF tests for before it starts
    // timing.
    if (loaded.error)
        return {};
    return plot::drawPlot(loaded.record).image;
}

// Stands in for a plot with transparency: 1536 x 384 pixels with a noisy falling trace.
QImage plotLikeImage()
{
    QImage image(1536, 384, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 200, 200), 1));
    // Grid lines stand at x = 60, 180 and so on up to 1500, which is still inside the 1536-pixel
    // width.
    for (int x = 60; x < 1536; x += 120)
        painter.drawLine(x, 20, x, 350);
    painter.setPen(QPen(Qt::blue, 2));
    QPointF last(60, 60);
    for (int x = 61; x < 1500; ++x) {
        // The line falls 0.18 pixels per column with a ripple of 6 pixels either way. At x = 1499
        // its centre is at 60 + 1439 * 0.18, about 319, so even the ripple stays above the grid's
        // lower edge at 350.
        const QPointF next(x, 60 + (x - 60) * 0.18 + 6 * std::sin(x * 0.7));
        painter.drawLine(last, next);
        last = next;
    }
    return image;
}

void BM_RenderPDF(benchmark::State& state)
{
    // The image is made before the loop, so loading and drawing the trace are not part of the
    // measured time.
    const QImage plot = state.range(0) == 0 ? demoPlot() : plotLikeImage();
    if (plot.isNull()) {
        state.SkipWithError("cannot render the demo plot");
        return;
    }
    report::ReportTexts texts;
    texts.title = "OTDR Test Report";
    texts.wavelength = "1550";
    texts.pulseWidth = "100";
    texts.fiberType = "G.652";
    texts.locationStart = "Central Office";
    texts.locationEnd = "Customer Premises";
    texts.project = "Backbone Nord";
    texts.customer = "Stadtwerke";
    texts.remarks = "All connectors cleaned.";
    texts.ior = "1.468200";
    texts.tester = "Jörg Müller";
    texts.contact = "joerg@example.com";
    texts.fiberNo = "F-017";
    texts.fiberLength = "4821.50";
    std::vector<report::EventRow> events;
    // The rows differ in their numbers: row 1 has 412.5, 0.07 and -48.2, row 30 has 12375, 2.1 and
    // -45.3.
    for (int i = 1; i <= 30; ++i)
        events.push_back({i, "0F9999LS", 412.5 * i, 0.07 * i, -48.3 + 0.1 * i});
    const std::string path = (QDir::tempPath() + "/tracelume-bench-report.pdf").toStdString();
    // A fixed time gives every iteration the same input.
    const QDateTime recordTime(QDate(2023, 11, 14), QTime(22, 13), Qt::UTC);
    for (auto _ : state) {
        auto error = report::RenderPDF(path, texts, plot, events, recordTime);
        if (error) {
            // SkipWithError does not leave the loop by itself, hence the break; the file is still
            // removed below.
            state.SkipWithError(error->c_str());
            break;
        }
    }
    QFile::remove(QString::fromStdString(path));
}
// 0: the demo trace's plot (opaque RGB32); 1: an image with an alpha channel.
BENCHMARK(BM_RenderPDF)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
