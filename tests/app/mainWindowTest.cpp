// The window as it starts, and the preferences "tester" and "contact".
#include "app/mainWindow.h"

#include "app/traceView.h"
#include "scriptedDialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts real main windows with scripted dialogs and reads their widgets by object name, so those
// names are part of what is tested. The first tests cover the layout at the start and the
// preferences, which are written as the user types and read by the next window; the last one opens
// a trace and switches its text encoding. All windows share one QSettings store, so the tests
// begin by clearing it or, in one case, by pointing it elsewhere. A restart is played by building
// a second window over the same store.
struct Row {
    const char* entry;
    const char* label;
};

// The form's rows, top to bottom.
constexpr Row kRows[] = {
    {"wavelengthEntry", "Wavelength (nm): "},
    {"iorEntry", "IOR: "},
    {"pulseWidthEntry", "Pulse width (ns): "},
    {"fiberTypeEntry", "Fiber type: "},
    {"fiberNoEntry", "Fiber No.: "},
    {"fiberLengthEntry", "Fiber length (m): "},
    {"locationStartEntry", "Location start: "},
    {"locationEndEntry", "Location end: "},
    {"projectEntry", "Project: "},
    {"customerEntry", "Customer: "},
    {"remarksEntry", "Remarks: "},
    {"titleEntry", "Title: "},
    {"testerEntry", "Tester: "},
    {"contactEntry", "Contact info: "},
    {"recordTimeEntry", "Record time:"},
};

// Finds the label through its buddy link, not its position, so a row whose label is not tied to
// its entry gives null and fails the caller's assertion.
QLabel* labelFor(const QWidget& window, const QLineEdit* entry)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() == entry)
            return label;
    return nullptr;
}

// QSettings objects with the same identity share one store, so clearing this one also empties what
// the windows read. sync() writes the change out at once instead of leaving it to the event loop.
void clearPreferences()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

TEST(MainWindow, StartsOnFileTabWithEmptyFormAndDisabledReport)
{
    clearPreferences();
    apptest::ScriptedDialogs script;
    app::MainWindow window(script.dialogs());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), "Tracelume");
    EXPECT_EQ(window.size(), QSize(700, 500));

    auto* tabs = window.findChild<QTabWidget*>("mainTabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "File");
    EXPECT_EQ(tabs->tabText(1), "Parameters");
    EXPECT_EQ(tabs->tabText(2), "Plot");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The trace view itself is the tab's page, with no container around it.
    EXPECT_EQ(tabs->widget(2), window.findChild<app::TraceView*>("plotImage"));

    auto* open = window.findChild<QPushButton*>("openButton");
    auto* generate = window.findChild<QPushButton*>("generateButton");
    ASSERT_TRUE(open && generate);
    EXPECT_EQ(open->text(), "Open .sor file");
    EXPECT_EQ(generate->text(), "Generate report");
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_LT(open->y(), generate->y());
    EXPECT_EQ(open->nextInFocusChain(), generate);

    auto* plot = window.findChild<app::TraceView*>("plotImage");
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->image().isNull());
    EXPECT_TRUE(window.eventRows().empty());

    // The Parameters page has to be the current one before positions are read: a page that was
    // never shown has not been laid out. Starting at -1 lets the first entry lie at 0 and still
    // pass the strict comparison.
    tabs->setCurrentIndex(1);
    int previousY = -1;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.entry);
        auto* entry = window.findChild<QLineEdit*>(row.entry);
        ASSERT_NE(entry, nullptr);
        QLabel* label = labelFor(window, entry);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), row.label);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(entry->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(entry->text(), QString(row.entry) == "titleEntry" ? "OTDR Report" : "");
        // Top to bottom in table order; the entry starts halfway across its row.
        const int y = entry->mapTo(&window, QPoint()).y();
        EXPECT_GT(y, previousY);
        previousY = y;
        const QWidget* rowWidget = entry->parentWidget();
        // x() is relative to the parent, so this compares with half the row's own width; 6 pixels
        // are left for margins and spacing.
        EXPECT_NEAR(entry->x(), rowWidget->width() / 2, 6);
    }

    auto* recordTime = window.findChild<QLineEdit*>("recordTimeEntry");
    EXPECT_EQ(recordTime->placeholderText(), "0000/00/00 00:00");
    QAction* picker = window.recordTimeButton();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), "recordTimeButton");
    EXPECT_TRUE(picker->text().isEmpty());
    EXPECT_FALSE(picker->icon().isNull());
    EXPECT_TRUE(recordTime->actions().contains(picker));
}

TEST(MainWindow, TesterAndContactAreStoredOnEveryChangeAndComeBack)
{
    clearPreferences();
    {
        // This scope destroys the first window before the second is built, so the second can get
        // its texts from the stored settings alone.
        apptest::ScriptedDialogs script;
        app::MainWindow window(script.dialogs());
        auto* tester = window.findChild<QLineEdit*>("testerEntry");
        auto* contact = window.findChild<QLineEdit*>("contactEntry");
        EXPECT_TRUE(tester->text().isEmpty());
        EXPECT_TRUE(contact->text().isEmpty());
        EXPECT_FALSE(QSettings().contains("tester")) << "starting must write nothing";

        // One key at a time, with a fresh QSettings after each: the value has to be stored on the
        // keystroke itself, as the entry neither loses focus nor closes in between.
        QTest::keyClicks(tester, "A");
        EXPECT_EQ(QSettings().value("tester").toString(), "A");
        QTest::keyClicks(tester, "b");
        EXPECT_EQ(QSettings().value("tester").toString(), "Ab");

        QTest::keyClicks(contact, "x@example.org");
        EXPECT_EQ(QSettings().value("contact").toString(), "x@example.org");
        contact->selectAll();
        QTest::keyClick(contact, Qt::Key_Delete);
        // An emptied entry keeps its key with an empty text; the key is not removed.
        EXPECT_TRUE(QSettings().contains("contact"));
        EXPECT_EQ(QSettings().value("contact").toString(), "");
    }
    apptest::ScriptedDialogs script;
    app::MainWindow restarted(script.dialogs());
    EXPECT_EQ(restarted.findChild<QLineEdit*>("testerEntry")->text(), "Ab");
    EXPECT_EQ(restarted.findChild<QLineEdit*>("contactEntry")->text(), "");
}

TEST(MainWindow, PreferenceThatIsNotTextStartsEmpty)
{
    clearPreferences();
    // A list of two strings has no conversion to a single string, so toString() on it gives an
    // empty text.
    QSettings().setValue("tester", QStringList{"one", "two"});
    apptest::ScriptedDialogs script;
    app::MainWindow window(script.dialogs());
    EXPECT_EQ(window.findChild<QLineEdit*>("testerEntry")->text(), "");
}

TEST(MainWindow, PreferencesThatCannotBeSavedAreSaidOnceWithoutBlocking)
{
    // The settings folder lies under a regular file, so it can never be created.
    const QString base = QFileInfo(QFileInfo(QSettings().fileName()).absolutePath()).absolutePath();
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // setPath affects only QSettings objects made afterwards, so it comes before the window is
    // built.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("file/settings"));
    {
        apptest::ScriptedDialogs script;
        app::MainWindow window(script.dialogs());
        window.findChild<QTabWidget*>("mainTabs")->setCurrentIndex(1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* notice = window.findChild<QLabel*>("preferencesNotice");
        ASSERT_NE(notice, nullptr);
        // isHidden() tells whether the notice itself is hidden, whatever its parents' state;
        // isVisible() would also be false if the tab were not showing.
        EXPECT_TRUE(notice->isHidden());
        QTest::keyClicks(window.findChild<QLineEdit*>("testerEntry"), "Jo");
        EXPECT_FALSE(notice->isHidden());
        EXPECT_TRUE(notice->text().contains("cannot be saved")) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains("is not a folder")) << notice->text().toStdString();
        EXPECT_TRUE(script.messages.empty()) << "no dialog interrupts the typing";
        EXPECT_EQ(window.findChild<QLineEdit*>("testerEntry")->text(), "Jo");

        // At the window's first-run size the notice shows whole, every line of it inside the form.
        QTest::qWait(10); // the layout settles
        auto* form = window.findChild<QWidget*>("parametersForm");
        // The notice's rectangle in the form's coordinates, so that it can be compared with the
        // form's own rectangle.
        const QRect shown(notice->mapTo(form, QPoint(0, 0)), notice->size());
        // heightForWidth() is the height the wrapped text needs at the width the layout gave it;
        // anything less would cut lines off.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()))
            << "the notice is cut at the top and bottom";
        EXPECT_TRUE(form->rect().contains(shown)) << "the notice reaches beyond the form";
    }
    // The path is global to the process, so later tests would keep the blocked folder without
    // this. The old base was found by going up twice from the settings file: from the file to its
    // folder, then to that folder's parent.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, base);
}

} // namespace

TEST(MainWindow, TextEncodingRereadsTheUntouchedFieldsAndIsRemembered)
{
    const std::string trace = std::string(TRACELUME_REAL_TRACES_DIR) + "/iit-mtp6000-cyrillic.sor";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(trace))) << trace;
    clearPreferences();
    apptest::ScriptedDialogs script;
    app::MainWindow window(script.dialogs());
    ASSERT_TRUE(window.openFile(QString::fromStdString(trace)));
    auto* start = window.findChild<QLineEdit*>("locationStartEntry");
    auto* end = window.findChild<QLineEdit*>("locationEndEntry");
    EXPECT_EQ(start->text().trimmed(), QString::fromUtf8("АТС Карпеки"));
    // This edit makes the field a touched one, which the change of encoding below must leave
    // alone; the start location stays as it was read.
    end->setText(QStringLiteral("typed by hand"));
    // The operator, which the form has no row for, is read in the same code page.
    auto* info = window.findChild<QLabel*>("traceInfoLabel");
    ASSERT_NE(info, nullptr);
    const QString cyrillicInfo = info->text();
    EXPECT_TRUE(cyrillicInfo.startsWith("Operator: ")) << cyrillicInfo.toStdString();

    auto* choice = window.findChild<QActionGroup*>("textEncodingChoice");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->checkedAction()->data().toString(), "automatic");
    for (QAction* action : choice->actions())
        if (action->data().toString() == "windows-1252")
            action->trigger();
    // The same bytes read in another code page: 0xC0 is the Cyrillic А in windows-1251 and À in
    // windows-1252. The text therefore has to be decoded again from the trace's bytes, not
    // converted from the text shown.
    EXPECT_EQ(start->text().trimmed(), QString::fromUtf8("ÀÒÑ Êàðïåêè"));
    EXPECT_EQ(end->text(), "typed by hand");
    EXPECT_NE(info->text(), cyrillicInfo) << "the operator's name follows the code page";

    // The next window starts with the choice, and opens traces with it.
    app::MainWindow again(script.dialogs());
    ASSERT_TRUE(again.openFile(QString::fromStdString(trace)));
    EXPECT_EQ(again.findChild<QActionGroup*>("textEncodingChoice")->checkedAction()->data().toString(), "windows-1252");
    EXPECT_EQ(again.findChild<QLineEdit*>("locationStartEntry")->text().trimmed(), QString::fromUtf8("ÀÒÑ Êàðïåêè"));
    // The encoding is a stored preference, so leaving it would change how later tests read their
    // traces.
    clearPreferences();
}
