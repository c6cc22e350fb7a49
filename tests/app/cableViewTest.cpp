// "Cable…": a folder's cable in the window, fibres as rows and joints as columns,
// and its export, with scripted dialogs.
#include "app/cableView.h"

#include "app/mainWindow.h"
#include "cableModel.h"
#include "scriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CableView, FibresAsRowsJointsAsColumnsAndTheExport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("cable"));
    cablemodel::writeCable(cablemodel::standardCable(), folder.toStdString());
    apptest::ScriptedDialogs script;
    script.cableFolderAnswers = {folder};
    app::MainWindow window(script.dialogs());
    window.findChild<QAction*>("cableAction")->trigger();
    auto* dialog = window.findChild<app::CableDialog*>();
    ASSERT_NE(dialog, nullptr);

    ASSERT_EQ(dialog->tabs()->count(), 1);
    EXPECT_EQ(dialog->tabs()->tabText(0), QStringLiteral("1310 nm"));
    const QTableWidget* table = dialog->table(0);
    ASSERT_EQ(table->rowCount(), 12);
    ASSERT_EQ(table->columnCount(), 5); // fibre, three joints, its own events
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("1,500 m [dB]"));
    // Fibre 1's 0.02 dB at the first joint is measured (no event there), marked so.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("F01"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("0.020*"));
    EXPECT_FALSE(table->item(0, 2)->text().endsWith(QLatin1Char('*')));
    EXPECT_TRUE(table->item(4, 4)->text().startsWith(QStringLiteral("4199.")) ||
                table->item(4, 4)->text().startsWith(QStringLiteral("4200.")))
        << table->item(4, 4)->text().toStdString();

    // Exported as a workbook, then as CSV (by the name's ending); a cancelled export writes nothing.
    const QString book = dir.filePath(QStringLiteral("cable.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("cable.csv"));
    script.cableFileAnswers = {book, csv, std::nullopt};
    for (int i = 0; i < 3; ++i)
        dialog->exportButton()->click();
    QFile workbook(book);
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly));
    EXPECT_EQ(workbook.read(2), QByteArray("PK"));
    QFile text(csv);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readLine().startsWith("File,Fiber,Wavelength [nm],1500.0 m [dB]"));
    EXPECT_EQ(script.unexpectedDialogs, 0);
    EXPECT_TRUE(script.messages.empty());

    // A folder without traces says so and opens nothing.
    QTemporaryDir empty;
    EXPECT_EQ(app::openCable(&window, script.dialogs(), empty.path()), nullptr);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(script.messages.front().warning);
}

} // namespace
