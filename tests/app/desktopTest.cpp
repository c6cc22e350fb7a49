// The desktop conventions: the trace given on the command line or dropped on the
// window, Open Recent, the menus and what the window remembers between runs.
#include "app/about.h"
#include "app/appIdentity.h"
#include "app/commandLine.h"
#include "app/mainWindow.h"
#include "app/settings.h"
#include "scriptedDialogs.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs the real main window with scripted dialogs in place of real ones and judges the outcome
// from widgets found by object name, from the messages the script recorded and from the stored
// settings. Answers are queued in the script before the action that asks for them, so a queue that
// has emptied shows that the dialog was opened. The windows of a test share one script and one
// settings store, which is how a second window can play the next run of the program. The fixture
// empties that store around each of its tests.
const QString kDemo = QStringLiteral(TRACELUME_SAMPLES_DIR "/demo.sor");

// QSettings without arguments opens the store of the running application's organisation and name,
// the same one the tests write through further down. The sync writes the emptied store out at once
// instead of leaving that to the event loop.
void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

// Settings outlive a process, so they are cleared before the test, against leftovers of a run that
// was cut short, and after it, so that nothing reaches the next one.
class Desktop : public ::testing::Test {
protected:
    Desktop() { clearSettings(); }
    ~Desktop() override { clearSettings(); }

    // A copy of the demo trace in the test's folder.
    QString demoCopy(const QString& relativePath)
    {
        const QString path = dir.filePath(relativePath);
        // QFile::copy neither creates folders nor overwrites a file: the parent is made first, and
        // a test can use each relative path only once.
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(kDemo, path)) << path.toStdString();
        return path;
    }

    QTemporaryDir dir;
    apptest::ScriptedDialogs script;
};

// ASSERT_NE returns without a value and so cannot stand in a function that returns a pointer; the
// failure is recorded with the widget's name instead.
template <typename T>
T* child(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList recentMenuPaths(const app::MainWindow& window)
{
    QStringList paths;
    // The path is read from the action's data because its text carries a number and a mnemonic.
    // Every action in the menu is taken, so an extra entry would also break a comparison.
    for (QAction* entry : child<QMenu>(window, "openRecentMenu")->actions())
        paths << entry->data().toString();
    return paths;
}

// The traces opened here are the demo or copies of it, so its 1550 in the entry shows that the
// values were filled in. Clearing that entry makes this false again until another trace is opened.
bool traceShown(const app::MainWindow& window)
{
    return child<QLineEdit>(window, "wavelengthEntry")->text() == "1550" &&
           child<QPushButton>(window, "generateButton")->isEnabled();
}

TEST(CommandLine, TakesOneTraceAndTheUsualOptions)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> file;
        bool help;
        bool version;
        bool error;
    };
    // After "--" even "--version" is a file name. An unknown option leaves the file unset although
    // a name follows it, while a second name is an error that keeps the first.
    const Case cases[] = {
        {{}, std::nullopt, false, false, false},
        {{"trace.sor"}, "trace.sor", false, false, false},
        {{"--version"}, std::nullopt, false, true, false},
        {{"-v"}, std::nullopt, false, true, false},
        {{"--help"}, std::nullopt, true, false, false},
        {{"--", "-odd name.sor"}, "-odd name.sor", false, false, false},
        {{"--", "--version"}, "--version", false, false, false},
        {{"--bogus", "trace.sor"}, std::nullopt, false, false, true},
        {{"a.sor", "b.sor"}, "a.sor", false, false, true},
        {{"caf\xe9 \xff.sor"}, "caf\xe9 \xff.sor", false, false, false}, // not UTF-8: the bytes stay
    };
    for (const Case& c : cases) {
        // The first argument labels a failure; front() on an empty vector is undefined, hence the
        // check for the case without arguments.
        SCOPED_TRACE(c.arguments.empty() ? std::string() : c.arguments.front());
        const app::CommandLine parsed = app::parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.file, c.file);
        EXPECT_EQ(parsed.showHelp, c.help);
        EXPECT_EQ(parsed.showVersion, c.version);
        // Only the presence of an error is compared, not its wording.
        EXPECT_EQ(parsed.error.has_value(), c.error);
    }
}

TEST_F(Desktop, TraceGivenAtStartOpensAndAnUnreadableOneSaysWhy)
{
    app::MainWindow window(script.dialogs());
    ASSERT_TRUE(window.openFile(kDemo));
    EXPECT_TRUE(script.messages.empty());
    EXPECT_TRUE(traceShown(window));
    EXPECT_EQ(child<QTabWidget>(window, "mainTabs")->currentIndex(), app::kParametersTab);
    EXPECT_EQ(child<QLabel>(window, "traceNameLabel")->text(), "demo.sor");
    EXPECT_EQ(app::recentTraces(), QStringList{QFileInfo(kDemo).absoluteFilePath()});

    app::MainWindow empty(script.dialogs());
    const QString missing = dir.filePath("missing.sor");
    EXPECT_FALSE(empty.openFile(missing));
    // The script is shared with the first window, so a count of one also means that opening the
    // demo added no message.
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Failed reading files");
    EXPECT_TRUE(script.messages[0].message.startsWith(missing)) << script.messages[0].message.toStdString();
    EXPECT_FALSE(child<QPushButton>(empty, "generateButton")->isEnabled());
    EXPECT_TRUE(child<QLabel>(empty, "traceNameLabel")->text().isEmpty());
    EXPECT_FALSE(app::recentTraces().contains(missing)) << "only opened traces are recent";

    // A name that is not UTF-8, as a desktop passes it: opened by its own bytes.
    const std::string latin1 = QFile::encodeName(dir.path()).toStdString() + "/caf\xe9.sor";
    // Copied through std::filesystem with a byte string, since a QString holds UTF-16 and might
    // not give the lone byte e9 back unchanged.
    ASSERT_TRUE(std::filesystem::copy_file(QFile::encodeName(kDemo).toStdString(), latin1));
    app::MainWindow other(script.dialogs());
    EXPECT_TRUE(other.openLocalFile(latin1));
    EXPECT_TRUE(traceShown(other));
}

TEST_F(Desktop, TraceDroppedOnTheWindowOrAnEntryOpensOtherFilesAreRefused)
{
    app::MainWindow window(script.dialogs());
    const QString trace = demoCopy("DEMO.SOR");
    QFile note(dir.filePath("note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();

    // Follows the order of a real drag: the drop is sent only if the target accepted the enter
    // event, and the result is true only if both were accepted.
    auto drag = [](QWidget* target, const QMimeData& mime) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };

    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(note.fileName())});
    EXPECT_FALSE(drag(&window, other));
    EXPECT_FALSE(traceShown(window));

    // A file manager's drag of several files: the trace among them is opened.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(note.fileName()), QUrl::fromLocalFile(trace)});
    EXPECT_TRUE(drag(&window, files));
    EXPECT_TRUE(traceShown(window));
    EXPECT_EQ(app::recentTraces().value(0), trace);

    // Dropped on an entry, the trace opens instead of its path becoming the entry's text.
    auto* project = child<QLineEdit>(window, "projectEntry");
    project->setText("Ring");
    // Emptied so that traceShown() is false before the drop; otherwise the values of the previous
    // trace would satisfy the check below.
    child<QLineEdit>(window, "wavelengthEntry")->clear();
    QMimeData withText;
    withText.setUrls({QUrl::fromLocalFile(kDemo)});
    // The path is offered as text too, which a line edit would by itself insert on a drop.
    withText.setText(kDemo);
    EXPECT_TRUE(drag(project, withText));
    EXPECT_EQ(project->text(), "Ring");
    EXPECT_TRUE(traceShown(window));
    EXPECT_EQ(app::recentTraces().value(0), kDemo);
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(Desktop, RecentTracesAreNewestFirstTenAtMostAndOnce)
{
    QStringList opened;
    for (int i = 1; i <= 12; ++i) {
        // Prepending keeps the newest first: t12 at index 0 down to t1 at index 11, so the ten
        // expected are t12 to t3.
        opened.prepend(dir.filePath(QStringLiteral("t%1.sor").arg(i)));
        app::addRecentTrace(opened.front());
    }
    EXPECT_EQ(app::recentTraces(), opened.mid(0, 10));

    // Opening one again moves it to the front without a second entry.
    app::addRecentTrace(opened[4]);
    // opened[4] is t8, so the order becomes t8, then t12 to t9, then t7 to t3: still ten entries.
    const QStringList expected = QStringList{opened[4]} + opened.mid(0, 4) + opened.mid(5, 5);
    EXPECT_EQ(app::recentTraces(), expected);

    app::MainWindow window(script.dialogs());
    EXPECT_EQ(recentMenuPaths(window), expected);
    const QList<QAction*> entries = child<QMenu>(window, "openRecentMenu")->actions();
    EXPECT_TRUE(entries.front()->text().startsWith("&1 t8.sor")) << entries.front()->text().toStdString();
    // The tenth entry takes 0 as its mnemonic, the last digit of 10, because 1 already belongs to
    // the first.
    EXPECT_TRUE(entries.back()->text().startsWith("1&0 t3.sor")) << entries.back()->text().toStdString();

    // What a hand-edited settings file may hold under the key.
    QSettings().setValue(app::kRecentTracesKey, 42);
    // A number does not convert to a list of strings and reads as no traces, while a single string
    // reads as a list of one.
    EXPECT_TRUE(app::recentTraces().isEmpty());
    QSettings().setValue(app::kRecentTracesKey, QStringLiteral("/one/trace.sor"));
    EXPECT_EQ(app::recentTraces(), QStringList{"/one/trace.sor"});
}

TEST_F(Desktop, ChoosingAMissingRecentTraceDropsItWithAMessage)
{
    const QString kept = demoCopy("kept.sor");
    const QString gone = demoCopy("gone.sor");
    app::addRecentTrace(kept);
    app::addRecentTrace(gone);
    app::MainWindow window(script.dialogs());
    ASSERT_EQ(recentMenuPaths(window), (QStringList{gone, kept}));
    // Removed only after the window has built its menu, so the entry is still there to be chosen.
    ASSERT_TRUE(QFile::remove(gone));

    child<QMenu>(window, "openRecentMenu")->actions().front()->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(script.messages[0].message.contains(gone)) << script.messages[0].message.toStdString();
    EXPECT_TRUE(script.messages[0].message.contains("removed from Open Recent"))
        << script.messages[0].message.toStdString();
    EXPECT_EQ(app::recentTraces(), QStringList{kept});
    EXPECT_EQ(recentMenuPaths(window), QStringList{kept});
    EXPECT_FALSE(traceShown(window));

    // The actions are fetched again because the menu has changed: its front entry is now the kept
    // trace.
    child<QMenu>(window, "openRecentMenu")->actions().front()->trigger();
    EXPECT_TRUE(traceShown(window));
    EXPECT_EQ(child<QLabel>(window, "traceNameLabel")->text(), "kept.sor");
    EXPECT_EQ(script.messages.size(), 1u);
}

TEST_F(Desktop, SizePositionTabAndDialogFoldersComeBackAfterARestart)
{
    const QString trace = demoCopy("traces/site 4.sor");
    QDir().mkpath(dir.filePath("reports"));
    // Differs from the default size, so finding it again cannot be the first run's size by chance.
    const QRect geometry(40, 30, 660, 550); // within the offscreen screen of 800 x 600
    {
        app::MainWindow window(script.dialogs());
        window.restoreWindowState(); // nothing stored yet: the first run's size
        EXPECT_EQ(window.size(), QSize(app::kWindowWidth, app::kWindowHeight));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(geometry);

        script.openAnswers.push_back(trace);
        child<QAction>(window, "openAction")->trigger();
        script.saveAnswers.push_back(dir.filePath("reports/r.pdf"));
        child<QAction>(window, "generateAction")->trigger();
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].message, app::reportWrittenMessage(dir.filePath("reports/r.pdf")));
        EXPECT_EQ(script.proposedReportNames, QStringList{"site 4.pdf"}) << "the trace's own name, never report.pdf";
        // Chosen after the trace is opened, since opening one switches to the parameters tab and
        // would replace this choice.
        child<QTabWidget>(window, "mainTabs")->setCurrentIndex(2);
        child<QAction>(window, "quitAction")->trigger();
        EXPECT_FALSE(window.isVisible());
    }
    app::MainWindow restarted(script.dialogs());
    restarted.restoreWindowState();
    restarted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&restarted));
    EXPECT_EQ(restarted.geometry(), geometry);
    EXPECT_EQ(child<QTabWidget>(restarted, "mainTabs")->currentIndex(), 2);
    // Both folders come from the scripted answers: the one holding the opened trace and the one
    // holding the saved report.
    EXPECT_EQ(app::rememberedFolder(app::kOpenFolderKey), dir.filePath("traces"));
    EXPECT_EQ(app::rememberedFolder(app::kSaveFolderKey), dir.filePath("reports"));
    EXPECT_EQ(recentMenuPaths(restarted), QStringList{trace});

    // A folder that has gone since is not offered; a tab that does not exist is not chosen.
    QDir(dir.filePath("reports")).removeRecursively();
    EXPECT_EQ(app::rememberedFolder(app::kSaveFolderKey), "");
    // Stands for a stored index past the last tab; the window then starts on the first.
    QSettings().setValue(app::kWindowTabKey, 7);
    app::MainWindow third(script.dialogs());
    third.restoreWindowState();
    EXPECT_EQ(child<QTabWidget>(third, "mainTabs")->currentIndex(), 0);
}

TEST_F(Desktop, ShortcutsReachTheFileMenuAndReportFollowsTheButton)
{
    app::MainWindow window(script.dialogs());
    window.show();
    window.activateWindow();
    // Qt delivers these shortcuts only to the active window, so the keys must wait until it is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto* generate = child<QAction>(window, "generateAction");
    EXPECT_FALSE(generate->isEnabled());
    script.openAnswers.push_back(kDemo);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(script.openAnswers.empty()) << "Ctrl+O asks for a trace";
    EXPECT_TRUE(traceShown(window));
    EXPECT_TRUE(generate->isEnabled());

    // An empty answer is a cancelled dialog: the shortcut is proved by the question being asked,
    // without a report being written.
    script.saveAnswers.push_back(std::nullopt);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(script.saveAnswers.empty()) << "Ctrl+S asks where to save the report";

    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(script.unexpectedDialogs, 0);
}

TEST(About, NamesTheVersionAndEveryLibraryWithItsLicence)
{
    // Anchored at both ends, so exactly three numbers separated by dots pass and a suffix such as
    // "-dev" fails.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(app::buildVersion()).hasMatch())
        << app::buildVersion().toStdString();
    const QString text = app::aboutText();
    EXPECT_TRUE(text.contains("Tracelume " + app::buildVersion()));
    for (const char* library : {"Qt ", "libharu (Zlib)", "libpng (Libpng)", "libsodium (ISC)", "zlib (Zlib)"})
        EXPECT_TRUE(text.contains(library)) << library;
    EXPECT_TRUE(text.contains("Licence: GNU General Public License, version 3 or any later version (GPL-3.0-or-later)"))
        << text.toStdString();
}

} // namespace
