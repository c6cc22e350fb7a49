// The trace view's event table: one row per key event, in event-number order, with the
// type in words and the position in the unit of the plot's distance axis.
#pragma once

#include "plot/plotAxes.h"
#include "sor/otdrRawData.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace app {

// The stored 8-character event type in words: "End of fibre" by the reader's one
// rule (sor::isEndOfFiber); otherwise the first character tells '0' non-reflective,
// '1' reflective, '2' saturated.
// "Reflective", "Non-reflective", "End of fibre", "Saturated", or "Unknown".
QString eventTypeWords(const std::string& code);

// `value` with `decimals` decimals; a value that rounds to zero is "0.00", never "-0.00".
QString signedFixed(double value, int decimals);

// "3502.1 m" or "3.5021 km": a distance as the axis counts it, to a tenth of a metre.
QString formatDistance(double metres, plot::DistanceUnit unit);

// A row's change against the values it was listed with, shown until the trace is saved.
enum class RowEdit { None, Added, Deleted, TypeChanged };
struct EventTableRow {
    sor::OTDREvent event;
    RowEdit edit = RowEdit::None;
    std::string originalType; // the type code before a change
};

// An event's result against the chosen acceptance profile, as the result column shows it.
struct EventJudgement {
    bool pass = true;
    QString failed; // what failed, one check per line: the column's tooltip
};

class EventTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Type, Position, SpliceLoss, Reflectance, Slope, Result, ColumnCount };

    explicit EventTableModel(QObject* parent = nullptr);

    void setEvents(const std::map<std::int64_t, sor::OTDREvent>& events, plot::DistanceUnit unit);
    void clear();
    // Rows in the order given, with their edits marked (a deleted row struck out and
    // without a number, an added one in italics, a changed type beside the old one).
    void setRows(std::vector<EventTableRow> rows, plot::DistanceUnit unit);
    RowEdit editAt(int row) const;
    // The event listed in `row` (0 to rowCount - 1).
    const sor::OTDREvent& eventAt(int row) const { return events_[static_cast<std::size_t>(row)]; }
    // The results of the events judged, by event number; the others' cells stay empty.
    void setResults(std::map<std::int64_t, EventJudgement> results);

    // The event number shown in `row`, and the row that shows `number` (-1 when none).
    std::int64_t numberAt(int row) const;
    int rowOf(std::int64_t number) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant editedData(const QModelIndex& index, int role, RowEdit edit) const;
    QVariant resultData(std::int64_t number, int role) const;

    std::vector<sor::OTDREvent> events_;
    std::vector<EventTableRow> edits_; // parallel to events_ when rows were set with their edits
    plot::DistanceUnit unit_ = plot::DistanceUnit::Metres;
    std::map<std::int64_t, EventJudgement> results_;
};

} // namespace app
