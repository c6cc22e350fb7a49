// The trace plot: level in dB over distance in metres, with a dashed marker and the
// event number at every key event, painted into a 1536 x 384 pixel image.
#pragma once

#include "plot/plotAxes.h"
#include "sor/otdrRawData.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plot {

// Reports a failure to the user: title and message. The desktop window passes one that shows
// an information dialog over itself; the command-line tool and tests pass one that prints or records.
using ErrorReporter = std::function<void(const QString& title, const QString& message)>;

// 1152 x 288 points (16 x 4 inches) at 96 dots per inch.
inline constexpr int kPlotWidthPx = 1536;
inline constexpr int kPlotHeightPx = 384;
inline constexpr double kPlotDpi = 96.0;
inline constexpr double kPixelsPerPoint = kPlotDpi / 72.0;

inline constexpr char kPlotFamily[] = "Liberation Serif";

// The plot's typeface at `points`, hinting off so that glyphs keep their shapes and widths
// whatever the screen's DPI or scale factor.
QFont plotFont(double points);

// Where things land on the paint device, in its pixels.
struct PlotLayout {
    QRectF dataArea; // the trace and markers stay inside; the axes sit 5 points outside it
    AxisRange x;     // data range mapped onto dataArea's width
    AxisRange y;     // ... and onto its height, upward
    std::vector<Tick> xTicks;
    std::vector<Tick> yTicks;
    // Per model marker: where its number is drawn, or an empty rectangle when the number
    // is left out (too close to its neighbours; the event table still lists it).
    std::vector<QRectF> eventLabels;
    double pixelsPerPoint = kPixelsPerPoint;

    QPointF toPixel(double xValue, double yValue) const;
    double xAt(double xPixel) const; // metres under a pixel column
    double yAt(double yPixel) const; // dB under a pixel row
};

// The part of the plot a view shows; the y ticks then follow the visible levels too.
struct PlotViewport {
    AxisRange x; // metres
    AxisRange y; // dB
};

// A white image of the plot's size, ready to paint on. Its resolution sets how large the
// plot's points are in pixels: a report lays the plot out at a resolution below the one it
// is printed at, so that its texts print larger than on the screen (see drawPlot).
QImage blankPlotImage(double dpi = kPlotDpi);

// Lays the plot out on `device` (which measures the fonts) over `size` pixels: the whole
// model, or only `viewport` of it.
PlotLayout layoutPlot(const PlotModel& model, const QPaintDevice& device, QSizeF size,
                      const std::optional<PlotViewport>& viewport = std::nullopt);
PlotLayout layoutPlot(const PlotModel& model, const QImage& target);

// Rows for event numbers whose left edges (ascending) and widths are given: 0 where the
// number stands clear of the previous one in the first row, 1 where it only fits in the
// second row above, -1 where neither row has room.
std::vector<int> eventNumberRows(const std::vector<double>& leftEdges, const std::vector<double>& widths, double gap);

// Paints the model as laid out; the marker of event `highlighted`, if any, stands out.
// `traceWidth` in pixels replaces the design's 1 point line when above 0: a line of one
// pixel or less takes the rasteriser's fast path, which a view redrawn while the mouse
// moves needs on a long noisy trace.
void paintPlot(QPainter& painter, const PlotModel& model, const PlotLayout& layout,
               std::optional<std::int64_t> highlighted = std::nullopt, double traceWidth = 0);
// Paints the whole model onto `target` (a blankPlotImage()).
void paintPlot(const PlotModel& model, QImage& target);

// The trace's plot as an image, or why it could not be drawn.
struct PlotResult {
    QImage image; // 1536 x 384 pixels, opaque
    std::optional<std::string> error;
};
// The printed plot runs to the fibre's end plus 10 % unless `range` asks for the whole scan.
// `dpi` is the resolution the 1536 x 384 pixels are laid out at (fonts, lines, gaps).
PlotResult drawPlot(const sor::OtdrRawData& record, DistanceUnit unit = DistanceUnit::Auto,
                    PlotRange range = PlotRange::Fibre, double dpi = kPlotDpi);
// The same for a model already built (the window's, whose trace it no longer holds).
PlotResult drawPlot(const PlotModel& model, double dpi = kPlotDpi);

// The same plot as a complete PNG; an empty array after reporting "Failed rendering graph".
QByteArray renderPlot(const sor::OtdrRawData& record, const ErrorReporter& window);

} // namespace plot
