// Several traces on one plot: the ranges cover every trace shown, each is drawn in its own
// colour, and a legend names them.
#include "plot/plot.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kScale = 100000.0; // scaled distance per metre

// `metres` of fibre from `top` dB falling 1 dB per 100 m, a sample every metre, its end event
// there, and half as much again of noise floor at -40 dB past it.
sor::OtdrRawData fibre(double metres, double top)
{
    sor::OtdrRawData record;
    record.FixedParams.Range = {metres * kScale};
    for (int m = 0; m <= static_cast<int>(metres * 1.5); ++m)
        record.DataPoints.emplace_back(m * kScale, m <= metres ? top - m / 100.0 : -40.0);
    sor::OTDREvent end;
    end.EventNumber = 1;
    end.EventLocM = metres * kScale;
    end.EventType = "1E9999LS";
    record.Events[1] = end;
    return record;
}

std::vector<std::pair<double, double>> line(double from, double to, double level)
{
    return {{from, level}, {to, level}};
}

bool near(QColor c, plot::TraceColour want)
{
    return std::abs(c.red() - want.red) < 40 && std::abs(c.green() - want.green) < 40 &&
           std::abs(c.blue() - want.blue) < 40 && !(c.red() > 240 && c.green() > 240 && c.blue() > 240);
}

} // namespace

TEST(PlotOverlay, RangesCoverEveryShownTraceAndShrinkWhenOneIsHidden)
{
    plot::PlotModel model = plot::buildPlotModel(fibre(1000, -5), plot::DistanceUnit::Auto, plot::PlotRange::Fibre);
    EXPECT_NEAR(model.xRange.max, 1100, 1e-9); // the fibre and a tenth
    const plot::AxisRange ownY = model.yRange;

    // A longer, higher trace: the fibre range runs to the farther end, the levels go higher.
    plot::addOverlay(model, "other", fibre(2000, 3));
    EXPECT_NEAR(model.xRange.max, 2200, 1e-9);
    EXPECT_GT(model.yRange.max, ownY.max);
    EXPECT_EQ(model.shownRange, plot::PlotRange::Fibre);

    model.overlays[0].visible = false;
    plot::refitRanges(model);
    EXPECT_NEAR(model.xRange.max, 1100, 1e-9);
    EXPECT_EQ(model.yRange.min, ownY.min);
    EXPECT_EQ(model.yRange.max, ownY.max);
}

TEST(PlotOverlay, ColoursLegendAndLeftOutSamples)
{
    plot::PlotModel model = plot::buildPlotModel(fibre(1000, -5));
    EXPECT_TRUE(plot::legendRows(model).empty()); // one trace needs no legend
    model.traceName = "A→B";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, double>> turned = {{0, -6}, {nan, -7}, {500, nan}, {1000, -16}};
    plot::addOverlay(model, "B→A", turned);
    plot::addOverlay(model, "ref", line(0, 1000, -30), std::nullopt, plot::TraceColour{0, 0, 0});
    ASSERT_EQ(model.overlays.size(), 2U);
    EXPECT_EQ(model.overlays[0].points.size(), 2U); // samples that cannot be placed are left out
    EXPECT_EQ(model.overlays[0].colour, plot::overlayColour(0));
    EXPECT_NE(plot::overlayColour(0), plot::kMainTraceColour);
    EXPECT_EQ(model.overlays[1].colour, (plot::TraceColour{0, 0, 0}));

    const auto rows = plot::legendRows(model);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].name, "A→B");
    EXPECT_EQ(rows[0].colour, plot::kMainTraceColour);
    EXPECT_EQ(rows[2].name, "ref");
    model.overlays[1].visible = false;
    EXPECT_EQ(plot::legendRows(model).size(), 2U);
    for (auto& overlay : model.overlays)
        overlay.visible = false;
    EXPECT_TRUE(plot::legendRows(model).empty());
}

TEST(PlotOverlay, EachTraceIsPaintedInItsColourWithALegend)
{
    plot::PlotModel model = plot::buildPlotModel(fibre(1000, -5));
    model.traceName = "1310 nm";
    plot::addOverlay(model, "1550 nm", line(0, 1000, -12));
    const plot::PlotResult drawn = plot::drawPlot(model);
    ASSERT_FALSE(drawn.error);
    const plot::PlotLayout layout = plot::layoutPlot(model, drawn.image);

    const auto seen = [&](double metres, double level, plot::TraceColour colour) {
        const QPointF at = layout.toPixel(metres, level);
        for (int dy = -2; dy <= 2; ++dy)
            if (near(drawn.image.pixelColor(qRound(at.x()), qRound(at.y()) + dy), colour))
                return true;
        return false;
    };
    EXPECT_TRUE(seen(300, -8, plot::kMainTraceColour));
    EXPECT_TRUE(seen(300, -12, plot::overlayColour(0)));

    // The legend's box sits in the plotting area's upper right, framed and white inside.
    const QRectF area = layout.dataArea;
    int framed = 0;
    for (int x = qRound(area.right()) - 200; x < qRound(area.right()); ++x)
        for (int y = qRound(area.top()); y < qRound(area.top()) + 60; ++y)
            if (near(drawn.image.pixelColor(x, y), plot::overlayColour(0)))
                ++framed;
    EXPECT_GT(framed, 10) << "no legend line in the overlay's colour";
}

// More traces than the area's height holds in one column: the legend takes more
// columns, and every trace's colour is in it.
TEST(PlotOverlay, TheLegendNamesEveryTraceHoweverShortTheArea)
{
    plot::PlotModel model = plot::buildPlotModel(fibre(1000, -5));
    model.traceName = "main";
    // Short flat lines at the left, clear of the legend in the upper right.
    for (std::size_t i = 0; i < plot::kOverlayColours; ++i)
        plot::addOverlay(model, "trace " + std::to_string(i + 1), line(0, 100, -10.0 - static_cast<double>(i)));
    QImage image(900, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    plot::paintPlot(model, image);
    const QRectF area = plot::layoutPlot(model, image).dataArea;
    const auto inLegend = [&](plot::TraceColour colour) {
        for (int x = qRound(area.center().x()); x < qRound(area.right()); ++x)
            for (int y = qRound(area.top()); y < qRound(area.bottom()); ++y)
                if (near(image.pixelColor(x, y), colour))
                    return true;
        return false;
    };
    for (std::size_t i = 0; i < plot::kOverlayColours; ++i)
        EXPECT_TRUE(inLegend(plot::overlayColour(i))) << "trace " << i + 1 << " is not in the legend";
}
