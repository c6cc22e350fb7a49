/*
 * Paints one vector drawing afresh at each of seven sizes and gathers the pixmaps in a single
 * QIcon, so Qt can choose a rendering close to the size it needs.
 */
#include "app/appIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace app {
namespace {

// The drawing of tracelume.svg, in its 64 x 64 units.
QPixmap paintIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap starts with undefined pixels, so without this fill the corners outside the
    // rounded square could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale along with the coordinates: at size 128 the factor is 2, so a 2-unit line
    // is 4 pixels wide.
    p.scale(size / 64.0, size / 64.0);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x34, 0x4d));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(Qt::NoBrush);

    p.setPen(QPen(QColor(0x6f, 0x8c, 0xa3), 2));
    p.drawPolyline(QPolygonF({{10, 10}, {10, 52}, {56, 52}}));

    QPen marker(QColor(0xf6, 0xad, 0x55), 2);
    marker.setDashPattern({1.5, 1.5}); // 3 3 in units of the pen's width
    p.setPen(marker);
    p.drawLine(QPointF(28, 14), QPointF(28, 50));

    QPen trace(QColor(0x4f, 0xd1, 0xc5), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trace);
    p.drawPolyline(QPolygonF({{11, 12}, {14, 20}, {27, 26}, {29, 31}, {43, 37}, {45, 22}, {47, 47}, {56, 48}}));
    return pixmap;
}

} // namespace

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(paintIcon(size));
    return icon;
}

} // namespace app
