// The trace's own stroker against the line's coverage counted on sub-pixels, and
// nothing painted outside the clip whatever the points.
#include "plot/traceStroke.h"

#include <QPolygonF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 4.0 / 3.0; // one point at 96 dots per inch
const QColor kColour(241, 90, 96);

// 200 by 120 pixels: the lines compared with the reference below all fit inside, so clipping at
// the image's edge plays no part there.
QImage whiteImage(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(200, 120, format);
    image.fill(Qt::white);
    return image;
}

// Coverage of each pixel as the share of its 16 x 16 sub-pixel centres that lie within
// half the width of the polyline.
std::vector<double> reference(const QPolygonF& line, QSize size)
{
    constexpr int kScale = 16;
    const double radius = kWidth / 2;
    const int columns = size.width() * kScale;
    const int rows = size.height() * kScale;
    // One flag per sub-pixel, not a running sum, so places where segments overlap at a corner
    // count once.
    std::vector<bool> inside(static_cast<std::size_t>(columns * rows), false);
    // The last pass pairs the last point with itself. That adds nothing to a longer line, but it
    // is what turns a single point into a round dot.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QPointF a = line[i];
        const QPointF b = line[std::min(i + 1, line.size() - 1)];
        const QPointF d = b - a;
        const double length2 = QPointF::dotProduct(d, d);
        // Turns a pixel coordinate into a sub-pixel index, held at 0 or above. With the upper
        // bounds in the loops it limits the work to the segment's box widened by the radius, and
        // keeps the index inside the vector.
        const auto first = [](double v) { return std::max(0, static_cast<int>(std::floor(v * kScale))); };
        for (int y = first(std::min(a.y(), b.y()) - radius);
             y < std::min(rows, static_cast<int>(std::ceil((std::max(a.y(), b.y()) + radius) * kScale))); ++y)
            for (int x = first(std::min(a.x(), b.x()) - radius);
                 x < std::min(columns, static_cast<int>(std::ceil((std::max(a.x(), b.x()) + radius) * kScale))); ++x) {
                const QPointF p((x + 0.5) / kScale, (y + 0.5) / kScale);
                // t is the place on the segment nearest to p. Clamping it to 0..1 measures from
                // the end point for anything beyond it, which gives round ends and joins: from
                // (10, 30) to (20, 30), a p at (25, 30) has t = 1.5, held at 1, and lies 5 away. A
                // segment of no length takes 0 and avoids dividing by zero.
                const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
                const QPointF away = p - (a + t * d);
                if (QPointF::dotProduct(away, away) <= radius * radius)
                    inside[static_cast<std::size_t>(y * columns + x)] = true;
            }
    }
    std::vector<double> covered(static_cast<std::size_t>(size.width() * size.height()), 0.0);
    // Integer division by 16 finds the pixel a sub-pixel belongs to. Each adds 1/256, so a fully
    // covered pixel reaches exactly 1.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (inside[static_cast<std::size_t>(y * columns + x)])
                covered[static_cast<std::size_t>(y / kScale * size.width() + x / kScale)] += 1.0 / (kScale * kScale);
    return covered;
}

QImage byStroker(const QPolygonF& line, QImage::Format format = QImage::Format_RGB32)
{
    QImage image = whiteImage(format);
    plot::strokePolyline(image, line.constData(), line.size(), kWidth, kColour, image.rect());
    return image;
}

// How much of the colour a pixel shows, 0 to 1, from its green channel (90 over white 255).
double coverage(QRgb pixel)
{
    // Undoes the blend over white: green 255 gives 0, 90 gives 1, and 145 gives 110/165, or two
    // thirds. It holds only for images that started white and were painted in kColour.
    return (255.0 - qGreen(pixel)) / (255.0 - kColour.green());
}

struct Difference {
    double largest = 0; // per pixel
    double mean = 0;    // over the pixels either one covers
    double inkRatio = 1;
};

// `expected` must be row by row with the image's own width, as reference returns it.
Difference compare(const std::vector<double>& expected, const QImage& image)
{
    Difference d;
    double sum = 0;
    double inkExpected = 0;
    double ink = 0;
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double e = expected[static_cast<std::size_t>(y * image.width() + x)];
            const double c = coverage(image.pixel(x, y));
            inkExpected += e;
            ink += c;
            // Blank background is skipped, otherwise the many pixels that agree on nothing would
            // pull the mean towards zero and hide errors along the line.
            if (e == 0 && c == 0)
                continue;
            ++covered;
            sum += std::abs(e - c);
            d.largest = std::max(d.largest, std::abs(e - c));
        }
    d.mean = covered > 0 ? sum / covered : 0;
    // Total paint against total coverage shows a line that is slightly too thick or thin all
    // along, which the limits for single pixels could let pass.
    d.inkRatio = inkExpected > 0 ? ink / inkExpected : 0;
    return d;
}

QPolygonF noisyColumns()
{
    // A noisy trace reduced to pixel columns: down and up across tens of rows in each column.
    QPolygonF line;
    // A fixed seed gives the same line on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(20, 100);
    for (int column = 10; column < 190; ++column)
        for (double offset : {0.1, 0.4, 0.7, 0.9})
            line << QPointF(column + offset, level(random));
    return line;
}

TEST(TraceStroke, CoversWhatTheLineCovers)
{
    const struct {
        const char* name;
        QPolygonF line;
    } cases[] = {
        {"horizontal", QPolygonF({{10.2, 30.5}, {190.7, 30.5}})},
        {"vertical", QPolygonF({{100.3, 5.1}, {100.3, 110.8}})},
        {"slopes and corners", QPolygonF({{10, 100}, {60, 20}, {61, 100}, {120, 90}, {190, 10}})},
        {"falling trace, many samples",
         [] {
             QPolygonF line;
             for (double x = 5; x < 195; x += 0.37)
                 line << QPointF(x, 10 + x * 0.4 + std::sin(x) * 2);
             return line;
         }()},
        {"noisy columns", noisyColumns()},
        {"a single point", QPolygonF({{50.5, 50.5}})},
    };
    for (const auto& c : cases) {
        const std::vector<double> expected = reference(c.line, whiteImage().size());
        // Both pixel formats must give the same result, since the stroker writes to either.
        for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            const Difference d = compare(expected, byStroker(c.line, format));
            // The stroker resolves eighths of a pixel across, the reference sixteenths.
            EXPECT_LT(d.largest, 0.15) << c.name;
            EXPECT_LT(d.mean, 0.04) << c.name;
            EXPECT_NEAR(d.inkRatio, 1.0, 0.06) << c.name;
        }
    }
}

TEST(TraceStroke, PaintsOnlyInsideTheClipWhateverThePoints)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const QRect clip(40, 20, 100, 60);
    // Finite points far off the image, such as -1e12 and 1e300, stand beside NaN and infinite
    // ones. The first kind tries the clipping, the second must break the line without spoiling the
    // stretches that follow.
    const QPolygonF line({{-1e12, 50},
                          {60, 50},
                          {kNaN, 10},
                          {80, 1e15},
                          {90, 40},
                          {kInf, 40},
                          {100, 30},
                          {120, 70},
                          {1e300, -1e300},
                          {130, 25}});
    QImage image = whiteImage();
    plot::strokePolyline(image, line.constData(), line.size(), kWidth, kColour, clip);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Any departure from pure white counts as paint, so even a faint edge outside the clip
            // fails the test.
            const bool painted = image.pixel(x, y) != qRgb(255, 255, 255);
            (clip.contains(x, y) ? inside : outside) += painted ? 1 : 0;
        }
    EXPECT_EQ(outside, 0);
    // The finite stretches are there: 40..60 along y = 50 (two thirds of rows 49 and 50),
    // and 100,30 to 120,70.
    EXPECT_NEAR(coverage(image.pixel(50, 49)), 2.0 / 3, 0.01);
    EXPECT_NEAR(coverage(image.pixel(50, 50)), 2.0 / 3, 0.01);
    // (110, 50) is the middle of the stretch from (100, 30) to (120, 70), which comes after the
    // infinite point.
    EXPECT_GT(coverage(image.pixel(110, 50)), 0.5);
    EXPECT_GT(inside, 60);
}

} // namespace
