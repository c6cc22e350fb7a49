// The painted plot, checked the way a person looks at it: size, background, the trace's
// colour along the trace, dashed red markers where the events are, nothing cut at the edges.
#include "plot/plot.h"

#include <QColor>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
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

// The callback holds a reference to `into`, so the Reported has to outlive it. Each call raises
// the count and overwrites the title and message of the call before.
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
    // Since level is -2 - m / 50, a test can work out the trace at any distance: -7 dB at the
    // first event, -17 dB at the second.
    sor::OtdrRawData record;
    record.FixedParams.Unit = "mt";
    record.FixedParams.Range = {1000 * kScale};
    for (int m = 0; m <= 1000; ++m)
        record.DataPoints.emplace_back(m * kScale, -2.0 - m / 50.0);
    // The map key and EventNumber are given the same value, as the code that builds markers may
    // read either.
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
    // Data that is not a PNG leaves the image null, so callers check isNull before they read
    // pixels.
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

// A pixel that is the trace colour (241, 90, 96) laid over white at some coverage.
bool looksLikeTrace(QColor c)
{
    // The share of trace colour is worked out from green, which falls by 165 from white to full
    // colour; red and blue then have to fit the same share. A pixel with green 156 gives a = 0.6,
    // so red should be near 246.6 and blue near 159.6. Half coverage or less is turned down as too
    // faint to tell.
    const double a = (255.0 - c.green()) / 165.0;
    return a > 0.5 && std::abs(c.red() - (255.0 - 14.0 * a)) < 14 && std::abs(c.blue() - (255.0 - 159.0 * a)) < 14;
}

// A pixel that is the marker colour (200, 0, 0) laid over white at some coverage.
bool looksLikeMarker(QColor c)
{
    // Green and blue fall together from 255 to 0 while red falls only to 200. The full trace
    // colour does not pass as a marker: green 90 gives a = 0.65 and asks for red near 219, but the
    // trace has 241.
    const double a = (255.0 - c.green()) / 255.0;
    return a > 0.4 && std::abs(c.red() - (255.0 - 55.0 * a)) < 14 && std::abs(c.blue() - c.green()) < 10;
}

bool isWhite(QColor c)
{
    // Exact white, with no tolerance, so even the faintest antialiased edge counts as paint.
    return c.red() == 255 && c.green() == 255 && c.blue() == 255;
}

TEST(PlotFont, IsLiberationSerifWithoutHinting)
{
    const QFont font = plot::plotFont(10);
    // QFontInfo tells which font the system really picked, while QFont would only repeat the
    // family asked for. A missing font therefore fails here and not as odd widths in later tests.
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(plot::kPlotFamily)) << "is fonts-liberation installed?";
    EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
}

TEST(RenderPlot, AlwaysAWhitePngOfTheSameSize)
{
    // The range lies just below the largest double, so adding a tenth to it already overflows. The
    // extra samples and events mix NaN and infinities with huge finite values, which a check for
    // finite numbers alone lets through.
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
        // Odd input still has to give a picture: none of these records may lead to a call of the
        // reporter.
        EXPECT_EQ(reported.calls, 0) << c.name;
        // The eight signature bytes of a PNG. This is an ASSERT because the checks below read
        // pixels from the decoded image.
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n")) << c.name;
        const QImage image = decode(png);
        EXPECT_EQ(image.width(), 1536) << c.name;
        EXPECT_EQ(image.height(), 384) << c.name;
        // 0.0254 m per inch turns dots per metre into dots per inch. PNG stores whole dots per
        // metre, so 96 dpi becomes 3780 and reads back as 96.012, hence the tolerance.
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
    // The layout is worked out apart from the render, from the same record and an image of the
    // same size, so toPixel tells where the renderer should have painted a given distance and
    // level.
    const plot::PlotLayout layout = plot::layoutPlot(model, image);

    for (double metres : {5.0, 100.0, 500.0, 900.0, 995.0}) {
        // The formula of rampRecord again, so 5 m is looked for at -2.1 dB and 995 m at -21.9 dB.
        // Two rows either way allow for rounding and antialiasing.
        const QPointF at = layout.toPixel(metres, -2.0 - metres / 50.0);
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy)
            found = looksLikeTrace(image.pixelColor(qRound(at.x()), qRound(at.y()) + dy));
        EXPECT_TRUE(found) << "no trace colour at " << metres << " m";
        // Well away from the line the plot is blank.
        const int away = at.y() < image.height() / 2 ? 40 : -40;
        // The probe goes 40 pixels down from a trace in the upper half and 40 up from one in the
        // lower half, so it stays well inside the 384 rows.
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
        // Pixel rows count downwards, so the higher level gives the smaller y and the loops below
        // run from top to bottom.
        const QPointF top = layout.toPixel(marker.x, marker.yHigh);
        const QPointF bottom = layout.toPixel(marker.x, marker.yLow);
        // The column nearest the marker that holds the most marker colour.
        int bestColumn = qRound(top.x());
        // Starting at -1 lets the first column win even with no marker pixel in it, so bestCount
        // is a real count afterwards. The neighbours are tried because a line between two columns
        // spreads its colour over both.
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
        // A dash starts at a marker pixel and ends only at a pure white one. The pale pixels at a
        // dash's ends are neither, so they change nothing and cannot split one dash into two.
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
        // Dashes and gaps are 3 points each, which is 4 pixels at 96 dots per inch. A marker 160
        // pixels long thus holds about 20 dashes; the checks ask for more than 14 dashes and 14
        // gaps, and for 48 to 112 red pixels.
        const double dashPx = 3.0 * plot::kPixelsPerPoint;
        EXPECT_GT(dashes, length / (2 * dashPx) * 0.7) << "event " << marker.number;
        EXPECT_GT(gaps, length / (2 * dashPx) * 0.7) << "event " << marker.number;
        EXPECT_NEAR(bestCount, length / 2, length * 0.2) << "event " << marker.number;

        // The number sits above and to the right of the marker's top: dark pixels there.
        int dark = 0;
        // A box of 14 rows by 11 columns, starting one column right of the marker. Full marker red
        // has a lightness of 100 and the trace colour more, so neither counts as dark; black
        // digits do.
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
    // Samples are stretched by the same 1.449, so the trace still ends where the range does, and
    // 40 dB lower levels give two-digit negative labels.
    record.FixedParams.Range = {1449 * kScale};
    for (auto& [x, level] : record.DataPoints) {
        x *= 1.449;
        level -= 40.0;
    }
    record.Events[99999].EventLocM = 1449 * kScale;
    const QImage image = decode(plot::renderPlot(record, {}));
    ASSERT_FALSE(image.isNull());
    // The two outermost rows and columns on every side must be pure white, since a cut label would
    // leave paint there. ASSERT stops at the first bad pixel instead of reporting hundreds.
    for (int x = 0; x < image.width(); ++x)
        for (int y : {0, 1, image.height() - 2, image.height() - 1})
            ASSERT_TRUE(isWhite(image.pixelColor(x, y))) << x << "," << y;
    for (int y = 0; y < image.height(); ++y)
        for (int x : {0, 1, image.width() - 2, image.width() - 1})
            ASSERT_TRUE(isWhite(image.pixelColor(x, y))) << x << "," << y;
}

// A falling trace of `metres` with a sample every metres/400, its first scan range
// `rangeMetres`, and events (number, metres).
sor::OtdrRawData spanRecord(double metres, double rangeMetres, const std::vector<std::pair<int, double>>& events = {})
{
    sor::OtdrRawData record;
    record.FixedParams.Unit = "km"; // what the file says no longer matters
    record.FixedParams.Range = {rangeMetres * kScale};
    // 401 samples whatever the length, always falling from -2 to -12 dB, so a 250 km record is as
    // cheap to test as a 100 m one.
    for (int i = 0; i <= 400; ++i)
        record.DataPoints.emplace_back(i * metres / 400 * kScale, -2.0 - i / 40.0);
    for (const auto& [number, at] : events) {
        sor::OTDREvent event;
        event.EventNumber = number;
        event.EventLocM = at * kScale;
        record.Events[number] = event;
    }
    return record;
}

TEST(RenderPlot, DistanceLabelsStandApartAndCountInTheTitlesUnit)
{
    // 5 km still counts in metres, 10 km in kilometres. The record with a 1 km scan range and an
    // event at 82.5 km must also use kilometres, so the unit follows all that the axis shows.
    const struct {
        const char* name;
        sor::OtdrRawData record;
        const char* title;
    } cases[] = {
        {"100 m", spanRecord(100, 100), "m"},
        {"1449 m", spanRecord(1449, 1449), "m"},
        {"5 km", spanRecord(5000, 5000), "m"},
        {"10 km", spanRecord(10000, 10000), "km"},
        {"17 km", spanRecord(17065.4, 18000), "km"},
        {"event far beyond the first scan range", spanRecord(1000, 1000, {{1, 0}, {2, 82500}}), "km"},
        {"123 km", spanRecord(123456, 130000), "km"},
        {"250 km", spanRecord(250000, 250000), "km"},
    };
    QImage image = plot::blankPlotImage();
    // Passing the image measures the text at the image's resolution and not at the screen's, so
    // the widths are in the same pixels as the layout.
    const QFontMetricsF metrics(plot::plotFont(10), &image);
    for (const auto& c : cases) {
        const plot::PlotModel model = plot::buildPlotModel(c.record);
        EXPECT_EQ(model.xTitle, c.title) << c.name;
        const plot::PlotLayout layout = plot::layoutPlot(model, image);
        ASSERT_GE(layout.xTicks.size(), 4u) << c.name;
        std::vector<QRectF> labels;
        for (const auto& tick : layout.xTicks) {
            const double width = metrics.horizontalAdvance(QString::fromStdString(tick.label));
            const double x = layout.toPixel(tick.value, 0).x();
            // Labels are taken as centred on their tick. Only left and right are compared below,
            // so the height of 10 has no meaning.
            labels.emplace_back(x - width / 2, 0, width, 10);
            // The label's text has to give back the tick's distance in metres: "20" under a km
            // title means 20000. A label rounded for display would fail.
            EXPECT_NEAR(std::stod(tick.label) * (std::string(c.title) == "km" ? 1000 : 1), tick.value, 1e-6)
                << c.name << " " << tick.label;
        }
        for (std::size_t i = 0; i + 1 < labels.size(); ++i)
            EXPECT_LT(labels[i].right(), labels[i + 1].left())
                << c.name << ": " << layout.xTicks[i].label << " and " << layout.xTicks[i + 1].label << " overlap";
        EXPECT_GE(labels.front().left(), 0) << c.name;
        EXPECT_LE(labels.back().right(), image.width()) << c.name;
        // The labels spread over the whole axis, not just the first scan range.
        EXPECT_GT(layout.toPixel(layout.xTicks.back().value, 0).x(), layout.dataArea.center().x()) << c.name;
    }
}

TEST(EventNumbers, CrowdedNumbersMoveUpARowThenAreLeftOut)
{
    // Expected rows: 0 is the normal row, 1 the one above, -1 left out. With a gap of 2, a label
    // over 0 to 10 blocks its row up to 12, so one at 11 moves up. In the last case 30 finds row 0
    // free again, and 33 goes up because row 0 is now taken to 42 while row 1 was free from 17.
    const struct {
        const char* name;
        std::vector<double> lefts;
        std::vector<double> widths;
        std::vector<int> rows;
    } cases[] = {
        {"apart", {0, 20, 40}, {10, 10, 10}, {0, 0, 0}},
        {"touching within the gap", {0, 11}, {10, 10}, {0, 1}},
        {"three on one spot", {0, 0, 0}, {10, 10, 10}, {0, 1, -1}},
        {"the first row frees up again", {0, 5, 30, 33}, {10, 10, 10, 10}, {0, 1, 0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plot::eventNumberRows(c.lefts, c.widths, 2), c.rows) << c.name;
}

TEST(RenderPlot, CloseEventsKeepTheirNumbersApart)
{
    // Three events 10 m apart on a 100 km trace share a pixel column or two.
    const sor::OtdrRawData record = spanRecord(100000, 100000, {{8, 60000}, {9, 60010}, {10, 60020}, {11, 90000}});
    const plot::PlotModel model = plot::buildPlotModel(record);
    QImage image = plot::blankPlotImage();
    const plot::PlotLayout layout = plot::layoutPlot(model, image);
    // Labels run parallel to model.markers, so index i means the same event in both. A number left
    // out keeps its place as an empty rectangle.
    ASSERT_EQ(layout.eventLabels.size(), 4u);
    int drawn = 0;
    for (std::size_t i = 0; i < layout.eventLabels.size(); ++i) {
        if (layout.eventLabels[i].isEmpty())
            continue;
        ++drawn;
        EXPECT_GE(layout.eventLabels[i].top(), 0) << model.markers[i].number;
        for (std::size_t j = i + 1; j < layout.eventLabels.size(); ++j)
            EXPECT_FALSE(layout.eventLabels[i].intersects(layout.eventLabels[j]))
                << model.markers[i].number << " and " << model.markers[j].number;
    }
    EXPECT_EQ(drawn, 3) << "8 in the first row, 9 above it, 10 left to the event table, 11 alone";
    // Event 9 sits in the row above event 8. Its bottom may reach less than a pixel into the label
    // below, to allow for rounding.
    EXPECT_LT(layout.eventLabels[1].bottom(), layout.eventLabels[0].top() + 1);
    EXPECT_TRUE(layout.eventLabels[2].isEmpty());

    // The image has room for the second row: nothing touches its top edge.
    plot::paintPlot(model, image);
    for (int x = 0; x < image.width(); ++x)
        ASSERT_TRUE(isWhite(image.pixelColor(x, 0))) << x;
}

} // namespace
