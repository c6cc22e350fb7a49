// The window's item models under Qt's own model checker: every index, row count,
// header and reset they report is consistent, whatever they are filled with.
#include "app/eventTable.h"
#include "app/pairTable.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace {

// Fills the event table and pair table models, refills them and empties them while a
// QAbstractItemModelTester listens to each model's signals; in Fatal mode the first inconsistency
// aborts the run. The tester has to be attached before the first fill, because it can only check
// changes it hears about. The structure is checked by the tester and by the asserted row counts,
// and the cell contents by reading them all after a change.
sor::OTDREvent event(std::int64_t number, double location, const char* type, double loss)
{
    sor::OTDREvent e;
    e.EventNumber = number;
    e.EventLocM = location;
    e.EventType = type;
    e.SpliceLoss = loss;
    return e;
}

// Reads every cell in every role the views ask for, so that the checker sees them all.
void readAll(const QAbstractItemModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            for (int role : {Qt::DisplayRole, Qt::ToolTipRole, Qt::FontRole, Qt::ForegroundRole, Qt::TextAlignmentRole})
                (void)model.data(model.index(row, column), role);
}

} // namespace

TEST(ItemModels, EventTableStaysConsistent)
{
    app::EventTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const std::map<std::int64_t, sor::OTDREvent> events = {
        {1, event(1, 0, "1F9999LS", 0)},
        {2, event(2, 20000000, "0F9999LS", 0.12)},
        {3, event(3, 35000000, "1E9999LS", 0)},
    };
    model.setEvents(events, plot::DistanceUnit::Metres);
    EXPECT_EQ(model.rowCount(), 3);
    readAll(model);

    std::vector<app::EventTableRow> rows;
    for (const auto& [number, e] : events)
        rows.push_back({e, app::RowEdit::None, {}});
    // The rows follow the map's key order, so index 1 is event 2 and index 2 is event 3. Event 4
    // is appended last although its location, 30000000, lies before event 3's 35000000, so the
    // model also gets rows that are not sorted by location.
    rows[1].edit = app::RowEdit::Deleted;
    rows.push_back({event(4, 30000000, "0F9999LS", 0.05), app::RowEdit::Added, {}});
    rows[2].edit = app::RowEdit::TypeChanged;
    rows[2].originalType = "1F9999LS";
    model.setRows(rows, plot::DistanceUnit::Kilometres);
    EXPECT_EQ(model.rowCount(), 4);
    readAll(model);

    // Only 2 and 3 get a result, one false with a reason and one true without, so the next read
    // covers rows with either result and rows with none.
    model.setResults({{2, {false, "splice loss 0.12 dB > 0.10 dB"}}, {3, {true, {}}}});
    readAll(model);
    model.setEvents({}, plot::DistanceUnit::Metres);
    EXPECT_EQ(model.rowCount(), 0);
    // Filled again first, so that clear() has rows to remove.
    model.setEvents(events, plot::DistanceUnit::Metres);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    readAll(model);
}

TEST(ItemModels, PairTableStaysConsistent)
{
    app::PairTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    bidir::Result pair;
    bidir::PairedEvent launch;
    launch.kind = bidir::EventKind::Launch;
    bidir::PairedEvent splice;
    splice.position = 2000;
    splice.positionBA = 2001.5;
    splice.lossAB = 0.20;
    splice.lossBA = 0.10;
    splice.loss = 0.15;
    // Seen from one end only: the loss is 0.08 / 2 = 0.04, while the splice above has (0.20 +
    // 0.10) / 2 = 0.15.
    bidir::PairedEvent oneSided;
    oneSided.position = 2500;
    oneSided.lossAB = 0.08;
    oneSided.loss = 0.04;
    oneSided.oneSided = true;
    bidir::PairedEvent end;
    end.position = 3500;
    end.kind = bidir::EventKind::End;
    end.reflectanceAB = -40;
    end.reflectance = -40;
    pair.events = {launch, splice, oneSided, end};
    pair.fiberLength = 3500;

    model.setPair(pair, plot::DistanceUnit::Metres);
    EXPECT_EQ(model.rowCount(), 4);
    readAll(model);
    model.setPair(pair, plot::DistanceUnit::Kilometres);
    readAll(model);
    model.setPair({}, plot::DistanceUnit::Metres);
    EXPECT_EQ(model.rowCount(), 0);
    model.setPair(pair, plot::DistanceUnit::Metres);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}
