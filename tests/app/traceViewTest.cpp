// The Plot tab's trace view, driven with real mouse, wheel and key events on the demo trace
// (tests/support/demoTrace.cpp: 0.19 dB/km fibre, splice at 3500 m, connector at 6800 m,
// end at 10210 m) and on the shared real traces.
#include "app/traceView.h"

#include "app/linkMapView.h"
#include "sor/otdrRawData.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Uses EXPECT because ASSERT needs a function that returns void. A failed read is therefore
// reported, yet the test goes on with whatever record came back.
sor::OtdrRawData readSample(const std::string& path)
{
    sor::SorResult result = sor::ReadSorFile(path);
    EXPECT_FALSE(result.error) << path << ": " << result.error.value_or("");
    return std::move(result.record);
}

// Each test starts with the demo trace in a shown view of 1000 x 700, since pixel positions need a
// real layout. The helpers at() and inside() ask the current layout, so a point worked out before
// a zoom stands for another distance after it.
class TraceViewTest : public ::testing::Test {
protected:
    TraceViewTest()
    {
        view.setTrace(readSample(TRACELUME_SAMPLES_DIR "/demo.sor"), {}, QImage());
        view.resize(1000, 700);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    app::TracePlot* plot() const { return view.plot(); }
    const plot::PlotLayout& layout() const { return plot()->layout(); }
    plot::AxisRange visible() const { return plot()->viewport().x; }
    // Rounds to a whole pixel, so a click lands only near the distance asked for; that is why the
    // marker checks allow 20 m.
    QPoint at(double metres, double level = 0) const { return plot()->pixelFor(metres, level).toPoint(); }
    // A pixel inside the plotting area at a fraction of its width and height.
    QPoint inside(double fx, double fy) const
    {
        const QRectF area = layout().dataArea;
        return QPointF(area.left() + fx * area.width(), area.top() + fy * area.height()).toPoint();
    }

    // Qt counts wheel turns in eighths of a degree, and the usual notch of 15 degrees makes 120.
    // Positive notches zoom in. sendEvent() delivers at once, so the new viewport can be read on
    // return.
    void wheel(QPoint where, int notches, Qt::KeyboardModifiers modifiers = {})
    {
        QWheelEvent event(where, plot()->mapToGlobal(where), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &event);
    }

    app::TraceView view;
};

TEST_F(TraceViewTest, WheelZoomsAroundTheCursor)
{
    const plot::PlotViewport before = plot()->viewport();
    const QPoint cursor = inside(0.3, 0.5);
    // Kept before the zoom, because afterwards the same pixel is converted with the new layout.
    const double under = layout().xAt(cursor.x());

    wheel(cursor, 2);
    const plot::AxisRange zoomed = visible();
    // Two notches leave 0.8 * 0.8 = 0.64 of the starting width.
    EXPECT_NEAR((zoomed.max - zoomed.min) / (before.x.max - before.x.min), 0.64, 1e-9) << "0.8 per notch";
    EXPECT_NEAR(layout().xAt(cursor.x()), under, 1e-6 * (before.x.max - before.x.min)) << "the distance stays put";
    EXPECT_EQ(plot()->viewport().y.min, before.y.min) << "the level axis is left alone";

    // One notch back widens the range from 0.64 to 0.8 of the start, and the distance under the
    // cursor has to hold in this direction too.
    wheel(cursor, -1);
    EXPECT_NEAR(layout().xAt(cursor.x()), under, 1e-6 * (before.x.max - before.x.min));

    // With Shift the level axis zooms, around the level under the cursor.
    const double level = layout().yAt(cursor.y());
    const plot::AxisRange levelsBefore = plot()->viewport().y;
    wheel(cursor, 1, Qt::ShiftModifier);
    EXPECT_NEAR(layout().yAt(cursor.y()), level, 1e-9);
    EXPECT_LT(plot()->viewport().y.max - plot()->viewport().y.min, levelsBefore.max - levelsBefore.min);

    // Zooming out never goes past the whole trace.
    wheel(cursor, -30);
    // Thirty notches would widen the range about 800 times. The exact comparison shows that the
    // limits are the full trace's own, not values close to them.
    EXPECT_EQ(visible().min, plot()->fullViewport().x.min);
    EXPECT_EQ(visible().max, plot()->fullViewport().x.max);
}

TEST_F(TraceViewTest, RubberBandZoomsAndFitShowsTheWholeTraceAgain)
{
    // The view as it opened, which is the fitted one; Home, the double-click and the Fit button
    // must each bring back these exact limits.
    const plot::PlotViewport whole = plot()->viewport();
    const auto isWhole = [&] {
        return visible().min == whole.x.min && visible().max == whole.x.max && plot()->viewport().y.min == whole.y.min;
    };
    const QPoint from = inside(0.2, 0.2);
    const QPoint to = inside(0.4, 0.7);
    // The distances and the level under the drag's corners are taken first, because releasing the
    // button changes the layout that converts them.
    const double x0 = layout().xAt(from.x());
    const double x1 = layout().xAt(to.x());
    // Pixels count downwards while levels grow upwards, so the upper corner of the band becomes
    // the highest visible level.
    const double yTop = layout().yAt(from.y());

    QTest::mousePress(plot(), Qt::LeftButton, {}, from);
    QTest::mouseMove(plot(), inside(0.3, 0.5));
    QTest::mouseMove(plot(), to);
    QTest::mouseRelease(plot(), Qt::LeftButton, {}, to);
    EXPECT_NEAR(visible().min, x0, 1e-6);
    EXPECT_NEAR(visible().max, x1, 1e-6);
    EXPECT_NEAR(plot()->viewport().y.max, yTop, 1e-6);
    EXPECT_FALSE(plot()->marker(app::TracePlot::A)) << "a drag places no marker";

    QTest::keyClick(plot(), Qt::Key_Home);
    EXPECT_TRUE(isWhole()) << "Home";

    QTest::keyClick(plot(), Qt::Key_Plus);
    // The Plus key halves the distance range, which gives the double-click something to undo.
    EXPECT_NEAR(visible().max - visible().min, (whole.x.max - whole.x.min) / 2, 1e-6);
    QTest::mouseDClick(plot(), Qt::LeftButton, {}, inside(0.5, 0.5));
    EXPECT_TRUE(isWhole()) << "double-click";

    wheel(inside(0.5, 0.5), 3);
    view.fitButton()->click();
    EXPECT_TRUE(isWhole()) << "Fit button";
}

TEST_F(TraceViewTest, FitShowsTheFibreAndAMarginNotTheNoiseBeyond)
{
    // The demo fibre ends at 10210 m; a tenth of its length follows, never the whole scan.
    const plot::PlotViewport fitted = plot()->fitViewport();
    // 10209.99 m plus a tenth of it is about 11231 m.
    EXPECT_NEAR(fitted.x.max, 10209.99 * 1.1, 1.0);
    EXPECT_LT(fitted.x.max, plot()->fullViewport().x.max);
    EXPECT_EQ(visible().max, fitted.x.max) << "a trace opens fitted";
    // Zooming out still reaches the whole trace.
    wheel(inside(0.5, 0.5), -10);
    EXPECT_EQ(visible().max, plot()->fullViewport().x.max);

    // Without an end event, Fit shows the whole trace.
    sor::OtdrRawData noEnd = readSample(TRACELUME_SAMPLES_DIR "/demo.sor");
    // An E as the second character of the code marks the end of the fibre, so this leaves a record
    // whose events give no length to fit to.
    std::erase_if(noEnd.Events, [](const auto& e) { return e.second.EventType[1] == 'E'; });
    app::TraceView other;
    other.setTrace(noEnd, {}, QImage());
    EXPECT_EQ(other.plot()->fitViewport().x.max, other.plot()->fullViewport().x.max);
}

TEST_F(TraceViewTest, DoubleClickFitsWithoutMovingMarkerA)
{
    QTest::mouseClick(plot(), Qt::LeftButton, {}, at(3700, -6));
    // A copy of the marker, to compare with after the double-click.
    const auto a = plot()->marker(app::TracePlot::A);
    ASSERT_TRUE(a);
    wheel(inside(0.5, 0.5), 4);
    // As a mouse sends it: a click, then the double-click.
    QTest::mouseClick(plot(), Qt::LeftButton, {}, at(5000, -6));
    // With A already placed, a single click elsewhere would place B. Once the double-click has
    // arrived, nothing of that first click may remain: A keeps its sample and B is absent.
    QTest::mouseDClick(plot(), Qt::LeftButton, {}, at(5000, -6));
    EXPECT_EQ(visible().max, plot()->fitViewport().x.max);
    ASSERT_TRUE(plot()->marker(app::TracePlot::A));
    EXPECT_EQ(plot()->marker(app::TracePlot::A)->index, a->index);
    EXPECT_FALSE(plot()->marker(app::TracePlot::B)) << "nor places B";
}

TEST_F(TraceViewTest, ArrowKeysStepTheActiveMarkerBySamples)
{
    QTest::mouseClick(plot(), Qt::LeftButton, {}, at(3700, -6));
    QTest::mouseClick(plot(), Qt::LeftButton, {}, at(6600, -6));
    // The first click placed A and the second B, which also made B the active marker; the key
    // steps below count from this sample.
    const std::size_t b = plot()->marker(app::TracePlot::B)->index;
    EXPECT_EQ(plot()->activeMarker(), app::TracePlot::B);
    QTest::keyClick(plot(), Qt::Key_Right);
    EXPECT_EQ(plot()->marker(app::TracePlot::B)->index, b + 1);
    // Shift makes the step ten samples: from b + 1 back by 10 is b - 9.
    QTest::keyClick(plot(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(plot()->marker(app::TracePlot::B)->index, b - 9);
    EXPECT_TRUE(view.markerReadout()->text().startsWith("A ")) << "the readout follows";

    // A marker chosen in the menu becomes the active one.
    QMenu* menu = plot()->contextMenuAt(at(3000, -6), &view);
    const std::size_t a = plot()->marker(app::TracePlot::A)->index;
    for (QAction* action : menu->actions())
        if (action->text() == "Set A here")
            action->trigger();
    EXPECT_NE(plot()->marker(app::TracePlot::A)->index, a);
    EXPECT_NEAR(plot()->marker(app::TracePlot::A)->metres, 3000, 20);
    // A single sample is a small step, so A stays within 20 m of 3000. The unchanged index of B
    // shows that the keys no longer act on it.
    QTest::keyClick(plot(), Qt::Key_Left);
    EXPECT_NEAR(plot()->marker(app::TracePlot::A)->metres, 3000, 20);
    EXPECT_EQ(plot()->marker(app::TracePlot::B)->index, b - 9) << "B stays";
    delete menu;
}

TEST_F(TraceViewTest, RightClickMenuOffersMarkersZoomToTheNearEventAndFit)
{
    // Lists the entries in order without separators and adds "(off)" to the disabled ones, so one
    // comparison covers wording, order and state.
    const auto texts = [](QMenu* menu) {
        QStringList shown;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                shown << action->text() + (action->isEnabled() ? "" : " (off)");
        return shown;
    };
    // Five pixels beside the connector still count as near it, and the entry names the event by
    // its number.
    std::unique_ptr<QMenu> nearConnector(plot()->contextMenuAt(at(6800, -6) + QPoint(5, 0), &view));
    EXPECT_EQ(texts(nearConnector.get()), (QStringList{"Set A here", "Set B here", "Zoom to event 3", "Fit"}));
    for (QAction* action : nearConnector->actions())
        if (action->text() == "Zoom to event 3")
            action->trigger();
    EXPECT_LT(visible().min, 6800);
    EXPECT_GT(visible().max, 6800);
    EXPECT_LT(visible().max - visible().min, 1000);
    // Rows count from 0, so event 3 is row 2. With nothing selected, value(0) gives an invalid
    // index whose row is -1, and the check fails without reading past the list.
    EXPECT_EQ(view.eventTable()->selectionModel()->selectedRows().value(0).row(), 2) << "the table follows";

    // Goes back to the fitted view first, where 5000 m is on the plot and well away from the
    // events at 3500 m and 6800 m.
    QTest::keyClick(plot(), Qt::Key_Home);
    std::unique_ptr<QMenu> farFromEvents(plot()->contextMenuAt(at(5000, -6), &view));
    EXPECT_EQ(texts(farFromEvents.get()), (QStringList{"Set A here", "Set B here", "Zoom to event (off)", "Fit"}));
}

TEST_F(TraceViewTest, LevelsZoomWithVisibleButtonsAndTheReadoutsAreLabelled)
{
    const plot::AxisRange levels = plot()->viewport().y;
    // The buttons are found by object name, so renaming one in the view breaks this test. The
    // check for null comes before the first use.
    auto* in = view.findChild<QToolButton*>("levelsInButton");
    ASSERT_NE(in, nullptr);
    in->click();
    // One click halves the range of levels, and the opposite button doubles it back to where it
    // was.
    EXPECT_NEAR(plot()->viewport().y.max - plot()->viewport().y.min, (levels.max - levels.min) / 2, 1e-6);
    view.findChild<QToolButton*>("levelsOutButton")->click();
    EXPECT_NEAR(plot()->viewport().y.max - plot()->viewport().y.min, levels.max - levels.min, 1e-6);

    EXPECT_TRUE(view.markerReadout()->text().contains("Shift+wheel")) << "a hint while no marker is placed";
    // Moves the mouse with no button held: the cursor readout has to follow plain hovering.
    QTest::mouseMove(plot(), inside(0.6, 0.4));
    EXPECT_TRUE(view.readout()->text().startsWith("Cursor ")) << view.readout()->text().toStdString();
}

TEST_F(TraceViewTest, TableShowsEveryRowAndTheSummaryNeverWidensTheView)
{
    // At the window's first size (the Plot tab of a 700 x 520 window) every row of the demo shows.
    view.resize(680, 420);
    // Lets the event loop run so that the layout settles after the resize; the row positions read
    // below would otherwise belong to the old size.
    QTest::qWait(10);
    const QTableView* table = view.eventTable();
    const int lastRow = table->model()->rowCount() - 1;
    // visualRect() is measured from the top of the table's viewport, so a bottom edge within the
    // viewport's height means that no scrolling is needed to see the row.
    EXPECT_LE(table->visualRect(table->model()->index(lastRow, 0)).bottom(), table->viewport()->height())
        << "the last event is cut off";
    EXPECT_GT(view.plot()->height(), view.height() / 3) << "the plot keeps most of the height";

    // A summary longer than any window: cut with "…", the whole of it in the tooltip.
    sor::OtdrRawData record = readSample(TRACELUME_SAMPLES_DIR "/demo.sor");
    // Three warnings of 400 characters each make a text far wider than the 680 pixels the view
    // has.
    std::vector<sor::Warning> warnings(
        3, sor::Warning{"GenParams", sor::WarningKind::TruncatedBlock, std::string(400, 'x')});
    view.setTrace(record, warnings, QImage());
    // A layout does not shrink a widget below its minimum size hint, so a label asking for its
    // whole text would force the window wider.
    EXPECT_LE(view.minimumSizeHint().width(), 680);
    EXPECT_LE(view.summary()->minimumSizeHint().width(), 100);
    EXPECT_TRUE(view.summary()->toolTip().contains(view.summary()->text()));
}

TEST_F(TraceViewTest, MiddleButtonPans)
{
    // Five notches leave about a third of the range (0.8 to the fifth is 0.33), so there is trace
    // on both sides to pan into.
    wheel(inside(0.5, 0.5), 5);
    const plot::AxisRange before = visible();
    // The scale is taken before the drag and turns the 100 pixels into a distance.
    const double metresPerPixel = (before.max - before.min) / layout().dataArea.width();
    QTest::mousePress(plot(), Qt::MiddleButton, {}, inside(0.5, 0.5));
    QTest::mouseMove(plot(), inside(0.5, 0.5) + QPoint(100, 0));
    QTest::mouseRelease(plot(), Qt::MiddleButton, {}, inside(0.5, 0.5) + QPoint(100, 0));
    // Dragging to the right pulls the trace along, so smaller distances come into view and the
    // minimum falls. One pixel of tolerance covers the rounding of positions.
    EXPECT_NEAR(visible().min, before.min - 100 * metresPerPixel, metresPerPixel);
    EXPECT_NEAR(visible().max - visible().min, before.max - before.min, 1e-6);
}

TEST_F(TraceViewTest, ReadoutShowsTheNearestSample)
{
    // Ten notches leave about 0.11 of the range, which spreads the samples out on the screen.
    wheel(inside(0.35, 0.5), 10); // a few samples per pixel apart
    const QPoint cursor = inside(0.5, 0.5);
    QTest::mouseMove(plot(), cursor);
    // Looks the sample up by distance, apart from the mouse event, and then expects the cursor to
    // have found the same index.
    const auto sample = plot()->sampleNear(layout().xAt(cursor.x()));
    ASSERT_TRUE(sample);
    ASSERT_TRUE(plot()->cursorSample());
    EXPECT_EQ(plot()->cursorSample()->index, sample->index);
    // The reported distance is the one stored in the trace for that index, not the cursor's own
    // position.
    EXPECT_EQ(plot()->model().trace[sample->index].first, sample->metres);
    const QString text = view.readout()->text();
    // The readout shows kilometres with four decimals, so the metres are divided by 1000 before
    // the texts are compared.
    EXPECT_TRUE(text.contains(QString::number(sample->metres / 1000, 'f', 4) + " km")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(sample->level, 'f', 3) + " dB")) << text.toStdString();
}

TEST_F(TraceViewTest, MarkersMeasureTheFibresAttenuationBetweenTwoEvents)
{
    // Between the splice (3500 m) and the connector (6800 m) the demo fibre loses 0.19 dB/km.
    QTest::mouseClick(plot(), Qt::LeftButton, {}, at(3700, -6));
    QTest::mouseClick(plot(), Qt::LeftButton, {}, at(6600, -6));
    const auto a = plot()->marker(app::TracePlot::A);
    const auto b = plot()->marker(app::TracePlot::B);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->metres, 3700, 20);
    EXPECT_NEAR(b->metres, 6600, 20);
    // The level falls along the fibre, so A minus B is positive. Over the 2.9 km between the
    // clicks, 0.19 dB/km makes about 0.55 dB.
    const double lossPerKm = (a->level - b->level) / ((b->metres - a->metres) / 1000);
    EXPECT_NEAR(lossPerKm, 0.19, 0.01);
    const QString text = view.markerReadout()->text();
    EXPECT_TRUE(text.contains(QString::number(lossPerKm, 'f', 3) + " dB/km")) << text.toStdString();

    // Dragging B moves it; a third click moves the nearer marker.
    QTest::mousePress(plot(), Qt::LeftButton, {}, at(b->metres, -6));
    QTest::mouseMove(plot(), at(6000, -6));
    QTest::mouseRelease(plot(), Qt::LeftButton, {}, at(6000, -6));
    EXPECT_NEAR(plot()->marker(app::TracePlot::B)->metres, 6000, 20);
    // 4000 m is 300 m from A and 2000 m from B, so A is the one to move.
    QTest::mouseClick(plot(), Qt::LeftButton, {}, at(4000, -6));
    EXPECT_NEAR(plot()->marker(app::TracePlot::A)->metres, 4000, 20);
    EXPECT_NEAR(plot()->marker(app::TracePlot::B)->metres, 6000, 20);
}

TEST_F(TraceViewTest, TableRowsAndPlotMarkersSelectEachOther)
{
    const plot::AxisRange whole = visible();
    view.eventTable()->selectRow(2); // event 3, the connector at 6800 m
    EXPECT_LT(visible().min, 6800);
    EXPECT_GT(visible().max, 6800);
    // Choosing a row zooms to less than a tenth of the width shown before, with the event inside.
    EXPECT_LT(visible().max - visible().min, (whole.max - whole.min) / 10);
    // highlighted() gives the event's number, counted from 1, while the table's rows count from 0.
    EXPECT_EQ(plot()->highlighted(), 3);

    // The zoom on event 3 has to be undone first, so that the splice's number is on the plot and
    // can be clicked.
    QTest::keyClick(plot(), Qt::Key_Home);
    const std::size_t splice = 1;
    // The labels are indexed by the event's place in the list: index 1 belongs to event 2.
    const QRectF label = layout().eventLabels.at(splice);
    // An empty rectangle would mean that the number was not drawn, and the click would then test
    // nothing.
    ASSERT_FALSE(label.isEmpty());
    QTest::mouseClick(plot(), Qt::LeftButton, {}, label.center().toPoint());
    const auto rows = view.eventTable()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().row(), 1);
    EXPECT_EQ(plot()->highlighted(), 2);
    EXPECT_FALSE(plot()->marker(app::TracePlot::A)) << "a click on a number places no marker";
}

TEST_F(TraceViewTest, SummaryAndTableOfTheDemo)
{
    const QString summary = view.summary()->text();
    EXPECT_TRUE(summary.startsWith("Fibre length 10.2")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Total loss 2.430 dB")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("4 events")) << summary.toStdString();

    const app::EventTableModel* events = view.events();
    // "Result" is hidden until a profile is chosen.
    const QStringList headers = {"No.",           "Type",  "Position (km)", "Splice loss (dB)", "Reflectance (dB)",
                                 "Slope (dB/km)", "Result"};
    // The counts are asserted before the cells are read, so a missing column or row stops the test
    // here with a clear message.
    ASSERT_EQ(events->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(events->headerData(c, Qt::Horizontal).toString(), headers[c]);
    ASSERT_EQ(events->rowCount(), 4);
    const auto cell = [&](int row, int column) { return events->index(row, column).data().toString(); };
    EXPECT_EQ(cell(2, app::EventTableModel::Number), "3");
    EXPECT_EQ(cell(2, app::EventTableModel::Type), "Reflective");
    // The cell shows words, and the code as stored in the trace stays available in the tooltip.
    EXPECT_EQ(events->index(2, app::EventTableModel::Type).data(Qt::ToolTipRole).toString(), "1F9999LS");
    // Read back from the cell's text in kilometres, so 0.002 allows 2 m.
    EXPECT_NEAR(cell(2, app::EventTableModel::Position).toDouble(), 6.8, 0.002);
    EXPECT_EQ(cell(2, app::EventTableModel::SpliceLoss), "0.420");
    EXPECT_EQ(cell(2, app::EventTableModel::Reflectance), "-47.300");
    EXPECT_EQ(cell(2, app::EventTableModel::Slope), "0.190");
    EXPECT_EQ(cell(1, app::EventTableModel::Type), "Non-reflective");
    EXPECT_EQ(cell(1, app::EventTableModel::Reflectance), "") << "no reflection stored";
    EXPECT_EQ(cell(3, app::EventTableModel::Type), "End of fibre");
}

// Values the trace does not hold are empty cells: no "0.000" as if measured, no "nan".
TEST(EventTable, NoValueIsAnEmptyCell)
{
    // The map's key and EventNumber are set to the same number, as the helper for the summary test
    // does too.
    std::map<std::int64_t, sor::OTDREvent> events;
    events[1].EventNumber = 1;
    events[1].EventType = "0A9999LS";
    events[1].EventLocM = std::numeric_limits<double>::quiet_NaN(); // added by the user, no time
    events[2].EventNumber = 2;
    events[2].EventType = "1F9999LS";
    // The stored position is a scaled value; in metres with one decimal it has to read 2019.9.
    events[2].EventLocM = 201992613.945;
    events[2].RefLoss = -40.574;
    app::EventTableModel model;
    model.setEvents(events, plot::DistanceUnit::Metres);
    const auto cell = [&](int row, int column) { return model.index(row, column).data().toString().toStdString(); };
    EXPECT_EQ(cell(0, app::EventTableModel::Position), "");
    // No reflectance was set for this event, and the default must not be shown as a measurement.
    EXPECT_EQ(cell(0, app::EventTableModel::Reflectance), "");
    EXPECT_EQ(cell(1, app::EventTableModel::Position), "2019.9"); // as stored, not moved to a sample
    EXPECT_EQ(cell(1, app::EventTableModel::Reflectance), "-40.574");
}

// A reflectance above 0 dB is shown as stored, marked, and its tooltip says why.
TEST(EventTable, ReflectanceAbove0dBIsMarkedNotPlausible)
{
    std::map<std::int64_t, sor::OTDREvent> events;
    // Both events have the same code, so only the reflectance can explain a difference in their
    // cells.
    for (std::int64_t n : {1, 2}) {
        events[n].EventNumber = n;
        events[n].EventType = "1f9999LS";
    }
    events[1].RefLoss = 40.0;
    // Just below zero, to show that the mark depends on the sign and not on how strong the
    // reflection is.
    events[2].RefLoss = -0.5;
    app::EventTableModel model;
    model.setEvents(events, plot::DistanceUnit::Metres);
    const auto reflectance = [&](int row, int role) {
        return model.index(row, app::EventTableModel::Reflectance).data(role).toString().toStdString();
    };
    // The marked value gets a plus sign, a star and three decimals; the tooltip repeats it with
    // two and gives the reason.
    EXPECT_EQ(reflectance(0, Qt::DisplayRole), "+40.000 *");
    EXPECT_EQ(reflectance(0, Qt::ToolTipRole), "+40.00 dB, not plausible");
    EXPECT_EQ(reflectance(1, Qt::DisplayRole), "-0.500");
    EXPECT_EQ(reflectance(1, Qt::ToolTipRole), "");
}

TEST(EventTable, ZeroHasNoSign)
{
    // What rounds to zero loses its minus: -0.0001 would otherwise read "-0.000". At three
    // decimals -0.0006 rounds to -0.001 and keeps its sign. Positive values get no plus.
    const std::pair<double, const char*> cases[] = {{-0.0001, "0.000"},  {-0.0, "0.000"},    {0.0004, "0.000"},
                                                    {-0.0006, "-0.001"}, {-47.3, "-47.300"}, {0.42, "0.420"}};
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(app::signedFixed(value, 3), shown) << value;
    // Whether a value counts as zero depends on the decimals asked for: -0.004 vanishes with two
    // but would remain with three.
    EXPECT_EQ(app::signedFixed(-0.004, 2), "0.00");
}

TEST(TraceSummary, LengthLossEventsAndWarnings)
{
    sor::OtdrRawData record;
    // Takes metres and stores the scaled value that the records hold, so the cases below can be
    // read in metres.
    const auto add = [&record](std::int64_t number, const char* type, double metres) {
        record.Events[number].EventNumber = number;
        record.Events[number].EventType = type;
        record.Events[number].EventLocM = metres * sor::kScaledPerMetre;
    };
    // An empty record has neither an end nor a loss to show, so those parts are left out and only
    // the count remains.
    EXPECT_EQ(app::traceSummary(record, {}, plot::DistanceUnit::Metres), "0 events");
    add(1, "1F9999LS", 0);
    add(2, "2E9999LS", 3739);
    add(3, "1F9999LS", 3913); // events past the end of fibre exist; the length is still the end's
    record.TotalLoss = 2.315;
    const sor::Warning truncated{"KeyEvents", sor::WarningKind::TruncatedBlock, "KeyEvents section is truncated"};
    // A single warning is written out in full at the end of the line.
    EXPECT_EQ(app::traceSummary(record, {truncated}, plot::DistanceUnit::Metres),
              "Fibre length 3739.0 m · Total loss 2.315 dB · 3 events · Warning: KeyEvents section is truncated");
    // A loss this large is left out of the summary altogether, with no text in its place.
    record.TotalLoss = 2823268.308; // what one writer's unfilled field decodes to
    const sor::Warning a{"FxdParams", sor::WarningKind::TruncatedBlock, "a"};
    const sor::Warning b{"DataPts", sor::WarningKind::MissingBlock, "b"};
    // With two warnings the line gives their number and the first text followed by "…". The 3739 m
    // become 3.7390 km, with four decimals.
    EXPECT_EQ(app::traceSummary(record, {a, b}, plot::DistanceUnit::Kilometres),
              "Fibre length 3.7390 km · 3 events · 2 warnings: a …");
}

// A checksum that does not match is said as a technician reads it; the numbers stay
// in the log. The real samples: OptixS mismatches, FIBERCLOUD stores 0 (no warning).
TEST(TraceSummary, ChecksumInPlainWords)
{
    const QDir samples(QStringLiteral(TRACELUME_REAL_TRACES_DIR));
    const struct {
        const char* file;
        bool mismatch;
    } cases[] = {{"optixs-sample1310-lowdr.sor", true},
                 {"fibercloud-fc3200-stray-name.sor", false},
                 {"anritsu-mt9085.sor", false}};
    for (const auto& c : cases) {
        const sor::SorResult result = sor::ReadSorFile(samples.filePath(c.file).toStdString());
        // The message dereferences the error, which is evaluated only when the check has failed
        // and an error is therefore present.
        ASSERT_FALSE(result.error) << c.file << ": " << *result.error;
        const QString summary = app::traceSummary(result.record, result.warnings, plot::DistanceUnit::Metres);
        // Compared with the expected flag in both directions: the sentence must appear for a
        // mismatch and must be absent otherwise.
        EXPECT_EQ(summary.contains("Warning: The file's checksum does not match: it may have been changed after the "
                                   "measurement"),
                  c.mismatch)
            << c.file << ": " << summary.toStdString();
        // The stored and computed values are written in hexadecimal in the warning's own text, and
        // that form must not reach the summary.
        EXPECT_FALSE(summary.contains("0x")) << summary.toStdString();
        // contains() respects case, so "Warning:" for a single warning passes, while the
        // lower-case word of the plural form fails.
        EXPECT_FALSE(summary.contains("warning")) << c.file << ": " << summary.toStdString();
        if (c.mismatch) {
            // Exactly one warning is needed for the summary to show its whole text, and it must
            // exist before its fields are read.
            ASSERT_EQ(result.warnings.size(), 1u) << c.file;
            EXPECT_EQ(result.warnings[0].block, "Cksum");
            EXPECT_TRUE(result.warnings[0].text.starts_with("checksum mismatch: stored 0x")) << result.warnings[0].text;
        }
    }
}

TEST(EventTypeWords, EveryCodeTheSharedSamplesHold)
{
    // The second character is looked at for the end of the fibre, E or D in either case, and it
    // wins over the first: "2E9999LS" is an end, not saturated. Otherwise 0, 1 and 2 give
    // non-reflective, reflective and saturated, and another first character or an empty code gives
    // "Unknown".
    const struct {
        const char* code;
        const char* words;
    } cases[] = {
        {"0F9999LS", "Non-reflective"},
        {"0F99992P", "Non-reflective"},
        {"0A9999LS", "Non-reflective"},
        {"0M9999LS", "Non-reflective"},
        {"0f9999LS", "Non-reflective"},
        {"1F9999LS", "Reflective"},
        {"1F99992P", "Reflective"},
        {"1f9999LS", "Reflective"},
        {"2F9999LS", "Saturated"},
        {"2F99992P", "Saturated"},
        {"2A9999LS", "Saturated"},
        {"1E9999LS", "End of fibre"},
        {"1E99992P", "End of fibre"},
        {"2E9999LS", "End of fibre"},
        {"0E9999LS", "End of fibre"},
        {"1e9999LS", "End of fibre"},
        {"1D9999LS", "End of fibre"},
        {"0d9999LS", "End of fibre"},
        {"0O9999LS", "Non-reflective"}, // out of range: not the fibre's end
        {"EXX", "Unknown"},             // only the second character tells the end
        {"0FEXXXLS", "Non-reflective"},
        {"", "Unknown"},
        {"7F9999LS", "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::eventTypeWords(c.code), c.words) << c.code;

    // Every event of every shared trace gets words, and its code as the tooltip.
    std::set<std::string> seen;
    // Takes whatever .sor files the folder holds, so a newly added trace is checked without a
    // change here.
    const QDir samples(QStringLiteral(TRACELUME_REAL_TRACES_DIR));
    for (const QString& name : samples.entryList({"*.sor"})) {
        const sor::SorResult result = sor::ReadSorFile(samples.filePath(name).toStdString());
        if (result.error)
            continue; // the revision-1 file is refused
        app::EventTableModel model;
        model.setEvents(result.record.Events, plot::DistanceUnit::Kilometres);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex type = model.index(row, app::EventTableModel::Type);
            const std::string code = type.data(Qt::ToolTipRole).toString().toStdString();
            // The empty code is tested first, so that code[0] is read only when there is a
            // character.
            seen.insert(code);
            // One file's events decode to stray text; those, and only those, are "Unknown".
            const bool typed = !code.empty() && std::string("012").find(code[0]) != std::string::npos;
            // Comparing the two flags checks both ways: a known first character must get words,
            // and an unknown one must not.
            EXPECT_EQ(type.data().toString() != "Unknown", typed) << name.toStdString() << " " << code;
        }
    }
    // Guards against a loop that checked nothing, for instance when the folder is empty or every
    // file is refused.
    EXPECT_GE(seen.size(), 5u);
}

} // namespace

// The link map above the plot draws the table's events, one icon and label set each, and
// takes the verdict's colours while a profile judges the trace.
TEST_F(TraceViewTest, TheLinkMapDrawsTheTablesEventsAndTheirVerdict)
{
    app::LinkMapView* map = view.linkMap();
    ASSERT_NE(map, nullptr);
    // geometry() is relative to the map's parent, so the plot's top edge is converted to the
    // view's coordinates before the two are compared.
    EXPECT_LT(map->geometry().bottom(), plot()->mapTo(&view, QPoint(0, 0)).y()) << "above the plot";
    map->grab(); // paints it
    // drawn() reports what painting produced, so it is read only after grab() has made the map
    // paint.
    EXPECT_EQ(map->drawn().icons, 4);
    // Besides the positions and losses, the list holds the lengths between events: 6.800 - 3.500 =
    // 3.300 km and 10.210 - 6.800 = 3.410 km.
    for (const char* text : {"Link Map", "1", "2", "3", "4", "0.00 m", "3.500 km", "6.800 km", "10.210 km", "0.07 dB",
                             "0.42 dB", "3.300 km", "3.410 km"})
        EXPECT_TRUE(map->drawn().texts.contains(QString::fromUtf8(text)))
            << text << " in " << map->drawn().texts.join('|').toStdString();
    EXPECT_FALSE(map->map().judged);

    profile::TraceVerdict verdict;
    // Only events 2 and 3 appear in the verdict. Their last flag decides between pass and fail,
    // and event 1, which is not listed, has to come out as not judged.
    verdict.events = {{2, 3500, {}, false, true}, {3, 6800, {}, false, false}};
    view.setVerdict(verdict, QStringLiteral("ACME"));
    // Asserted before the events are indexed; the map still holds all four, although the verdict
    // names two.
    ASSERT_EQ(map->map().events.size(), 4U);
    EXPECT_TRUE(map->map().judged);
    EXPECT_EQ(map->map().events[0].verdict, report::LinkVerdict::NotJudged);
    EXPECT_EQ(map->map().events[1].verdict, report::LinkVerdict::Pass);
    EXPECT_EQ(map->map().events[2].verdict, report::LinkVerdict::Fail);

    view.clear();
    // The icon count is that of the last painting, so the cleared map has to be painted again
    // before it can read 0.
    map->grab();
    EXPECT_EQ(map->drawn().icons, 0);
}
