#include "plot/plot.h"

#include "png/pngEncoder.h"

#include <QColor>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plot {
namespace {

constexpr char kFailedTitle[] = "Failed rendering graph";

// Sizes in points, as the plot is specified.
constexpr double kTitlePoints = 12.0;
constexpr double kTickLabelPoints = 10.0;
constexpr double kTickLength = 8.0;
constexpr double kAxisGap = 5.0; // between an axis line and the plotting area
constexpr double kAxisWidth = 0.5;
constexpr double kLineWidth = 1.0;  // trace and markers
constexpr double kMarkerDash = 3.0; // drawn, then blank, in points
// Our own spacing, in points.
constexpr double kMargin = 6.0;          // image edge to the outermost text
constexpr double kLabelGap = 3.0;        // tick mark end to its label
constexpr double kTitleGap = 4.0;        // tick labels to the axis title
constexpr double kEventLabelShift = 1.5; // keeps an event number clear of its own marker
constexpr double kMaxSideMargin = 300.0; // absurd labels must not eat the plotting area

const QColor kTraceColour(241, 90, 96);
const QColor kMarkerColour(200, 0, 0);

double px(double points)
{
    return points * kPixelsPerPoint;
}

// Coordinates far outside the image are pinned so that the rasteriser never meets huge values.
double pinned(double v)
{
    constexpr double kLimit = 1e6;
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, -kLimit, kLimit);
}

// (v - min) / (max - min) without overflowing when the ends are near the limits of double.
double fraction(double v, AxisRange range)
{
    const double span = range.max / 2 - range.min / 2;
    const double f = (v / 2 - range.min / 2) / span;
    return std::isfinite(f) ? f : 0.5;
}

double maxLabelWidth(const std::vector<Tick>& ticks, const QFontMetricsF& metrics)
{
    double widest = 0.0;
    for (const Tick& tick : ticks)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    return widest;
}

// Consecutive samples that fall into the same pixel column are reduced to the first, lowest,
// highest and last of them, in their stored order: the line looks the same and a long trace
// costs a few thousand segments instead of one per sample.
QPolygonF tracePolyline(const PlotModel& model, const PlotLayout& layout)
{
    QPolygonF line;
    const auto& trace = model.trace;
    line.reserve(static_cast<qsizetype>(std::min<std::size_t>(trace.size(), 4 * kPlotWidthPx + 4)));
    std::size_t i = 0;
    while (i < trace.size()) {
        const QPointF first = layout.toPixel(trace[i].first, trace[i].second);
        const double column = std::floor(first.x());
        QPointF low = first;
        QPointF high = first;
        QPointF last = first;
        std::size_t lowAt = i;
        std::size_t highAt = i;
        std::size_t lastAt = i;
        std::size_t j = i + 1;
        for (; j < trace.size(); ++j) {
            const QPointF p = layout.toPixel(trace[j].first, trace[j].second);
            if (std::floor(p.x()) != column)
                break;
            // Pixel y grows downward: the lowest level has the largest y.
            if (p.y() > low.y()) {
                low = p;
                lowAt = j;
            }
            if (p.y() < high.y()) {
                high = p;
                highAt = j;
            }
            last = p;
            lastAt = j;
        }
        line << first;
        if (lowAt != i && highAt != i)
            line << (lowAt < highAt ? low : high) << (lowAt < highAt ? high : low);
        else if (lowAt != i)
            line << low;
        else if (highAt != i)
            line << high;
        if (lastAt != i && lastAt != lowAt && lastAt != highAt)
            line << last;
        i = j;
    }
    return line;
}

} // namespace

QFont plotFont(double points)
{
    QFont font(QString::fromLatin1(kPlotFamily));
    font.setPointSizeF(points);
    font.setStyleHint(QFont::Serif);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPointF PlotLayout::toPixel(double xValue, double yValue) const
{
    const double xPixel = dataArea.left() + fraction(xValue, x) * dataArea.width();
    const double yPixel = dataArea.bottom() - fraction(yValue, y) * dataArea.height();
    return {pinned(xPixel), pinned(yPixel)};
}

QImage blankPlotImage()
{
    QImage image(kPlotWidthPx, kPlotHeightPx, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const int dotsPerMetre = qRound(kPlotDpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    return image;
}

PlotLayout layoutPlot(const PlotModel& model, const QImage& target)
{
    const QFontMetricsF titleMetrics(plotFont(kTitlePoints), &target);
    const QFontMetricsF tickMetrics(plotFont(kTickLabelPoints), &target);

    const double yLabels = std::min(maxLabelWidth(model.yTicks, tickMetrics), px(kMaxSideMargin));
    const double left =
        px(kMargin) + titleMetrics.height() + px(kTitleGap) + yLabels + px(kLabelGap + kTickLength + kAxisGap);
    const double bottom = px(kMargin) + titleMetrics.height() + px(kTitleGap) + tickMetrics.height() +
                          px(kLabelGap + kTickLength + kAxisGap);
    // Event numbers stand above the highest level, which can be the top of the plotting area.
    const double top = px(kMargin) + tickMetrics.height();

    // The last distance label is centred on the right end of the axis at the latest; an event
    // number there extends to the right of its marker.
    double right = model.xTicks.empty()
                       ? 0.0
                       : tickMetrics.horizontalAdvance(QString::fromStdString(model.xTicks.back().label)) / 2;
    for (const EventMarker& marker : model.markers)
        right = std::max(right, px(kEventLabelShift) + tickMetrics.horizontalAdvance(QString::number(marker.number)));
    right = px(kMargin) + std::min(right, px(kMaxSideMargin));

    PlotLayout layout;
    layout.dataArea = QRectF(QPointF(left, top), QPointF(target.width() - right, target.height() - bottom));
    layout.x = model.xRange;
    layout.y = model.yRange;
    return layout;
}

void paintPlot(const PlotModel& model, QImage& target)
{
    const PlotLayout layout = layoutPlot(model, target);
    const QRectF& area = layout.dataArea;
    const QFont titleFont = plotFont(kTitlePoints);
    const QFont tickFont = plotFont(kTickLabelPoints);
    const QFontMetricsF titleMetrics(titleFont, &target);
    const QFontMetricsF tickMetrics(tickFont, &target);

    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Axes: x along the bottom, y along the left, each kAxisGap outside the plotting area.
    QPen axisPen(Qt::black, px(kAxisWidth));
    axisPen.setCapStyle(Qt::FlatCap);
    painter.setPen(axisPen);
    const double xAxisY = area.bottom() + px(kAxisGap);
    const double yAxisX = area.left() - px(kAxisGap);
    painter.drawLine(QPointF(area.left(), xAxisY), QPointF(area.right(), xAxisY));
    painter.drawLine(QPointF(yAxisX, area.top()), QPointF(yAxisX, area.bottom()));

    painter.setFont(tickFont);
    for (const Tick& tick : model.xTicks) {
        const double x = layout.toPixel(tick.value, 0.0).x();
        painter.drawLine(QPointF(x, xAxisY), QPointF(x, xAxisY + px(kTickLength)));
        const QString label = QString::fromStdString(tick.label);
        const double baseline = xAxisY + px(kTickLength + kLabelGap) + tickMetrics.ascent();
        painter.drawText(QPointF(x - tickMetrics.horizontalAdvance(label) / 2, baseline), label);
    }
    for (const Tick& tick : model.yTicks) {
        const double y = layout.toPixel(0.0, tick.value).y();
        painter.drawLine(QPointF(yAxisX - px(kTickLength), y), QPointF(yAxisX, y));
        const QString label = QString::fromStdString(tick.label);
        const double rightEdge = yAxisX - px(kTickLength + kLabelGap);
        // Centred on the tick: the middle of ascent + descent sits on it.
        const double baseline = y + (tickMetrics.ascent() - tickMetrics.descent()) / 2;
        painter.drawText(QPointF(rightEdge - tickMetrics.horizontalAdvance(label), baseline), label);
    }

    painter.setFont(titleFont);
    const QString xTitle = QString::fromLatin1(model.xTitle.data(), static_cast<qsizetype>(model.xTitle.size()));
    painter.drawText(QPointF(area.center().x() - titleMetrics.horizontalAdvance(xTitle) / 2,
                             target.height() - px(kMargin) - titleMetrics.descent()),
                     xTitle);
    const QString yTitle = QString::fromStdString(model.yTitle);
    painter.save();
    painter.translate(px(kMargin) + titleMetrics.height() / 2, area.center().y());
    painter.rotate(-90.0); // reads upward
    painter.drawText(
        QPointF(-titleMetrics.horizontalAdvance(yTitle) / 2, -titleMetrics.height() / 2 + titleMetrics.ascent()),
        yTitle);
    painter.restore();

    if (!model.trace.empty()) {
        QPen tracePen(kTraceColour, px(kLineWidth));
        tracePen.setJoinStyle(Qt::RoundJoin);
        tracePen.setCapStyle(Qt::RoundCap);
        painter.setPen(tracePen);
        painter.save();
        painter.setClipRect(area.adjusted(-px(kLineWidth), -px(kLineWidth), px(kLineWidth), px(kLineWidth)));
        const QPolygonF line = tracePolyline(model, layout);
        if (line.size() == 1)
            painter.drawPoint(line.front());
        // Stroked in short pieces that share their end points: one path through thousands of
        // points costs the rasteriser far more than the same points cut into small ones.
        constexpr qsizetype kPiece = 64;
        for (qsizetype start = 0; start + 1 < line.size(); start += kPiece) {
            const qsizetype count = std::min(kPiece + 1, line.size() - start);
            painter.drawPolyline(line.constData() + start, static_cast<int>(count));
        }
        painter.restore();
    }

    QPen markerPen(kMarkerColour, px(kLineWidth));
    markerPen.setCapStyle(Qt::FlatCap); // dashes exactly kMarkerDash long
    markerPen.setDashPattern({kMarkerDash / kLineWidth, kMarkerDash / kLineWidth});
    painter.setFont(tickFont);
    for (const EventMarker& marker : model.markers) {
        const QPointF low = layout.toPixel(marker.x, marker.yLow);
        const QPointF high = layout.toPixel(marker.x, marker.yHigh);
        painter.setPen(markerPen);
        painter.drawLine(low, high);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(high.x() + px(kEventLabelShift), high.y() - tickMetrics.descent()),
                         QString::number(marker.number));
    }
}

PlotResult drawPlot(const sor::OtdrRawData& record)
{
    PlotResult result;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        result.error = "Drawing text needs a running QGuiApplication.";
        return result;
    }
    const PlotModel model = buildPlotModel(record);
    result.image = blankPlotImage();
    if (result.image.isNull()) {
        result.error = "Could not allocate a " + std::to_string(kPlotWidthPx) + " x " + std::to_string(kPlotHeightPx) +
                       " pixel image.";
        return result;
    }
    paintPlot(model, result.image);
    return result;
}

QByteArray renderPlot(const sor::OtdrRawData& record, const ErrorReporter& window)
{
    const auto tell = [&window](const std::string& message) {
        if (window)
            window(QString::fromLatin1(kFailedTitle), QString::fromStdString(message));
    };
    const PlotResult plot = drawPlot(record);
    if (plot.error) {
        tell(*plot.error);
        return {};
    }
    QByteArray png = png::encodePng(plot.image);
    if (png.isEmpty()) {
        tell("Could not encode the plot as PNG.");
        return {};
    }
    return png;
}

} // namespace plot
