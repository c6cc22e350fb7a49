/*
 * Paints a fibre link as a strip: title, section texts, the line with an icon at each event, and
 * below it up to three lines of label per event. paintLinkMap() takes the x positions and label
 * rows from report::layoutLinkMap(), which measures texts through metricsFor() with the fonts used
 * for drawing. LinkMapView keeps the map and the record of its last painting, and its sizeHint()
 * runs the same layout, so the height it asks for matches what gets painted.
 */
#include "app/linkMapView.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

const QColor kPassGreen(0, 150, 0);
const QColor kFailRed(200, 0, 0);
const QColor kGrey(150, 150, 150);
constexpr double kSide = 6;         // px left and right of the strip
constexpr double kIconShare = 0.8;  // of a text line: an icon's size
constexpr double kGapShare = 0.6;   // of a text line: least room between two labels
constexpr double kLabelScale = 0.9; // the labels' font against the widget's

QFont labelFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * kLabelScale);
    return font;
}

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

// The order of the tests matters: a cord is grey even on a judged map, an unjudged map is drawn in
// ink, and on a judged map an event without a verdict falls through to grey.
QColor eventColour(const report::LinkMap& map, const report::LinkMapEvent& e, const QColor& ink)
{
    if (e.cord)
        return kGrey;
    if (!map.judged)
        return ink;
    switch (e.verdict) {
    case report::LinkVerdict::Pass:
        return kPassGreen;
    case report::LinkVerdict::Fail:
        return kFailRed;
    case report::LinkVerdict::NotJudged:
        break;
    }
    return kGrey;
}

// Centred on c, within about size by size; End is a bar 3 px wide and size + 2 tall. Pen and brush
// are set to the colour first, and the hollow icons then replace the brush with white.
void paintIcon(QPainter& p, report::LinkIcon icon, QPointF c, double size, const QColor& colour)
{
    const double h = size / 2;
    p.setPen(QPen(colour, 1.5));
    p.setBrush(colour);
    switch (icon) {
    case report::LinkIcon::Launch:
        p.drawPolygon(
            QPolygonF({{c.x() - h * 0.7, c.y() - h}, {c.x() + h * 0.9, c.y()}, {c.x() - h * 0.7, c.y() + h}}));
        return;
    case report::LinkIcon::Connector:
        p.drawRect(QRectF(c.x() - h, c.y() - h, size, size));
        return;
    case report::LinkIcon::Splice:
        p.drawEllipse(c, h * 0.85, h * 0.85);
        return;
    case report::LinkIcon::Gainer:
        p.drawPolygon(QPolygonF({{c.x() - h, c.y() + h}, {c.x() + h, c.y() + h}, {c.x(), c.y() - h}}));
        return;
    case report::LinkIcon::Bend:
        p.setPen(QPen(colour, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(c, h * 0.8, h * 0.8);
        return;
    case report::LinkIcon::End:
        p.drawRect(QRectF(c.x() - 1.5, c.y() - h - 1, 3, size + 2));
        return;
    case report::LinkIcon::Other:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{c.x(), c.y() - h}, {c.x() + h, c.y()}, {c.x(), c.y() + h}, {c.x() - h, c.y()}}));
        return;
    }
}

report::LinkMapMetrics metricsFor(const QFont& font, double lineHeight)
{
    const QFontMetricsF regular(labelFont(font));
    const QFontMetricsF bold(boldOf(labelFont(font)));
    // The font metrics are captured by value because the function outlives this call. With a line
    // height of 16 the icon is round(12.8) = 13 px and the least gap 9.6 px.
    return {[regular, bold](std::string_view text, bool isBold) {
                const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
                return isBold ? bold.horizontalAdvance(s) : regular.horizontalAdvance(s);
            },
            std::round(lineHeight * kIconShare), lineHeight * kGapShare};
}

} // namespace

LinkMapDrawing paintLinkMap(QPainter& p, const report::LinkMap& map, const QRectF& area, const QColor& ink)
{
    LinkMapDrawing drawn;
    const QFont base = p.font();
    const QFont labels = labelFont(base);
    const double line = QFontMetricsF(base).height();
    const double labelLine = QFontMetricsF(labels).height();
    const report::LinkMapMetrics metrics = metricsFor(base, line);
    const double icon = metrics.iconWidth;
    const double left = area.left() + kSide;
    const double width = area.width() - 2 * kSide;

    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(boldOf(base));
    p.setPen(ink);
    const QString title = QStringLiteral("Link Map");
    p.drawText(QRectF(left, area.top(), width, line), Qt::AlignLeft | Qt::AlignVCenter, title);
    drawn.texts << title;

    const report::LinkMapLayout layout = report::layoutLinkMap(map, width, metrics);
    const double sectionTop = area.top() + line;
    const double lineY = sectionTop + labelLine + icon / 2 + 2;
    const double labelTop = lineY + icon / 2 + 3;
    if (map.events.empty()) {
        p.setFont(labels);
        p.setPen(kGrey);
        p.drawText(QRectF(left, lineY - labelLine / 2, width, labelLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("No events to draw"));
    }
    const auto text = [&](double centreX, double top, const std::string& s) {
        if (s.empty())
            return;
        const QString shown = QString::fromStdString(s);
        // The box is twice the strip's width, so a label centred near either end is not cut by its
        // own rectangle.
        p.drawText(QRectF(centreX - width, top, 2 * width, labelLine), Qt::AlignHCenter | Qt::AlignVCenter, shown);
        drawn.texts << shown;
    };
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty layout.
    for (std::size_t i = 0; i + 1 < layout.x.size() && i < map.sections.size(); ++i) {
        const report::LinkMapSection& s = map.sections[i];
        p.setPen(QPen(s.cord ? kGrey : ink, s.cord ? 1.0 : 2.5));
        p.drawLine(QPointF(left + layout.x[i], lineY), QPointF(left + layout.x[i + 1], lineY));
        p.setFont(labels);
        p.setPen(s.cord ? kGrey : ink);
        text(left + (layout.x[i] + layout.x[i + 1]) / 2, sectionTop, layout.sectionTexts[i]);
    }
    // Squeezed below its height, the map keeps what fits: the values, then the numbers.
    const int labelRows = layout.row.empty() ? 0 : *std::max_element(layout.row.begin(), layout.row.end());
    const double room = area.bottom() - labelTop;
    // Rows count from 1, and 0 means no label. With labelLine 14 and two rows, the full labels
    // need 84 px; with less room the step drops from 42 to 14, and the numbers alone need 28.
    const bool values = layout.values && room >= labelRows * 3 * labelLine;
    const double rowStep = values ? 3 * labelLine : labelLine;
    const bool numbers = room >= labelRows * rowStep;
    for (std::size_t i = 0; i < layout.x.size(); ++i) {
        const report::LinkMapEvent& e = map.events[i];
        const QColor colour = eventColour(map, e, ink);
        const double x = left + layout.x[i];
        paintIcon(p, e.icon, QPointF(x, lineY), icon, colour);
        ++drawn.icons;
        if (layout.row[i] == 0 || !numbers)
            continue;
        double y = labelTop + (layout.row[i] - 1) * rowStep;
        p.setFont(boldOf(labels));
        p.setPen(colour);
        text(x, y, e.numberText);
        if (!values)
            continue;
        p.setFont(labels);
        p.setPen(e.cord ? kGrey : ink);
        text(x, y += labelLine, e.distanceText);
        text(x, y + labelLine, e.lossText);
    }
    // The caller gets its font back; pen, brush and antialiasing stay as last set.
    p.setFont(base);
    return drawn;
}

LinkMapView::LinkMapView(QWidget* parent) : QWidget(parent)
{
    // Its height when there is room; in a small window the plot and the table come first.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void LinkMapView::setMap(report::LinkMap map)
{
    map_ = std::move(map);
    // The height hint depends on the map, so the layout must ask for it again; drawn_ keeps the
    // old record until the repaint.
    updateGeometry();
    update();
}

void LinkMapView::clear()
{
    setMap({});
}

QSize LinkMapView::sizeHint() const
{
    // Two rows of labels when the events need them at this width.
    const double line = QFontMetricsF(font()).height();
    const double labelLine = QFontMetricsF(labelFont(font())).height();
    const report::LinkMapLayout layout =
        report::layoutLinkMap(map_, std::max(1.0, width() - 2 * kSide), metricsFor(font(), line));
    const int rows = layout.row.empty() ? 1 : std::max(1, *std::max_element(layout.row.begin(), layout.row.end()));
    const double height = line + labelLine + line * kIconShare + 5 + rows * 3 * labelLine + 4;
    return {400, static_cast<int>(std::ceil(height))};
}

QSize LinkMapView::minimumSizeHint() const
{
    // The zero height lets a layout squeeze the map; paintLinkMap() then drops values first and
    // numbers next.
    return {100, 0};
}

void LinkMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateGeometry(); // the labels may take one row more or less at the new width
}

void LinkMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    drawn_ = paintLinkMap(painter, map_, QRectF(rect()), palette().color(QPalette::WindowText));
}

} // namespace app
