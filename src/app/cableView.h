// "Cable…": the joints of a folder's cable (src/cable) in a dialog, a tab per
// wavelength with the fibres as rows and the joints as columns, and an export to a
// workbook or CSV. The window only wires it; the cable is worked out by the library.
#pragma once

#include "app/dialogs.h"
#include "cable/cable.h"

#include <QDialog>

class QPushButton;
class QTabWidget;
class QTableWidget;

namespace app {

class CableDialog : public QDialog {
    Q_OBJECT
public:
    CableDialog(QWidget* parent, Dialogs dialogs, cable::Cable cable, QString folder);

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* table(int wavelength) const; // the tab's table, in order of wavelength
    QPushButton* exportButton() const { return export_; }
    const cable::Cable& cable() const { return cable_; }

    // Asks where, then writes the workbook (.xlsx) or the CSV; says what went wrong.
    void exportTables();

private:
    Dialogs dialogs_;
    cable::Cable cable_;
    QString folder_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* export_ = nullptr;
};

// The cable of the traces in `folder` (not its sub-folders) in a dialog, owned by
// `parent` and deleted on close; nullptr, after saying why, when the folder holds no trace.
CableDialog* openCable(QWidget* parent, const Dialogs& dialogs, const QString& folder);

// Asks for the folder ("Cable…") and opens its cable; nullptr when the user cancels.
CableDialog* chooseCable(QWidget* parent, const Dialogs& dialogs);

} // namespace app
