// An anti-aliased polyline of some width, with round joins and caps, painted straight
// into an image's pixels. A noisy trace reduced to a few thousand points is a zigzag of
// tall, overlapping segments; a general path stroker turns that into an outline of tens
// of thousands of edges and fills it in bands, which costs tens to hundreds of
// milliseconds per plot. Here each segment costs the pixels it covers.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

namespace plot {

// Whether strokePolyline can paint into `image`: 32-bit RGB, opaque or premultiplied.
bool canStrokeInto(const QImage& image);

// Paints the polyline through `count` points (pixel coordinates, pixel centres at
// +0.5) with a line `width` pixels wide in `colour`. Where segments overlap, a pixel
// takes the larger of their coverages, so joins and overlaps look like one line.
// Nothing outside `clip` (and the image) changes; points that are not finite break
// the line there. Needs 8 bytes per pixel of the clip while it paints.
void strokePolyline(QImage& image, const QPointF* points, qsizetype count, double width, QColor colour,
                    const QRect& clip);

} // namespace plot
