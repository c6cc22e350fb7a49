// The event table of a fibre measured from both ends: one row per paired event, by its
// A→B position, with the loss from each end and their mean, and the worse reflectance.
#pragma once

#include "bidir/bidir.h"
#include "plot/plotAxes.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace app {

class PairTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Type, Position, LossAB, LossBA, Loss, Reflectance, ColumnCount };

    explicit PairTableModel(QObject* parent = nullptr);

    void setPair(const bidir::Result& pair, plot::DistanceUnit unit);
    void clear();
    double positionAt(int row) const; // metres on the A→B axis

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<bidir::PairedEvent> events_;
    plot::DistanceUnit unit_ = plot::DistanceUnit::Metres;
};

// The summary line of a pair: the mean fibre length with both ends' and their
// difference, the mean total loss with both, the number of events and of one-sided
// ones, and the pair's warnings.
QString pairSummary(const bidir::Result& pair, plot::DistanceUnit unit);

} // namespace app
