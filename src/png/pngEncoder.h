// PNG encoding for the plot and the report's embedded image.
#pragma once

#include <QByteArray>
#include <QImage>

namespace png {

// The image as an RGB PNG that records the image's resolution; empty when it cannot be
// encoded. Plots are mostly white with thin lines: the "up" filter and run-length deflate
// encode them in a fraction of the time of the adaptive filters, at a comparable size.
QByteArray encodePng(const QImage& image);

} // namespace png
