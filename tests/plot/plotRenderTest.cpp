// The painted plot, checked the way a person looks at it: size, background, the trace's
// colour along the trace, dashed red markers where the events are, nothing cut at the edges.
#include "plot/plot.h"

#include <QColor>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kScale = 100000.0; // scaled distance per metre
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Reported {
    int calls = 0;
    QString title;
    QString message;
};

plot::ErrorReporter recorder(Reported& into)
{
    return [&into](const QString& title, const QString& message) {
        ++into.calls;
        into.title = title;
        into.message = message;
    };
}

// 1000 m of fibre falling from -2 to -22 dB, a sample every metre, events at 250 and 750 m.
sor::OtdrRawData rampRecord()
{
    sor::OtdrRawData record;
    record.FixedParams.Unit = "mt";
    record.FixedParams.Range = {1000 * kScale};
    for (int m = 0; m <= 1000; ++m)
        record.DataPoints.emplace_back(m * kScale, -2.0 - m / 50.0);
    for (const auto& [number, metres] : {std::pair{1, 250.0}, std::pair{2, 750.0}}) {
        sor::OTDREvent event;
        event.EventNumber = number;
        event.EventLocM = metres * kScale;
        record.Events[number] = event;
    }
    return record;
}

QImage decode(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

// A pixel that is the trace colour (241, 90, 96) laid over white at some coverage.
bool looksLikeTrace(QColor c)
{
    const double a = (255.0 - c.green()) / 165.0;
    return a > 0.5 && std::abs(c.red() - (255.0 - 14.0 * a)) < 14 && std::abs(c.blue() - (255.0 - 159.0 * a)) < 14;
}

// A pixel that is the marker colour (200, 0, 0) laid over white at some coverage.
bool looksLikeMarker(QColor c)
{
    const double a = (255.0 - c.green()) / 255.0;
    return a > 0.4 && std::abs(c.red() - (255.0 - 55.0 * a)) < 14 && std::abs(c.blue() - c.green()) < 10;
}

bool isWhite(QColor c)
{
    return c.red() == 255 && c.green() == 255 && c.blue() == 255;
}

TEST(PlotFont, IsLiberationSerifWithoutHinting)
{
    const QFont font = plot::plotFont(10);
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(plot::kPlotFamily)) << "is fonts-liberation installed?";
    EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
}

TEST(RenderPlot, AlwaysAWhitePngOfTheSameSize)
{
    sor::OtdrRawData absurd = rampRecord();
    absurd.FixedParams.Range = {1.7e308};
    absurd.DataPoints.emplace_back(kNaN, -kInf);
    absurd.DataPoints.emplace_back(1e300, -1e300);
    absurd.Events[7].EventLocM = kInf;
    absurd.Events[8].EventLocM = -1e308;

    sor::OtdrRawData infiniteRange = rampRecord();
    infiniteRange.FixedParams.Range = {kInf};

    const struct {
        const char* name;
        sor::OtdrRawData record;
    } cases[] = {
        {"ramp", rampRecord()},
        {"empty record", sor::OtdrRawData{}},
        {"infinite range", infiniteRange},
        {"absurd values", absurd},
    };
    for (const auto& c : cases) {
        Reported reported;
        const QByteArray png = plot::renderPlot(c.record, recorder(reported));
        EXPECT_EQ(reported.calls, 0) << c.name;
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n")) << c.name;
        const QImage image = decode(png);
        EXPECT_EQ(image.width(), 1536) << c.name;
        EXPECT_EQ(image.height(), 384) << c.name;
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 96.0, 0.1) << c.name;
        for (const QPoint corner : {QPoint(0, 0), QPoint(1535, 0), QPoint(0, 383), QPoint(1535, 383)})
            EXPECT_TRUE(isWhite(image.pixelColor(corner))) << c.name;
    }
}

TEST(RenderPlot, TraceIsDrawnInItsColourAlongItsPath)
{
    const sor::OtdrRawData record = rampRecord();
    const plot::PlotModel model = plot::buildPlotModel(record);
    const QImage image = decode(plot::renderPlot(record, {}));
    ASSERT_FALSE(image.isNull());
    const plot::PlotLayout layout = plot::layoutPlot(model, image);

    for (double metres : {5.0, 100.0, 500.0, 900.0, 995.0}) {
        const QPointF at = layout.toPixel(metres, -2.0 - metres / 50.0);
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy)
            found = looksLikeTrace(image.pixelColor(qRound(at.x()), qRound(at.y()) + dy));
        EXPECT_TRUE(found) << "no trace colour at " << metres << " m";
        // Well away from the line the plot is blank.
        const int away = at.y() < image.height() / 2 ? 40 : -40;
        EXPECT_TRUE(isWhite(image.pixelColor(qRound(at.x()), qRound(at.y()) + away))) << metres << " m";
    }
}

TEST(RenderPlot, EventsAreDashedRedLinesWithTheirNumberAbove)
{
    const sor::OtdrRawData record = rampRecord();
    const plot::PlotModel model = plot::buildPlotModel(record);
    const QImage image = decode(plot::renderPlot(record, {}));
    ASSERT_FALSE(image.isNull());
    const plot::PlotLayout layout = plot::layoutPlot(model, image);

    for (const auto& marker : model.markers) {
        const QPointF top = layout.toPixel(marker.x, marker.yHigh);
        const QPointF bottom = layout.toPixel(marker.x, marker.yLow);
        // The column nearest the marker that holds the most marker colour.
        int bestColumn = qRound(top.x());
        int bestCount = -1;
        for (int x = qRound(top.x()) - 1; x <= qRound(top.x()) + 1; ++x) {
            int count = 0;
            for (int y = qRound(top.y()); y <= qRound(bottom.y()); ++y)
                count += looksLikeMarker(image.pixelColor(x, y)) ? 1 : 0;
            if (count > bestCount) {
                bestCount = count;
                bestColumn = x;
            }
        }
        // Dashes: runs of red separated by white gaps, about half of the length drawn.
        int dashes = 0;
        int gaps = 0;
        bool inDash = false;
        for (int y = qRound(top.y()); y <= qRound(bottom.y()); ++y) {
            const QColor c = image.pixelColor(bestColumn, y);
            if (looksLikeMarker(c) && !inDash) {
                ++dashes;
                inDash = true;
            } else if (isWhite(c) && inDash) {
                ++gaps;
                inDash = false;
            }
        }
        const double length = bottom.y() - top.y();
        const double dashPx = 3.0 * plot::kPixelsPerPoint;
        EXPECT_GT(dashes, length / (2 * dashPx) * 0.7) << "event " << marker.number;
        EXPECT_GT(gaps, length / (2 * dashPx) * 0.7) << "event " << marker.number;
        EXPECT_NEAR(bestCount, length / 2, length * 0.2) << "event " << marker.number;

        // The number sits above and to the right of the marker's top: dark pixels there.
        int dark = 0;
        for (int y = qRound(top.y()) - 14; y < qRound(top.y()); ++y)
            for (int x = qRound(top.x()) + 1; x < qRound(top.x()) + 12; ++x)
                dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        EXPECT_GT(dark, 5) << "no number above event " << marker.number;
    }
}

TEST(RenderPlot, NothingIsCutAtTheImageEdges)
{
    // Long labels on both axes and an event number at the far right.
    sor::OtdrRawData record = rampRecord();
    record.FixedParams.Range = {1449 * kScale};
    for (auto& [x, level] : record.DataPoints) {
        x *= 1.449;
        level -= 40.0;
    }
    record.Events[99999].EventLocM = 1449 * kScale;
    const QImage image = decode(plot::renderPlot(record, {}));
    ASSERT_FALSE(image.isNull());
    for (int x = 0; x < image.width(); ++x)
        for (int y : {0, 1, image.height() - 2, image.height() - 1})
            ASSERT_TRUE(isWhite(image.pixelColor(x, y))) << x << "," << y;
    for (int y = 0; y < image.height(); ++y)
        for (int x : {0, 1, image.width() - 2, image.width() - 1})
            ASSERT_TRUE(isWhite(image.pixelColor(x, y))) << x << "," << y;
}

} // namespace
