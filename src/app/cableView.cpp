/*
 * Shows the joints of one folder's traces as tables, one tab per wavelength, and exports them.
 * chooseCable() asks for the folder and openCable() collects its traces, has the cable worked out
 * and opens a CableDialog on it. The dialog takes over the cable::Cable and builds its tables once
 * in the constructor; exportTables() later writes from that same stored cable, not from the cells.
 * Questions and warnings go through the Dialogs functions, which may be unset where the code tests
 * for them.
 */
#include "app/cableView.h"

#include "app/workflows.h"
#include "cable/cableOutput.h"
#include "cable/workbook.h"
#include "outfile/outputFile.h"
#include "summary/traceSummary.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <thread>

namespace app {

namespace {

// The loss with three decimals plus marks: "*" when the fibre has no event at the joint, " B" for
// a bend. A loss of 0.1234 with both reads "0.123* B".
QString lossText(const cable::JointLoss& l)
{
    if (!l.loss)
        return QStringLiteral("n/a");
    return QString::number(*l.loss, 'f', 3) + (l.found ? QString() : QStringLiteral("*")) +
           (l.bend ? QStringLiteral(" B") : QString());
}

QTableWidgetItem* lossItem(const cable::JointLoss& l)
{
    auto* item = new QTableWidgetItem(lossText(l));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A given reason takes precedence over the general explanation of the "*" mark.
    if (l.reason)
        item->setToolTip(QString::fromStdString(*l.reason));
    else if (!l.found)
        item->setToolTip(QStringLiteral("measured at the joint: the fibre has no event there"));
    if (l.fails)
        item->setForeground(Qt::red);
    return item;
}

// Joins the fibre's extra events into one cell, for example "1200.5 m 0.210 dB bend; 3400.0 m
// 0.050 dB". A fibre without such events gives an empty text.
QString ownEvents(const cable::Fibre& f)
{
    QStringList parts;
    for (const cable::Extra& e : f.extra)
        parts << QStringLiteral("%1 m %2 dB%3")
                     .arg(e.position, 0, 'f', 1)
                     .arg(e.loss, 0, 'f', 3)
                     .arg(e.bend ? QStringLiteral(" bend") : QString());
    return parts.join(QStringLiteral("; "));
}

QTableWidget* tableOf(const cable::Cable& cable, const cable::Table& t)
{
    const int joints = static_cast<int>(t.joints.size());
    // Two columns more than joints: with three joints, column 0 is the fibre, 1 to 3 are the
    // joints and 4 holds the own events. The table has no parent yet; addTab() gives it one.
    auto* table = new QTableWidget(static_cast<int>(t.fibres.size()), joints + 2);
    QStringList headers{QStringLiteral("Fiber")};
    for (const double p : t.joints)
        headers << QString::fromStdString(cable::jointTitle(p)) + QStringLiteral(" [dB]");
    headers << QStringLiteral("Own events");
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(t.fibres.size()); ++r) {
        // The table holds indexes into cable.fibres, not the fibres themselves, so it is only
        // meaningful together with its own cable.
        const cable::Fibre& f = cable.fibres[t.fibres[static_cast<std::size_t>(r)]];
        // A fibre without a number is named by its file, so that the row can still be identified.
        table->setItem(
            r, 0, new QTableWidgetItem(QString::fromStdString(f.row.fiberNo.empty() ? f.row.file : f.row.fiberNo)));
        // Bounded by both counts: a fibre with fewer losses than the table has joints leaves its
        // last cells empty.
        for (int j = 0; j < joints && j < static_cast<int>(f.losses.size()); ++j)
            table->setItem(r, j + 1, lossItem(f.losses[static_cast<std::size_t>(j)]));
        table->setItem(r, joints + 1, new QTableWidgetItem(ownEvents(f)));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    // Has to follow the filling, since the widths are taken from the contents.
    table->resizeColumnsToContents();
    return table;
}

} // namespace

CableDialog::CableDialog(QWidget* parent, Dialogs dialogs, cable::Cable cable, QString folder)
    : QDialog(parent), dialogs_(std::move(dialogs)), cable_(std::move(cable)), folder_(std::move(folder))
{
    // From here on only the members are used: the parameters of the same names have been moved
    // from.
    setWindowTitle(QStringLiteral("Cable: %1").arg(QDir(folder_).dirName()));
    tabs_ = new QTabWidget(this);
    for (const cable::Table& t : cable_.tables)
        tabs_->addTab(tableOf(cable_, t), QString::fromStdString(cable::wavelengthTitle(t.wavelength)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    export_ = buttons->addButton(QStringLiteral("Export…"), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, &CableDialog::exportTables);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    resize(900, 520);
}

QTableWidget* CableDialog::table(int wavelength) const
{
    // The argument is a tab index, counted from 0, not a length in nanometres. An index with no
    // tab gives nullptr.
    return qobject_cast<QTableWidget*>(tabs_->widget(wavelength));
}

void CableDialog::exportTables()
{
    const auto chosen = dialogs_.saveCableFile
                            ? dialogs_.saveCableFile(this, QDir(folder_).dirName() + QStringLiteral(".xlsx"))
                            : std::nullopt;
    if (!chosen)
        return;
    const std::string path = localPath(*chosen);
    // The path is checked before any content is produced, and an error here skips the writing.
    std::optional<std::string> error = outfile::checkOutput(path);
    if (!error) {
        // The file name's ending picks the format, in either case: "a.CSV" becomes CSV, and a name
        // with another ending or none becomes a workbook.
        if (chosen->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
            error = outfile::writeAtomically(path, cable::cableCsv(cable_));
        else
            error = cable::writeWorkbook(path, cable_, {});
    }
    if (error && dialogs_.warn)
        dialogs_.warn(this, QStringLiteral("Cable"), QString::fromStdString(*error));
}

CableDialog* openCable(QWidget* parent, const Dialogs& dialogs, const QString& folder)
{
    // The false keeps the search out of sub-folders.
    const summary::TraceList list = summary::collectTraces({localPath(folder)}, false);
    if (list.files.empty()) {
        if (dialogs.warn)
            dialogs.warn(parent, QStringLiteral("Cable"), QStringLiteral("%1 holds no trace file.").arg(folder));
        return nullptr;
    }
    cable::Options options;
    // hardware_concurrency() may return 0 when the number is unknown; at least one job is asked
    // for.
    options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The cable is worked out on the calling thread, so the window doesn't respond until it is
    // done. Override cursors stack, so each set needs its restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cable::Cable cable = cable::cableOf(list.files, options);
    QApplication::restoreOverrideCursor();
    auto* dialog = new CableDialog(parent, dialogs, std::move(cable), folder);
    // The dialog is shown without blocking and frees itself on close, so a caller must not keep
    // the pointer beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

CableDialog* chooseCable(QWidget* parent, const Dialogs& dialogs)
{
    const auto folder = dialogs.chooseCableFolder ? dialogs.chooseCableFolder(parent) : std::nullopt;
    if (!folder)
        return nullptr;
    return openCable(parent, dialogs, *folder);
}

} // namespace app
