#include "plot/traceStroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace plot {

namespace {

// Each pixel column is cut into kSlices thin slices. A slice through the line covers an
// interval of rows; the rows' coverage along it is exact, so levels stay smooth, and the
// slices together give the pixel its share horizontally. Where several segments cross a
// slice, each row keeps the largest of their coverages.
constexpr int kSlices = 8;

// All zero between plots.
thread_local std::vector<std::uint8_t> spareCells;

// Coverage of the slices in `area`, 0 to 255, stored slice by slice (column-major), with
// the rows touched in each pixel column.
class Coverage {
public:
    explicit Coverage(const QRect& area)
        : area_(area),
          rows_(static_cast<std::size_t>(area.height())),
          cells_(std::move(spareCells)),
          from_(static_cast<std::size_t>(area.width()), std::numeric_limits<int>::max()),
          to_(static_cast<std::size_t>(area.width()), std::numeric_limits<int>::min())
    {
        cells_.resize(std::max(cells_.size(), static_cast<std::size_t>(area.width()) * kSlices * rows_), 0);
    }

    // The cells go back, cleared, for the next plot on this thread: fresh pages for
    // every plot would cost more than the plot.
    ~Coverage()
    {
        for (std::size_t c = 0; c < from_.size(); ++c) {
            if (from_[c] > to_[c])
                continue;
            for (std::size_t s = 0; s < kSlices; ++s)
                std::memset(cells_.data() + (c * kSlices + s) * rows_ + static_cast<std::size_t>(from_[c]), 0,
                            static_cast<std::size_t>(to_[c] - from_[c]) + 1);
        }
        spareCells = std::move(cells_);
    }

    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;

    // The capsule of `radius` around the segment a-b: the points within radius of it.
    void addSegment(QPointF a, QPointF b, double radius)
    {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length2 = dx * dx + dy * dy;
        const double length = std::sqrt(length2);
        if (!std::isfinite(length2))
            return;
        const double left = std::min(a.x(), b.x()) - radius;
        const double right = std::max(a.x(), b.x()) + radius;
        // Slices whose centres, at (i + 0.5) / kSlices, lie in [left, right], inside the area.
        const double firstSlice = std::max<double>(area_.left() * kSlices, std::ceil(left * kSlices - 0.5));
        const double lastSlice = std::min<double>((area_.right() + 1) * kSlices - 1, std::floor(right * kSlices - 0.5));
        for (auto i = static_cast<long long>(firstSlice); i <= static_cast<long long>(lastSlice); ++i) {
            const double xs = (static_cast<double>(i) + 0.5) / kSlices;
            // Where the vertical line through the slice crosses the capsule: the union of its
            // crossings with the two end circles and with the band between them, one
            // interval since the capsule is convex.
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            for (const QPointF& end : {a, b}) {
                const double h = radius * radius - (xs - end.x()) * (xs - end.x());
                if (h >= 0) {
                    const double s = std::sqrt(h);
                    low = std::min(low, end.y() - s);
                    high = std::max(high, end.y() + s);
                }
            }
            if (length2 > 0) {
                double bandLow = -std::numeric_limits<double>::infinity();
                double bandHigh = -bandLow;
                const double ux = xs - a.x();
                // Distance from the line: |dx * (y - a.y) - dy * ux| <= radius * length.
                if (dx != 0) {
                    const double u = a.y() + (dy * ux - radius * length) / dx;
                    const double v = a.y() + (dy * ux + radius * length) / dx;
                    bandLow = std::max(bandLow, std::min(u, v));
                    bandHigh = std::min(bandHigh, std::max(u, v));
                } else if (std::abs(ux) > radius) {
                    bandHigh = bandLow;
                }
                // Between the ends: 0 <= dx * ux + dy * (y - a.y) <= length2.
                if (dy != 0) {
                    const double u = a.y() - dx * ux / dy;
                    const double v = a.y() + (length2 - dx * ux) / dy;
                    bandLow = std::max(bandLow, std::min(u, v));
                    bandHigh = std::min(bandHigh, std::max(u, v));
                } else if (dx * ux < 0 || dx * ux > length2) {
                    bandHigh = bandLow;
                }
                if (bandLow < bandHigh) {
                    low = std::min(low, bandLow);
                    high = std::max(high, bandHigh);
                }
            }
            if (low < high)
                coverSlice(static_cast<int>(i - static_cast<long long>(area_.left()) * kSlices), low, high);
        }
    }

    // Lays `colour` over the image's pixels, each at its coverage.
    void paint(QImage& image, QColor colour) const
    {
        const QRgb rgb = colour.rgba();
        const unsigned opacity = static_cast<unsigned>(qAlpha(rgb));
        const std::array<unsigned, 4> source = {static_cast<unsigned>(qBlue(rgb)), static_cast<unsigned>(qGreen(rgb)),
                                                static_cast<unsigned>(qRed(rgb)), 255U};
        for (int column = 0; column < area_.width(); ++column) {
            const auto c = static_cast<std::size_t>(column);
            const std::uint8_t* slices = cells_.data() + c * kSlices * rows_;
            for (int row = from_[c]; row <= to_[c]; ++row) {
                unsigned sum = 0;
                for (std::size_t s = 0; s < kSlices; ++s)
                    sum += slices[s * rows_ + static_cast<std::size_t>(row)];
                const unsigned k = ((sum + kSlices / 2) / kSlices * opacity + 127) / 255;
                if (k == 0)
                    continue;
                QRgb& pixel = reinterpret_cast<QRgb*>(image.scanLine(area_.top() + row))[area_.left() + column];
                const std::array<unsigned, 4> dest = {
                    static_cast<unsigned>(qBlue(pixel)), static_cast<unsigned>(qGreen(pixel)),
                    static_cast<unsigned>(qRed(pixel)), static_cast<unsigned>(qAlpha(pixel))};
                std::array<int, 4> out{};
                for (std::size_t i = 0; i < 4; ++i)
                    out[i] = static_cast<int>((dest[i] * (255 - k) + source[i] * k + 127) / 255);
                pixel = qRgba(out[2], out[1], out[0], out[3]);
            }
        }
    }

private:
    // Rows from y = low to y = high (image coordinates) cover `slice`, counted from the
    // area's left edge; the first and last rows only in part.
    void coverSlice(int slice, double low, double high)
    {
        low = std::max(low - area_.top(), 0.0);
        high = std::min(high - area_.top(), static_cast<double>(rows_));
        if (!(low < high))
            return;
        const auto first = static_cast<std::size_t>(std::floor(low));
        const auto last = std::min(rows_ - 1, static_cast<std::size_t>(std::ceil(high)) - 1);
        std::uint8_t* cells = cells_.data() + static_cast<std::size_t>(slice) * rows_;
        const auto cover = [&cells](std::size_t row, double share) {
            const auto value = static_cast<std::uint8_t>(std::lround(std::clamp(share, 0.0, 1.0) * 255));
            cells[row] = std::max(cells[row], value);
        };
        if (first == last) {
            cover(first, high - low);
        } else {
            cover(first, static_cast<double>(first + 1) - low);
            std::memset(cells + first + 1, 255, last - first - 1);
            cover(last, high - static_cast<double>(last));
        }
        const auto column = static_cast<std::size_t>(slice / kSlices);
        from_[column] = std::min(from_[column], static_cast<int>(first));
        to_[column] = std::max(to_[column], static_cast<int>(last));
    }

    QRect area_;
    std::size_t rows_;
    std::vector<std::uint8_t> cells_;
    std::vector<int> from_;
    std::vector<int> to_;
};

bool isFinite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

bool canStrokeInto(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

void strokePolyline(QImage& image, const QPointF* points, qsizetype count, double width, QColor colour,
                    const QRect& clip)
{
    const QRect area = clip.intersected(image.rect());
    if (!canStrokeInto(image) || area.isEmpty() || count <= 0 || !(width > 0) || !std::isfinite(width))
        return;
    Coverage coverage(area);
    const double radius = width / 2;
    for (qsizetype i = 0; i < count; ++i) {
        if (!isFinite(points[i]))
            continue;
        const bool alone = (i == 0 || !isFinite(points[i - 1])) && (i + 1 == count || !isFinite(points[i + 1]));
        if (alone)
            coverage.addSegment(points[i], points[i], radius);
        else if (i + 1 < count && isFinite(points[i + 1]))
            coverage.addSegment(points[i], points[i + 1], radius);
    }
    coverage.paint(image, colour);
}

} // namespace plot
