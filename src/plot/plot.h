// The trace plot: level in dB over distance in metres, with a dashed marker and the
// event number at every key event, painted into a 1536 x 384 pixel image.
#pragma once

#include "plot/plotAxes.h"
#include "sor/otdrRawData.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <string>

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

// Where things land in the image, in pixels.
struct PlotLayout {
    QRectF dataArea; // the trace and markers stay inside; the axes sit 5 points outside it
    AxisRange x;     // data range mapped onto dataArea's width
    AxisRange y;     // ... and onto its height, upward
    QPointF toPixel(double xValue, double yValue) const;
};

// A white image of the plot's size and resolution, ready to paint on.
QImage blankPlotImage();

PlotLayout layoutPlot(const PlotModel& model, const QImage& target);

// Paints the model onto `target` (a blankPlotImage()).
void paintPlot(const PlotModel& model, QImage& target);

// The trace's plot as an image, or why it could not be drawn.
struct PlotResult {
    QImage image; // 1536 x 384 pixels, opaque
    std::optional<std::string> error;
};
PlotResult drawPlot(const sor::OtdrRawData& record);

// The same plot as a complete PNG; an empty array after reporting "Failed rendering graph".
QByteArray renderPlot(const sor::OtdrRawData& record, const ErrorReporter& window);

} // namespace plot
