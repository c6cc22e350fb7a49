/*
 * Serves trace events to Qt's table views, either plain stored ones or rows carrying edits, as
 * text, alignment, colour, font and tooltip. events_ and edits_ run in parallel by row; after
 * setEvents edits_ is empty, and editAt then answers None. For each cell data asks editedData
 * first, then resultData for the Result column, then presentation, and formats the value itself
 * last, so an edit's mark wins over the others. Judgements are kept by event number, not by row,
 * and stay until setResults replaces them.
 */
#include "app/eventTable.h"

#include "report/eventType.h"
#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <cmath>

namespace app {

QString eventTypeWords(const std::string& code)
{
    // The order settles codes that pass more than one test: a reflective end is named as the end.
    if (sor::isEndOfFiber(code))
        return QStringLiteral("End of fibre");
    if (sor::isSaturated(code))
        return QStringLiteral("Saturated");
    if (sor::isReflective(code))
        return QStringLiteral("Reflective");
    if (sor::isNonReflective(code))
        return QStringLiteral("Non-reflective");
    return QStringLiteral("Unknown");
}

QString signedFixed(double value, int decimals)
{
    const QString text = QString::number(value, 'f', decimals);
    // "-0.000" would show the sign of a value too small to show.
    return text.toDouble() == 0 ? QString::number(0.0, 'f', decimals) : text;
}

QString formatDistance(double metres, plot::DistanceUnit unit)
{
    // Both units resolve 0.1 m: 12345.6 metres reads "12.3456 km" or "12345.6 m".
    if (unit == plot::DistanceUnit::Kilometres)
        return QStringLiteral("%1 km").arg(metres / 1000.0, 0, 'f', 4);
    return QStringLiteral("%1 m").arg(metres, 0, 'f', 1);
}

EventTableModel::EventTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void EventTableModel::setEvents(const std::map<std::int64_t, sor::OTDREvent>& events, plot::DistanceUnit unit)
{
    // Rows, edits and unit change together inside the reset, so a view never reads a mix of old
    // and new. Edits left over from setRows would otherwise mark the new events.
    beginResetModel();
    events_.clear();
    edits_.clear();
    for (const auto& [number, event] : events)
        events_.push_back(event);
    unit_ = unit;
    endResetModel();
}

void EventTableModel::setRows(std::vector<EventTableRow> rows, plot::DistanceUnit unit)
{
    beginResetModel();
    events_.clear();
    // Copied before `rows` is moved into edits_, which leaves the argument without usable rows.
    for (const EventTableRow& row : rows)
        events_.push_back(row.event);
    edits_ = std::move(rows);
    unit_ = unit;
    endResetModel();
}

RowEdit EventTableModel::editAt(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < edits_.size() ? edits_[static_cast<std::size_t>(row)].edit
                                                                     : RowEdit::None;
}

void EventTableModel::clear()
{
    // The unit is passed back in, so the column heading keeps it. Results are not dropped.
    setEvents({}, unit_);
}

std::int64_t EventTableModel::numberAt(int row) const
{
    // A deleted row answers -1 like a row out of range, so it leads to no event.
    if (row < 0 || row >= rowCount() || editAt(row) == RowEdit::Deleted)
        return -1;
    return events_[static_cast<std::size_t>(row)].EventNumber;
}

int EventTableModel::rowOf(std::int64_t number) const
{
    // Deleted rows are passed over, so a number found on both a deleted and a kept row leads to
    // the kept one.
    for (std::size_t i = 0; i < events_.size(); ++i)
        if (events_[i].EventNumber == number && editAt(static_cast<int>(i)) != RowEdit::Deleted)
            return static_cast<int>(i);
    return -1;
}

int EventTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(events_.size());
}

int EventTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

// How a row's cell is laid out and coloured: the type to the left, numbers to the
// right; a ghost (a reflection of nothing) listed greyed as "ghost", no part of the
// link. Invalid where nothing of that applies.
QVariant presentation(const sor::OTDREvent& e, int column, int role)
{
    // Answered before the ghost test, since alignment is the same for ghosts and real events.
    if (role == Qt::TextAlignmentRole)
        return column == EventTableModel::Type ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                               : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // An invalid value sends data on to its own formatting; a ghost's numbers take that way too,
    // just in grey.
    if (!sor::isGhost(e))
        return {};
    if (role == Qt::ForegroundRole)
        return QBrush(Qt::gray);
    if (role == Qt::DisplayRole && column == EventTableModel::Type)
        return QString::fromLatin1(report::kGhostWord.data(), static_cast<qsizetype>(report::kGhostWord.size()));
    return {};
}

} // namespace

QVariant EventTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const sor::OTDREvent& e = events_[static_cast<std::size_t>(index.row())];
    const RowEdit edit = editAt(index.row());
    // Only the roles and cells an edit marks are answered here. For the rest editedData is invalid
    // and the ordinary value shows, so an added row still has its numbers.
    if (edit != RowEdit::None)
        if (auto marked = editedData(index, role, edit); marked.isValid())
            return marked;
    // Comes before presentation, which would align this column to the right and grey a ghost's
    // judgement.
    if (index.column() == Result)
        return resultData(e.EventNumber, role);
    if (QVariant shown = presentation(e, index.column(), role); shown.isValid())
        return shown;
    // A reflectance above 0 dB cannot be measured: shown as stored, marked, and said so.
    const bool implausible = index.column() == Reflectance && e.RefLoss && std::isfinite(*e.RefLoss) &&
                             !sor::isPlausibleReflectance(*e.RefLoss);
    if (role == Qt::ToolTipRole && index.column() == Type)
        return QString::fromLatin1(e.EventType.data(), static_cast<qsizetype>(e.EventType.size()));
    if (role == Qt::ToolTipRole && implausible)
        return QStringLiteral("+%1 dB, not plausible").arg(*e.RefLoss, 0, 'f', 2);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Number:
        return QString::number(e.EventNumber);
    case Type:
        return eventTypeWords(e.EventType);
    case Position: {
        const double metres = sor::eventMetres(e);
        if (!std::isfinite(metres))
            return QString(); // a position the trace does not know
        // Without the unit, which the column's heading carries.
        return unit_ == plot::DistanceUnit::Kilometres ? QString::number(metres / 1000.0, 'f', 4)
                                                       : QString::number(metres, 'f', 1);
    }
    case SpliceLoss:
        return signedFixed(e.SpliceLoss, 3);
    case Reflectance:
        // `implausible` is true only when RefLoss holds a finite value, so it can be read here:
        // 1.5 shows as "+1.500 *". A missing reflectance leaves the cell empty below.
        if (implausible)
            return QStringLiteral("+%1 *").arg(*e.RefLoss, 0, 'f', 3);
        return e.RefLoss ? signedFixed(*e.RefLoss, 3) : QString();
    case Slope:
        return signedFixed(e.Slope, 3);
    default:
        return {};
    }
}

void EventTableModel::setResults(std::map<std::int64_t, EventJudgement> results)
{
    results_ = std::move(results);
    // With no rows the last index would be row -1, so nothing is announced; the results are kept
    // and show once events with their numbers are listed.
    if (!events_.empty())
        emit dataChanged(index(0, Result), index(rowCount() - 1, Result));
}

QVariant EventTableModel::resultData(std::int64_t number, int role) const
{
    const auto found = results_.find(number);
    // An event that was not judged has an empty cell, which differs from a pass.
    if (found == results_.end())
        return {};
    const EventJudgement& r = found->second;
    switch (role) {
    case Qt::DisplayRole:
        return r.pass ? QStringLiteral("pass") : QStringLiteral("fail");
    case Qt::ToolTipRole:
        return r.pass ? QVariant() : QVariant(r.failed);
    case Qt::ForegroundRole:
        return r.pass ? QVariant() : QVariant(QColor(200, 0, 0));
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant EventTableModel::editedData(const QModelIndex& index, int role, RowEdit edit) const
{
    // In range because data calls this only for an edit other than None, and editAt gives one only
    // for rows inside edits_.
    const EventTableRow& row = edits_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::FontRole: {
        QFont font;
        font.setStrikeOut(edit == RowEdit::Deleted);
        // An added event is italic across its row, a changed type only in the Type cell.
        font.setItalic(edit == RowEdit::Added || (edit == RowEdit::TypeChanged && index.column() == Type));
        return font;
    }
    case Qt::ForegroundRole:
        return edit == RowEdit::Deleted ? QVariant(QColor(Qt::gray)) : QVariant();
    case Qt::ToolTipRole:
        if (edit == RowEdit::Deleted)
            return QStringLiteral("Deleted: the event goes when the trace is saved");
        if (edit == RowEdit::Added)
            return QStringLiteral("Added by hand: stored when the trace is saved");
        // Off the Type column this stays invalid, so that data can still explain an implausible
        // reflectance in its own tooltip.
        return index.column() == Type
                   ? QStringLiteral("Was %1 (%2) until the trace is saved")
                         .arg(eventTypeWords(row.originalType), QString::fromStdString(row.originalType))
                   : QVariant();
    case Qt::DisplayRole:
        // An empty string is still a valid QVariant, so it stops data from showing the old number.
        // It agrees with numberAt, which gives a deleted row no number.
        if (edit == RowEdit::Deleted && index.column() == Number)
            return QString();
        // Both names are shown until the save. As data returns this first, it also replaces the
        // ghost word.
        if (edit == RowEdit::TypeChanged && index.column() == Type)
            return QStringLiteral("%1 (was %2)")
                .arg(eventTypeWords(row.event.EventType), eventTypeWords(row.originalType));
        return {};
    default:
        return {};
    }
}

QVariant EventTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Qt's default numbers the vertical header by row from 1, independently of the event numbers
    // in the first column.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number:
        return QStringLiteral("No.");
    case Type:
        return QStringLiteral("Type");
    case Position:
        return QStringLiteral("Position (%1)").arg(QString::fromStdString(plot::unitTitle(unit_)));
    case SpliceLoss:
        return QStringLiteral("Splice loss (dB)");
    case Reflectance:
        return QStringLiteral("Reflectance (dB)");
    case Slope:
        return QStringLiteral("Slope (dB/km)");
    case Result:
        return QStringLiteral("Result");
    default:
        return {};
    }
}

} // namespace app
