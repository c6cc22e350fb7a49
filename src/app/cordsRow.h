// The form's "Link" group: the launch and receive cords of an acceptance test, their
// lengths and whether they are used (the group's check box), remembered between runs. The report, the
// verdict, the other end and the batch all measure the link between them.
#pragma once

#include "sor/linkEvents.h"

#include <QGroupBox>

class QDoubleSpinBox;

namespace app {

class CordsRow : public QGroupBox {
    Q_OBJECT
public:
    explicit CordsRow(QWidget* parent = nullptr);

    // The cords in use: none while the group is unchecked.
    sor::Cords cords() const;

    QDoubleSpinBox* launchEntry() const { return launch_; }
    QDoubleSpinBox* receiveEntry() const { return receive_; }

signals:
    void changed();

private:
    void store();

    QDoubleSpinBox* launch_ = nullptr;
    QDoubleSpinBox* receive_ = nullptr;
};

} // namespace app
