/*
 * Serves the paired events of a two-ended measurement to a Qt table view and condenses the same
 * result into one summary line. setPair copies the events and the unit in; the view then pulls
 * rows, cells and headers out through the overrides. No loss is averaged here: the means arrive
 * ready in the result. A decibel value that is absent shows as a dash in the table, while the
 * summary leaves that part out.
 */
#include "app/pairTable.h"

#include "app/eventTable.h"

#include <QFont>
#include <QStringList>

#include <algorithm>

namespace app {
namespace {

QString kindWords(analysis::EventKind kind)
{
    switch (kind) {
    case analysis::EventKind::Launch:
        return QStringLiteral("Launch");
    case analysis::EventKind::Reflective:
        return QStringLiteral("Reflective");
    case analysis::EventKind::NonReflective:
        return QStringLiteral("Non-reflective");
    case analysis::EventKind::Gainer:
        return QStringLiteral("Gainer");
    case analysis::EventKind::End:
        return QStringLiteral("End of fibre");
    }
    // Reached only by a value outside the enumerators above; without a default case a compiler can
    // point out a kind added later.
    return {};
}

QVariant decibels(const std::optional<double>& value, int decimals)
{
    // An absent value becomes a dash, not 0, which would read as a measured zero.
    return value ? QVariant(signedFixed(*value, decimals)) : QVariant(QStringLiteral("—"));
}

} // namespace

PairTableModel::PairTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PairTableModel::setPair(const bidir::Result& pair, plot::DistanceUnit unit)
{
    // Both members must change inside the reset: it makes the views read everything again,
    // including the unit in the Position header.
    beginResetModel();
    events_ = pair.events;
    unit_ = unit;
    endResetModel();
}

void PairTableModel::clear()
{
    beginResetModel();
    events_.clear();
    endResetModel();
}

double PairTableModel::positionAt(int row) const
{
    // A view without a current row gives -1, which yields 0.0 here, as does a row past the end.
    return row >= 0 && row < std::ssize(events_) ? events_[static_cast<std::size_t>(row)].position : 0.0;
}

int PairTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent, which is a cell, must report no children.
    return parent.isValid() ? 0 : static_cast<int>(events_.size());
}

int PairTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PairTableModel::data(const QModelIndex& index, int role) const
{
    // A valid index has a row of 0 or more, so only the upper bound needs a test.
    if (!index.isValid() || index.row() >= std::ssize(events_))
        return {};
    const bidir::PairedEvent& e = events_[static_cast<std::size_t>(index.row())];
    // There is no column test, so the hint shows along the whole row. By its rule 0.300 dB seen
    // from one end averages to (0.300 + 0) / 2 = 0.150 dB.
    if (role == Qt::ToolTipRole && e.oneSided)
        return QStringLiteral("Seen from one end only: the other end counts 0 dB, so the average is half its loss");
    if (role == Qt::FontRole && e.oneSided && index.column() == Loss) {
        QFont italic;
        italic.setItalic(true);
        return italic;
    }
    // Relies on the order of the enum: Number is 0 and Type is 1, so Position (2) and all after it
    // are figures, aligned right.
    if (role == Qt::TextAlignmentRole && index.column() >= Position)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Number:
        return index.row() + 1;
    case Type:
        return e.oneSided ? kindWords(e.kind) + QStringLiteral(" (one end)") : kindWords(e.kind);
    case Position:
        return formatDistance(e.position, unit_);
    case LossAB:
        return decibels(e.lossAB, 3);
    case LossBA:
        return decibels(e.lossBA, 3);
    case Loss:
        return decibels(e.loss, 3);
    case Reflectance:
        return decibels(e.reflectance, 2);
    default:
        return {};
    }
}

QVariant PairTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and the other roles go to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number:
        return QStringLiteral("No.");
    case Type:
        return QStringLiteral("Type");
    case Position:
        return QStringLiteral("Position (%1)").arg(QString::fromStdString(plot::unitTitle(unit_)));
    case LossAB:
        return QStringLiteral("Loss A→B (dB)");
    case LossBA:
        return QStringLiteral("Loss B→A (dB)");
    case Loss:
        return QStringLiteral("Average (dB)");
    case Reflectance:
        return QStringLiteral("Reflectance (dB)");
    default:
        return {};
    }
}

QString pairSummary(const bidir::Result& pair, plot::DistanceUnit unit)
{
    QStringList parts;
    if (pair.fiberLength) {
        QString length = QStringLiteral("Fibre length %1").arg(formatDistance(*pair.fiberLength, unit));
        // The bracket needs the length from both ends: 10000 m and 10020 m give a difference of 20
        // m, whichever is the longer.
        if (pair.fiberLengthAB && pair.fiberLengthBA)
            length += QStringLiteral(" (A→B %1, B→A %2, difference %3)")
                          .arg(formatDistance(*pair.fiberLengthAB, unit), formatDistance(*pair.fiberLengthBA, unit),
                               formatDistance(std::abs(*pair.fiberLengthAB - *pair.fiberLengthBA), unit));
        parts << length;
    }
    if (pair.totalLoss) {
        QString loss = QStringLiteral("Total loss %1 dB").arg(signedFixed(*pair.totalLoss, 3));
        if (pair.totalLossAB && pair.totalLossBA)
            loss += QStringLiteral(" (A→B %1, B→A %2)")
                        .arg(signedFixed(*pair.totalLossAB, 3), signedFixed(*pair.totalLossBA, 3));
        parts << loss;
    }
    const auto oneSided =
        std::count_if(pair.events.begin(), pair.events.end(), [](const bidir::PairedEvent& e) { return e.oneSided; });
    // The count is added without a condition, so the line is never empty; 5 events with 2
    // one-sided read "5 events, 2 seen from one end".
    QString events = QStringLiteral("%1 events").arg(pair.events.size());
    if (oneSided > 0)
        events += QStringLiteral(", %1 seen from one end").arg(oneSided);
    parts << events;
    for (const std::string& warning : pair.warnings)
        parts << QStringLiteral("Warning: %1").arg(QString::fromStdString(warning));
    return parts.join(QStringLiteral(" · "));
}

} // namespace app
