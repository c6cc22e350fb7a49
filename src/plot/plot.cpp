#include "plot/plot.h"

#include "plot/traceStroke.h"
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
#include <limits>
#include <numeric>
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
constexpr double kTickLabelGap = 8.0;    // least blank between two distance labels
constexpr double kEventNumberGap = 2.0;  // least blank between two event numbers in a row
constexpr double kHighlightWidth = 2.0;  // the selected event's marker
// What a view reserves beside its axes for labels, whatever the zoom shows.
constexpr char kWidestViewLabel[] = "-000.000";

const QColor kMarkerColour(200, 0, 0);
constexpr double kLegendLine = 18.0;   // points: the sample line beside a legend's name
constexpr double kLegendPadding = 4.0; // points: the legend's frame to its contents

QColor qColour(TraceColour c)
{
    return {c.red, c.green, c.blue};
}
const QColor kTraceColour = qColour(kMainTraceColour);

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
// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
QPolygonF tracePolyline(const std::vector<std::pair<double, double>>& trace, bool sorted, const PlotLayout& layout)
{
    QPolygonF line;
    // A trace in distance order is cut to the visible columns and one sample beyond each
    // side, so that a zoomed view costs what it shows.
    std::size_t i = 0;
    std::size_t end = trace.size();
    if (sorted && !trace.empty()) {
        const auto byDistance = [](const std::pair<double, double>& p, double x) { return p.first < x; };
        const auto from = std::lower_bound(trace.begin(), trace.end(), layout.x.min, byDistance);
        const auto to = std::lower_bound(from, trace.end(), layout.x.max, byDistance);
        i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, from - trace.begin() - 1));
        end = static_cast<std::size_t>(std::min<std::ptrdiff_t>(std::ssize(trace), to - trace.begin() + 1));
    }
    const double columns = std::max(1.0, layout.dataArea.width());
    line.reserve(static_cast<qsizetype>(std::min<double>(static_cast<double>(end - i), 4 * columns + 4)));
    while (i < end) {
        const QPointF first = layout.toPixel(trace[i].first, trace[i].second);
        const double column = std::floor(first.x());
        QPointF low = first;
        QPointF high = first;
        QPointF last = first;
        std::size_t lowAt = i;
        std::size_t highAt = i;
        std::size_t lastAt = i;
        std::size_t j = i + 1;
        for (; j < end; ++j) {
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

// The legend in the plotting area's upper right: a framed white box, one row per trace,
// in as many columns as the area's height needs, so that every trace is named.
void paintLegend(QPainter& painter, const std::vector<LegendRow>& rows, const QRectF& area, const QFont& font,
                 double pixelsPerPoint)
{
    if (rows.empty())
        return;
    const auto px = [pixelsPerPoint](double points) { return points * pixelsPerPoint; };
    const QFontMetricsF metrics(font, painter.device());
    const double rowHeight = metrics.height();
    const double room = area.height() - px(kLegendPadding * 4);
    const std::size_t perColumn =
        std::clamp<std::size_t>(room > rowHeight ? static_cast<std::size_t>(room / rowHeight) : 1, 1, rows.size());
    const std::size_t columns = (rows.size() + perColumn - 1) / perColumn;
    std::vector<double> widths(columns, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        widths[i / perColumn] =
            std::max(widths[i / perColumn], px(kLegendPadding * 3 + kLegendLine) +
                                                metrics.horizontalAdvance(QString::fromStdString(rows[i].name)));
    const double width = std::accumulate(widths.begin(), widths.end(), 0.0);
    const double height = px(kLegendPadding * 2) + rowHeight * static_cast<double>(perColumn);
    const QRectF box(area.right() - width - px(kLegendPadding), area.top() + px(kLegendPadding), width, height);
    painter.save();
    painter.setPen(QPen(Qt::black, px(kAxisWidth)));
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    painter.setFont(font);
    double left = box.left();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LegendRow& row = rows[i];
        const std::size_t column = i / perColumn;
        if (i > 0 && i % perColumn == 0)
            left += widths[column - 1];
        const double y = box.top() + px(kLegendPadding) + rowHeight * static_cast<double>(i % perColumn);
        const double middle = y + rowHeight / 2;
        painter.setPen(QPen(qColour(row.colour), px(2 * kLineWidth)));
        painter.drawLine(QPointF(left + px(kLegendPadding), middle),
                         QPointF(left + px(kLegendPadding + kLegendLine), middle));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(left + px(kLegendPadding * 2 + kLegendLine), y + metrics.ascent()),
                         QString::fromStdString(row.name));
    }
    painter.restore();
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

double PlotLayout::xAt(double xPixel) const
{
    const double f = dataArea.width() > 0 ? (xPixel - dataArea.left()) / dataArea.width() : 0.0;
    return x.min + f * (x.max - x.min);
}

double PlotLayout::yAt(double yPixel) const
{
    const double f = dataArea.height() > 0 ? (dataArea.bottom() - yPixel) / dataArea.height() : 0.0;
    return y.min + f * (y.max - y.min);
}

QImage blankPlotImage(double dpi)
{
    QImage image(kPlotWidthPx, kPlotHeightPx, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const int dotsPerMetre = qRound((dpi > 0 ? dpi : kPlotDpi) / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    return image;
}

std::vector<int> eventNumberRows(const std::vector<double>& leftEdges, const std::vector<double>& widths, double gap)
{
    std::vector<int> rows(leftEdges.size(), -1);
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    double rightEnd[2] = {kNone, kNone}; // where each row's last number ends
    for (std::size_t i = 0; i < leftEdges.size() && i < widths.size(); ++i) {
        for (int row = 0; row < 2; ++row) {
            if (leftEdges[i] >= rightEnd[row] + gap) {
                rows[i] = row;
                rightEnd[row] = leftEdges[i] + widths[i];
                break;
            }
        }
    }
    return rows;
}

PlotLayout layoutPlot(const PlotModel& model, const QPaintDevice& device, QSizeF size,
                      const std::optional<PlotViewport>& viewport)
{
    PlotLayout layout;
    layout.pixelsPerPoint = device.logicalDpiX() > 0 ? device.logicalDpiX() / 72.0 : kPixelsPerPoint;
    const auto px = [&layout](double points) { return points * layout.pixelsPerPoint; };
    const QFontMetricsF titleMetrics(plotFont(kTitlePoints), const_cast<QPaintDevice*>(&device));
    const QFontMetricsF tickMetrics(plotFont(kTickLabelPoints), const_cast<QPaintDevice*>(&device));
    const auto width = [&tickMetrics](const std::string& label) {
        return tickMetrics.horizontalAdvance(QString::fromStdString(label));
    };
    const auto height = [&tickMetrics](const std::string&) { return tickMetrics.height(); };

    layout.x = viewport ? viewport->x : model.xRange;
    layout.y = viewport ? viewport->y : model.yRange;

    // Event numbers stand above the highest level, which can be the top of the plotting
    // area; a view keeps room for the second row throughout, the image only when used.
    const double bottom = px(kMargin) + titleMetrics.height() + px(kTitleGap) + tickMetrics.height() +
                          px(kLabelGap + kTickLength + kAxisGap);
    const double oneRowTop = px(kMargin) + tickMetrics.height();
    const double twoRowTop = oneRowTop + tickMetrics.height();
    double top = viewport && !model.markers.empty() ? twoRowTop : oneRowTop;

    // The image keeps the design's level ticks; a view fits them to what it shows.
    layout.yTicks =
        viewport ? fittedTicks(layout.y, std::max(0.0, size.height() - top - bottom), 1.0, height, tickMetrics.height())
                 : model.yTicks;
    // A view keeps its margins while zooming, so that the distance under the cursor stays put.
    const double yLabelRoom = viewport ? width(kWidestViewLabel) : 0.0;
    const double yLabels =
        std::min(std::max(yLabelRoom, maxLabelWidth(layout.yTicks, tickMetrics)), px(kMaxSideMargin));
    const double left =
        px(kMargin) + titleMetrics.height() + px(kTitleGap) + yLabels + px(kLabelGap + kTickLength + kAxisGap);

    // An event number extends to the right of its marker; the last distance label is
    // centred on its tick, which can be the axis' right end.
    double markerReach = 0.0;
    for (const EventMarker& marker : model.markers)
        markerReach = std::max(markerReach, px(kEventLabelShift) + width(std::to_string(marker.number)));
    if (viewport)
        markerReach = std::max(markerReach, width(kWidestViewLabel) / 2);
    double right = px(kMargin) + std::min(markerReach, px(kMaxSideMargin));
    const double perUnit = metresPerUnit(model.unit);
    for (int pass = 0; pass < (viewport ? 1 : 3); ++pass) {
        layout.dataArea = QRectF(QPointF(left, top), QPointF(size.width() - right, size.height() - bottom));
        layout.xTicks = fittedTicks(layout.x, layout.dataArea.width(), perUnit, width, px(kTickLabelGap));
        if (layout.xTicks.empty())
            break;
        const double tickX = layout.toPixel(layout.xTicks.back().value, 0.0).x();
        const double overhang = tickX + width(layout.xTicks.back().label) / 2 + px(kMargin) - size.width();
        const double wider = std::min(right + overhang, px(kMargin + kMaxSideMargin));
        if (overhang <= 0.5 || wider <= right)
            break;
        right = wider;
    }

    // Event numbers: first row, second row above it, or left out when both are taken.
    std::vector<std::size_t> order(model.markers.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&model](std::size_t a, std::size_t b) { return model.markers[a].x < model.markers[b].x; });
    std::vector<double> lefts;
    std::vector<double> widths;
    for (std::size_t i : order) {
        lefts.push_back(layout.toPixel(model.markers[i].x, 0.0).x() + px(kEventLabelShift));
        widths.push_back(width(std::to_string(model.markers[i].number)));
    }
    const std::vector<int> rows = eventNumberRows(lefts, widths, px(kEventNumberGap));
    if (!viewport && std::find(rows.begin(), rows.end(), 1) != rows.end()) {
        top = twoRowTop;
        layout.dataArea.setTop(top);
    }
    layout.eventLabels.assign(model.markers.size(), QRectF());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (rows[k] < 0)
            continue;
        const EventMarker& marker = model.markers[order[k]];
        // The number's baseline sits on the marker's top, clamped into the plotting area.
        const double markerTop = std::max(layout.toPixel(marker.x, marker.yHigh).y(), layout.dataArea.top());
        const double baseline = markerTop - tickMetrics.descent() - rows[k] * tickMetrics.height();
        layout.eventLabels[order[k]] =
            QRectF(lefts[k], baseline - tickMetrics.ascent(), widths[k], tickMetrics.ascent() + tickMetrics.descent());
    }
    return layout;
}

PlotLayout layoutPlot(const PlotModel& model, const QImage& target)
{
    return layoutPlot(model, target, QSizeF(target.size()));
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
void paintPlot(QPainter& painter, const PlotModel& model, const PlotLayout& layout,
               std::optional<std::int64_t> highlighted, double traceWidth)
{
    const QRectF& area = layout.dataArea;
    const auto px = [&layout](double points) { return points * layout.pixelsPerPoint; };
    const QFont titleFont = plotFont(kTitlePoints);
    const QFont tickFont = plotFont(kTickLabelPoints);
    const QFontMetricsF titleMetrics(titleFont, painter.device());
    const QFontMetricsF tickMetrics(tickFont, painter.device());
    const double height = area.bottom() + px(kAxisGap) + px(kTickLength + kLabelGap) + tickMetrics.height() +
                          px(kTitleGap) + titleMetrics.height();

    painter.save();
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
    for (const Tick& tick : layout.xTicks) {
        const double x = layout.toPixel(tick.value, 0.0).x();
        painter.drawLine(QPointF(x, xAxisY), QPointF(x, xAxisY + px(kTickLength)));
        const QString label = QString::fromStdString(tick.label);
        const double baseline = xAxisY + px(kTickLength + kLabelGap) + tickMetrics.ascent();
        painter.drawText(QPointF(x - tickMetrics.horizontalAdvance(label) / 2, baseline), label);
    }
    for (const Tick& tick : layout.yTicks) {
        const double y = layout.toPixel(0.0, tick.value).y();
        painter.drawLine(QPointF(yAxisX - px(kTickLength), y), QPointF(yAxisX, y));
        const QString label = QString::fromStdString(tick.label);
        const double rightEdge = yAxisX - px(kTickLength + kLabelGap);
        // Centred on the tick: the middle of ascent + descent sits on it.
        const double baseline = y + (tickMetrics.ascent() - tickMetrics.descent()) / 2;
        painter.drawText(QPointF(rightEdge - tickMetrics.horizontalAdvance(label), baseline), label);
    }

    painter.setFont(titleFont);
    const QString xTitle = QString::fromStdString(model.xTitle);
    painter.drawText(
        QPointF(area.center().x() - titleMetrics.horizontalAdvance(xTitle) / 2, height - titleMetrics.descent()),
        xTitle);
    const QString yTitle = QString::fromStdString(model.yTitle);
    painter.save();
    painter.translate(px(kMargin) + titleMetrics.height() / 2, area.center().y());
    painter.rotate(-90.0); // reads upward
    painter.drawText(
        QPointF(-titleMetrics.horizontalAdvance(yTitle) / 2, -titleMetrics.height() / 2 + titleMetrics.ascent()),
        yTitle);
    painter.restore();

    const QRectF clip = area.adjusted(-px(kLineWidth), -px(kLineWidth), px(kLineWidth), px(kLineWidth));
    const auto drawTrace = [&](const std::vector<std::pair<double, double>>& trace, bool sorted, const QColor& colour) {
        if (trace.empty())
            return;
        QPen tracePen(colour, traceWidth > 0 ? traceWidth : px(kLineWidth));
        tracePen.setJoinStyle(Qt::RoundJoin);
        tracePen.setCapStyle(Qt::RoundCap);
        const QPolygonF line = tracePolyline(trace, sorted, layout);
        // An image painted without a transform or clip takes the trace straight into its
        // pixels; anything else (a widget, a scaled view) goes through the painter.
        QImage* image =
            painter.device()->devType() == QInternal::Image ? static_cast<QImage*>(painter.device()) : nullptr;
        if (traceWidth <= 0 && image != nullptr && canStrokeInto(*image) && painter.deviceTransform().isIdentity() &&
            !painter.hasClipping()) {
            strokePolyline(*image, line.constData(), line.size(), tracePen.widthF(), colour, clip.toAlignedRect());
            return;
        }
        painter.setPen(tracePen);
        painter.save();
        painter.setClipRect(clip);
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
    };
    // Further traces lie under the main one, the first added on top of the later ones.
    for (auto overlay = model.overlays.rbegin(); overlay != model.overlays.rend(); ++overlay)
        if (overlay->visible)
            drawTrace(overlay->points, overlay->sorted, qColour(overlay->colour));
    drawTrace(model.trace, model.traceSorted, kTraceColour);

    QPen markerPen(kMarkerColour, px(kLineWidth));
    markerPen.setCapStyle(Qt::FlatCap); // dashes exactly kMarkerDash long
    markerPen.setDashPattern({kMarkerDash / kLineWidth, kMarkerDash / kLineWidth});
    QPen highlightPen(kMarkerColour, px(kHighlightWidth));
    highlightPen.setCapStyle(Qt::FlatCap);
    QFont highlightFont = tickFont;
    highlightFont.setBold(true);
    for (std::size_t i = 0; i < model.markers.size(); ++i) {
        const EventMarker& marker = model.markers[i];
        const QPointF low = layout.toPixel(marker.x, marker.yLow);
        const QPointF high = layout.toPixel(marker.x, marker.yHigh);
        // A view can show only part of the trace: markers keep to the plotting area.
        if (low.x() < area.left() - 0.5 || low.x() > area.right() + 0.5)
            continue;
        const double lowY = std::min(low.y(), area.bottom());
        const double highY = std::max(high.y(), area.top());
        const bool standsOut = highlighted && *highlighted == marker.number;
        QPen pen = standsOut ? highlightPen : markerPen;
        if (marker.greyed && !standsOut)
            pen.setColor(Qt::gray);
        painter.setPen(pen);
        if (lowY >= highY)
            painter.drawLine(QPointF(low.x(), lowY), QPointF(low.x(), highY));
        const QRectF& label = layout.eventLabels[i];
        if (label.isEmpty())
            continue;
        painter.setPen(standsOut ? QPen(kMarkerColour) : QPen(marker.greyed ? Qt::gray : Qt::black));
        painter.setFont(standsOut ? highlightFont : tickFont);
        painter.drawText(QPointF(label.left(), label.top() + tickMetrics.ascent()), QString::number(marker.number));
    }
    paintLegend(painter, legendRows(model), area, tickFont, layout.pixelsPerPoint);
    painter.restore();
}

void paintPlot(const PlotModel& model, QImage& target)
{
    const PlotLayout layout = layoutPlot(model, target);
    QPainter painter(&target);
    paintPlot(painter, model, layout);
}

PlotResult drawPlot(const sor::OtdrRawData& record, DistanceUnit unit, PlotRange range, double dpi)
{
    return drawPlot(buildPlotModel(record, unit, range), dpi);
}

PlotResult drawPlot(const PlotModel& model, double dpi)
{
    PlotResult result;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        result.error = "Drawing text needs a running QGuiApplication.";
        return result;
    }
    result.image = blankPlotImage(dpi);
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
