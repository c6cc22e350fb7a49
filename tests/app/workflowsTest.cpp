// Opening a trace and writing its report from the window, with scripted dialogs.
#include "app/analysisPanel.h"
#include "app/batchDialog.h"
#include "app/batchReport.h"
#include "app/dialogs.h"
#include "app/formMarks.h"
#include "app/mainWindow.h"
#include "app/profileMenu.h"
#include "app/settings.h"
#include "app/traceSession.h"
#include "app/traceView.h"
#include "batch/batch.h"
#include "scriptedDialogs.h"
#include "support/sorBuilder.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The macro must expand to a string literal, since the path is joined to it at compile time. Many
// tests expect values read from this very trace, so another sample would need new expectations.
// Tests that could damage their input work on a copy of it.
const QString kDemo = QStringLiteral(TRACELUME_SAMPLES_DIR "/demo.sor");

// The eight entries that opening a trace fills, in the form's order.
constexpr const char* kTraceEntries[] = {
    "wavelengthEntry",    "iorEntry",         "pulseWidthEntry",  "fiberTypeEntry",
    "locationStartEntry", "locationEndEntry", "fiberLengthEntry", "recordTimeEntry",
};
// The entries only the user writes.
constexpr const char* kUserEntries[] = {
    "fiberNoEntry", "cableIdEntry", "projectEntry", "customerEntry",
    "remarksEntry", "titleEntry",   "testerEntry",  "contactEntry",
};

// What the window shows of a trace, to compare before and after.
struct Shown {
    // Filled in the order of kTraceEntries and then kUserEntries, so two snapshots compare entry
    // by entry.
    QStringList entries; // every entry, trace and user ones
    // QImage compares by content, so a plot drawn again with the same pixels still counts as
    // unchanged.
    QImage plot;
    // Only the numbers are taken, so equality here says which events are listed and in what order,
    // not where they lie or what they lose.
    std::vector<std::int64_t> eventNumbers;
    int tab = 0;
    bool reportEnabled = false;
    bool operator==(const Shown&) const = default;
};

// Job texts are remembered between starts: each test starts from none.
void forgetJobTexts()
{
    // A default-constructed QSettings is the application's own store. Clearing it drops more than
    // the job texts: the chosen profile, for one, is read from the same store by a test below. The
    // sync writes the empty state out before a window reads it.
    QSettings settings;
    settings.clear();
    settings.sync();
}

// Each test gets an empty folder, a set of scripted dialogs and a real main window. A test queues
// the answers first, then acts on the widgets, then reads what the script recorded. The members
// are built in the order they are declared, so the script exists before the window that uses its
// dialogs. They are destroyed in reverse, so the window is gone before the script and the folder.
class WindowFixture : public ::testing::Test {
protected:
    // The comma operator clears the settings before the window's constructor runs. Cleared in the
    // body instead, the window would already have read the texts an earlier test left behind.
    WindowFixture() : window((forgetJobTexts(), script.dialogs()))
    {
        // Laid out as on screen, so that clicks land on the buttons they aim at.
        window.show();
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The lookup goes by object name and gives null when no such child exists. Callers use the
    // result without a check, so renaming a widget in the window means renaming it here too.
    QLineEdit* entry(const char* name) const { return window.findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) const { return window.findChild<QPushButton*>(name); }
    QTabWidget* tabs() const { return window.findChild<QTabWidget*>("mainTabs"); }
    // Returns a reference to the view's current image. A test that compares before and after has
    // to copy it into a QImage of its own first, otherwise it would compare the new image with
    // itself.
    const QImage& plot() const { return window.findChild<app::TraceView*>("plotImage")->image(); }

    void open(const QString& path)
    {
        // The answer has to be queued before the click, because the file dialog is asked for while
        // the click is being handled.
        script.openAnswers.push_back(path);
        QTest::mouseClick(button("openButton"), Qt::LeftButton);
    }
    void generate(const std::optional<QString>& path)
    {
        // An empty optional stands for a cancelled save dialog. The click below does nothing while
        // the button is disabled, and the queued answer would then wait for a later dialog, so
        // call this only with a trace open.
        script.saveAnswers.push_back(path);
        button("generateButton")->click();
    }

    Shown shown() const
    {
        Shown s;
        for (const char* name : kTraceEntries)
            s.entries << entry(name)->text();
        for (const char* name : kUserEntries)
            s.entries << entry(name)->text();
        s.plot = plot();
        // Copies the numbers out of the rows, so the snapshot stays as it was when another trace
        // replaces them.
        for (const auto& row : window.eventRows())
            s.eventNumbers.push_back(row.No);
        s.tab = tabs()->currentIndex();
        s.reportEnabled = button("generateButton")->isEnabled();
        return s;
    }

    // Writes the bytes unchanged, without text mode's line-end conversion, and replaces a file of
    // the same name. A subfolder in the name must exist already. The file is closed and flushed as
    // the function returns, so the caller can open the path at once.
    QString writeFile(const QString& name, const std::string& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    QTemporaryDir dir;
    apptest::ScriptedDialogs script;
    app::MainWindow window;
};

// Gives the text of a PDF by running pdftotext with standard output as its target. A tool that
// does not start, takes over 30 seconds or exits with an error yields a marker text. That marker
// holds none of the words the tests look for, so a check for a wanted text fails and prints the
// reason. A check that a text is absent needs such a positive check beside it.
QString pdfText(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST_F(WindowFixture, OpeningTheDemoFillsTheFormPlotAndRowsAndKeepsTheUsersTexts)
{
    // Typed before the trace is opened, so that the checks further down can show the opening left
    // them alone.
    entry("projectEntry")->setText("Riverside ring");
    entry("testerEntry")->setText("Ana");
    open(kDemo);

    EXPECT_TRUE(script.messages.empty());
    // Paired by index with kTraceEntries, so both lists must keep the same order and length.
    const char* expected[] = {"1550",
                              "1.468200",
                              "100",
                              "G.652 (Standard Singlemode)",
                              "Central Office North",
                              "Cabinet 12 Riverside",
                              "10209.99", // where the stored time puts the end, not the nearest sample
                              "2026/11/03 09:41"};
    for (std::size_t i = 0; i < std::size(kTraceEntries); ++i)
        EXPECT_EQ(entry(kTraceEntries[i])->text(), expected[i]) << kTraceEntries[i];
    EXPECT_EQ(entry("projectEntry")->text(), "Riverside ring");
    EXPECT_EQ(entry("testerEntry")->text(), "Ana");
    EXPECT_EQ(entry("titleEntry")->text(), "OTDR Report");

    EXPECT_EQ(plot().size(), QSize(1536, 384));
    // Fatal on a mismatch, because the lines below index the rows directly.
    ASSERT_EQ(window.eventRows().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(window.eventRows()[i].No, static_cast<std::int64_t>(i + 1));
    EXPECT_NEAR(window.eventRows()[2].PositionM, 6800, 2.5);
    EXPECT_EQ(window.eventRows()[2].Type, "1F9999LS");
    // Opening from the first tab moves on to the form, which is tab 1.
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_TRUE(button("generateButton")->isEnabled());

    // A second trace replaces the trace's values, plot and rows, not the user's texts.
    const QImage demoPlot = plot();
    // The upper-case suffix also shows that the letter case of the name does not matter when a
    // trace is opened.
    open(writeFile("second.SOR", sortest::standardTrace()));
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(entry("locationStartEntry")->text(), "Site A");
    EXPECT_EQ(entry("iorEntry")->text(), "1.468000");
    EXPECT_EQ(entry("recordTimeEntry")->text(), "2023/11/14 22:13");
    EXPECT_NE(plot(), demoPlot);
    EXPECT_EQ(window.eventRows().size(), 2u);
    EXPECT_EQ(entry("projectEntry")->text(), "Riverside ring");
}

TEST_F(WindowFixture, FailedOpenShowsTheReadersErrorAndChangesNothing)
{
    // Not a trace at all: a missing checksum alone no longer refuses a file.
    const QString notATrace = writeFile("broken.sor", "neither a block map nor any block name");
    // Together with the unreadable content above, this gives three ways to fail: a file that is no
    // trace, a path that does not exist, and a folder whose name looks like a trace.
    const QString missing = dir.filePath("missing.sor");
    const QString folder = dir.filePath("folder.sor");
    ASSERT_TRUE(QDir().mkpath(folder));

    // Before any trace: the report stays disabled.
    open(notATrace);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Failed reading files");
    EXPECT_EQ(script.messages[0].message, notATrace + " is not a trace file: it has no block map and no known block");
    EXPECT_FALSE(button("generateButton")->isEnabled());
    EXPECT_TRUE(plot().isNull());

    open(kDemo);
    entry("customerEntry")->setText("Acme");
    entry("wavelengthEntry")->setText("1310"); // an edit after opening stays too
    tabs()->setCurrentIndex(2);
    // Taken after a typed text, an edited trace value and a change of tab, so a failed open that
    // reset one of them would show as a difference.
    const Shown before = shown();
    for (const QString& path : {notATrace, missing, folder}) {
        SCOPED_TRACE(path.toStdString());
        // Cleared in each round, so the count of one below belongs to this open alone.
        script.messages.clear();
        open(path);
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].title, "Failed reading files");
        EXPECT_TRUE(script.messages[0].message.contains(path)) << script.messages[0].message.toStdString();
        EXPECT_TRUE(shown() == before);
    }
}

TEST_F(WindowFixture, CancellingEitherDialogDoesNothing)
{
    open(kDemo);
    const Shown before = shown();
    // An empty optional is the answer of a user who cancels the dialog.
    script.openAnswers.push_back(std::nullopt);
    button("openButton")->click();
    generate(std::nullopt);
    EXPECT_TRUE(shown() == before);
    EXPECT_TRUE(script.messages.empty());
    // Counts dialogs the test did not script, so a surplus question fails here even though it left
    // no message.
    EXPECT_EQ(script.unexpectedDialogs, 0);
    // The demo is read from the samples folder, so this folder stays empty unless a cancelled save
    // wrote something.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(WindowFixture, ReportTakesTheEditedFormAndReplacesAnEarlierFile)
{
    open(kDemo);
    const QString path = dir.filePath("report.pdf");
    // Both rounds write to the same path. The second one therefore has to replace the first
    // report, which the check after the loop confirms by looking for the earlier title.
    for (const QString& title : {QStringLiteral("First Acceptance"), QStringLiteral("Riverside Acceptance")}) {
        SCOPED_TRACE(title.toStdString());
        script.messages.clear();
        // Key clicks insert at the cursor, so without this the new title would be added to the old
        // one.
        entry("titleEntry")->clear();
        QTest::keyClicks(entry("titleEntry"), title);
        entry("locationEndEntry")->setText("Cabinet 14 Hillside");
        entry("recordTimeEntry")->setText("2024/03/01 9:05"); // one-digit hour is accepted
        generate(path);

        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].title, "OTDR Report");
        EXPECT_EQ(script.messages[0].message, "The report has been successfully generated:\n" + path);
        EXPECT_FALSE(script.messages[0].warning);
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(title)) << text.toStdString();
        EXPECT_TRUE(text.contains("Cabinet 14 Hillside"));
        // The form takes the date with slashes and the page prints it with dashes: 2024/03/01
        // becomes 2024-03-01.
        EXPECT_TRUE(text.contains("2024-03-01")) << text.toStdString();
        EXPECT_TRUE(text.contains("2.43 dB")) << "the demo's total loss, as tracelume-cli report shows it";
    }
    EXPECT_FALSE(pdfText(path).contains("First Acceptance"));
}

// The window's "Generate report" and the batch print the same page for one trace: the
// trace's fibre id, its footer, and the same plot over the range chosen.
TEST_F(WindowFixture, ReportOfTheWindowIsTheBatchsPageOfTheSameTrace)
{
    // Both tools are needed, one for the text and one for the plot. Without them the comparison
    // cannot be made, so the test is skipped and not failed.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfimages").isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    // pdfimages numbers its output after the given prefix, so the first image of "x.pdf" lands in
    // "x.pdf-img-000.png". If the tool fails, the result is a null image.
    const auto images = [](const QString& pdf) {
        QProcess::execute("pdfimages", {QStringLiteral("-png"), pdf, pdf + "-img"});
        return QImage(pdf + "-img-000.png");
    };
    open(kDemo);
    EXPECT_FALSE(entry("fiberNoEntry")->text().isEmpty()) << "the form shows the trace's fibre id";
    auto* ranges = window.findChild<QActionGroup*>("plotRangeChoice");
    ASSERT_NE(ranges, nullptr);
    // Each action carries the name of its range as data. That one name chooses the range in the
    // window, names both outputs and is turned into the batch's range, so the two sides cannot
    // drift apart.
    for (QAction* choice : ranges->actions()) {
        const std::string name = choice->data().toString().toStdString();
        SCOPED_TRACE(name);
        choice->trigger();
        const QString path = dir.filePath(QString::fromStdString(name) + ".pdf");
        generate(path);

        batch::Options o;
        // The batch has no form to read, so it is handed what the window's form holds: the default
        // title here, and the tester and contact from their entries.
        o.shared.title = "OTDR Report";
        o.shared.tester = entry("testerEntry")->text();
        o.shared.contact = entry("contactEntry")->text();
        o.outputFolder = dir.filePath(QString::fromStdString("batch-" + name)).toStdString();
        QDir().mkpath(QString::fromStdString(o.outputFolder));
        o.plotRange = plot::plotRangeFromName(name).value();
        // The run requires a flag to watch for cancelling; it stays false here, so the whole batch
        // is done.
        std::atomic<bool> cancel{false};
        const batch::Result r = batch::run({kDemo.toStdString()}, o, {}, cancel);
        // Fatal, because the outcome's path is read from the first element right after it.
        ASSERT_EQ(r.written(), 1u);
        const QString batchPath = QString::fromStdString(r.outcomes.at(0).output);

        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(entry("fiberNoEntry")->text())) << text.toStdString();
        EXPECT_TRUE(text.contains("demo.sor")) << "the footer names the trace";
        EXPECT_EQ(text, pdfText(batchPath));
        const QImage shown = images(path);
        // Two null images would compare equal, so a failed extraction has to be ruled out before
        // the comparison means anything.
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown, images(batchPath));
    }
}

TEST_F(WindowFixture, RecordTimeThatDoesNotParseWritesNothingAndSaysTheForm)
{
    open(kDemo);
    const QString path = dir.filePath("report.pdf");
    // One case for each way to miss the form: a one-digit month, no text at all, a 29 February in
    // 2023, which was no leap year, and seconds after the minutes. A one-digit hour is not among
    // them, since another test shows it accepted.
    for (const QString& text : {QStringLiteral("2024/3/01 10:00"), QStringLiteral(""),
                                QStringLiteral("2023/02/29 10:00"), QStringLiteral("2024/03/01 10:00:00")}) {
        SCOPED_TRACE(text.toStdString());
        script.messages.clear();
        entry("recordTimeEntry")->setText(text);
        generate(path);
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].title, "Invalid record time");
        EXPECT_TRUE(script.messages[0].message.contains("YYYY/MM/DD HH:MM"));
        // The refusal has to come before the file is created, so not even an empty report may
        // exist.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// The report settings put the company beside every page's title; a logo that cannot be
// used is said before anything is written.
TEST_F(WindowFixture, ReportSettingsPutTheCompanyOnThePage)
{
    open(kDemo);
    EXPECT_EQ(entry("cableIdEntry")->text(), "CBL-0417") << "the file's cable id";
    const QString logo = dir.filePath("logo.png");
    QImage image(120, 40, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(logo));
    // Queued before the call below, which asks for the settings through the scripted dialogs and
    // stores the answer.
    script.reportSettingsAnswers.push_back(app::ReportSettings{"Glasfaser Nord GmbH", "Hafenstraße 7, Kiel", logo});
    ASSERT_TRUE(app::changeReportSettings(window.parts(), script.dialogs()));
    EXPECT_EQ(app::storedReportSettings().company, "Glasfaser Nord GmbH");

    const QString path = dir.filePath("report.pdf");
    generate(path);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("Glasfaser Nord GmbH")) << text.toStdString();
    EXPECT_TRUE(text.contains("Hafenstraße 7, Kiel")) << text.toStdString();
    EXPECT_TRUE(text.contains("CBL-0417")) << text.toStdString();

    // Named like a PNG but holding plain text, so the suffix alone cannot make it pass as a logo.
    const QString text2 = dir.filePath("not-an-image.png");
    QFile bad(text2);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("text\n");
    // Closed at once so that the text is on disk when the report reads the logo; otherwise it
    // could still sit in the buffer.
    bad.close();
    app::storeReportSettings({"Glasfaser Nord GmbH", "", text2});
    // The first report left its success message, which would spoil the count below.
    script.messages.clear();
    const QString second = dir.filePath("second.pdf");
    generate(second);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Failed generating report");
    EXPECT_TRUE(script.messages[0].message.contains("not a PNG or JPEG")) << script.messages[0].message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(WindowFixture, ReportWriterErrorIsShownInsteadOfSuccess)
{
    open(kDemo);
    // The parent folder does not exist, so the writer cannot create the file. The wording of its
    // error is not fixed here, only that there is one and that it is shown under the failure
    // title.
    generate(dir.filePath("no-such-folder/report.pdf"));
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Failed generating report");
    EXPECT_FALSE(script.messages[0].message.isEmpty());
    EXPECT_NE(script.messages[0].message, "The report has been successfully generated");
}

TEST_F(WindowFixture, ReportOverTheOpenedTraceIsRefused)
{
    // Works on a copy, so a refusal that fails to happen would overwrite this file and not the
    // sample.
    const QString trace = dir.filePath("t.sor");
    ASSERT_TRUE(QFile::copy(kDemo, trace));
    open(trace);
    script.messages.clear();
    // The extra "./" spells the same file differently, so comparing the two paths as plain text
    // would not catch it.
    generate(dir.filePath("./t.sor"));
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Failed generating report");
    EXPECT_TRUE(script.messages[0].message.contains("is the input trace")) << script.messages[0].message.toStdString();
    // The message alone does not prove the trace was left alone, so its bytes are compared with
    // the sample it was copied from.
    QFile copy(trace);
    QFile original(kDemo);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
}

TEST_F(WindowFixture, BatchWritesAReportPerTraceAndSaysWhichFailed)
{
    QDir(dir.path()).mkpath("traces");
    ASSERT_TRUE(QFile::copy(kDemo, dir.filePath("traces/a.sor")));
    // The upper-case suffix checks that the folder search takes traces in either letter case.
    ASSERT_TRUE(QFile::copy(kDemo, dir.filePath("traces/b.SOR")));
    writeFile("traces/broken.sor", "not a trace");
    writeFile("traces/notes.txt", "not looked at");
    app::BatchRequest request;
    request.traces = {dir.filePath("traces")};
    request.outputFolder = dir.filePath("out");
    script.batchAnswers.push_back(request);
    button("batchButton")->click();
    // The batch goes on after the click returns. Waiting this way keeps the event loop running, so
    // its result can arrive, and gives up after a minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !script.messages.empty(); }, 60000));

    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Batch report");
    const QString message = script.messages[0].message;
    EXPECT_TRUE(message.contains("2 report(s) written")) << message.toStdString();
    EXPECT_TRUE(message.contains("1 trace(s) failed")) << message.toStdString();
    EXPECT_TRUE(message.contains("broken.sor")) << message.toStdString();
    // An exact list: the broken trace leaves no file behind and the text file gets no report.
    // Since the message counts one failure only, the text file was not even tried.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), (QStringList{"a.pdf", "b.pdf"}));
    EXPECT_TRUE(pdfText(dir.filePath("out/a.pdf")).contains("Event List"));
}

TEST_F(WindowFixture, CancelledBatchLeavesNoPartialFile)
{
    QDir(dir.path()).mkpath("traces");
    // Forty traces, named t00.sor to t39.sor, give the run enough work to be still going when it
    // is cancelled a moment later.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QFile::copy(kDemo, dir.filePath(QStringLiteral("traces/t%1.sor").arg(i, 2, 10, QChar('0')))));
    // The two kinds of output leave different traces when stopped: a folder may keep the reports
    // already finished, while a combined file must not appear at all.
    for (const bool combined : {false, true}) {
        SCOPED_TRACE(combined ? "combined" : "folder");
        script.messages.clear();
        app::BatchRequest request;
        request.traces = {dir.filePath("traces")};
        if (combined)
            request.combinedFile = dir.filePath("all.pdf");
        else
            request.outputFolder = dir.filePath("out");
        script.batchAnswers.push_back(request);
        // Called directly and not through the button, because the test needs the returned run in
        // order to cancel it.
        app::BatchRun* run = app::batchReport(window.parts(), script.dialogs());
        ASSERT_NE(run, nullptr);
        // Lets the batch get under way while events are still handled, so the cancel meets a run
        // in progress.
        QTest::qWait(50);
        run->cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !script.messages.empty(); }, 60000));
        EXPECT_TRUE(script.messages[0].message.contains("Cancelled")) << script.messages[0].message.toStdString();
        // Whatever was written is whole; nothing half-written or temporary is left.
        for (const QString& name : QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden)) {
            // Hidden files are listed too, so a temporary file with a leading dot would be caught
            // here. An empty list is fine: the run may be cancelled before its first report is
            // finished.
            EXPECT_TRUE(name.endsWith(".pdf") && !name.startsWith('.')) << name.toStdString();
            QFile pdf(dir.filePath("out/" + name));
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            // A PDF begins with "%PDF-" and ends with "%%EOF", so a file cut off midway fails the
            // second half. Trimming drops a line end after the closing mark.
            EXPECT_TRUE(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF")) << name.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("all.pdf")));
    }
}

TEST_F(WindowFixture, TraceFieldsComeFromEachFileAndJobFieldsCarryOverWithEditsMarked)
{
    open(kDemo);
    auto* marks = window.parts().marks;
    EXPECT_EQ(entry("fiberNoEntry")->text(), "F07") << "the file's fibre id";
    EXPECT_EQ(entry("remarksEntry")->text(), "Acceptance test") << "the file's comment";
    // The "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as it was set,
    // whatever the modified state, which is why that state is checked on its own.
    EXPECT_EQ(window.windowTitle(), "demo.sor[*] — Tracelume");
    EXPECT_FALSE(window.isWindowModified());

    // Typed for this trace and for the job, as a user types.
    entry("fiberNoEntry")->selectAll();
    // The selected text is replaced by the first key. The remarks below are not selected, so there
    // the keys add to the end of the file's comment.
    QTest::keyClicks(entry("fiberNoEntry"), "F-099");
    QTest::keyClicks(entry("remarksEntry"), ", dirty connector");
    QTest::keyClicks(entry("projectEntry"), "Riverside ring");
    for (const char* name : {"fiberNoEntry", "remarksEntry", "projectEntry"}) {
        EXPECT_TRUE(marks->isEdited(entry(name))) << name;
        EXPECT_TRUE(entry(name)->property("edited").toBool()) << name;
    }
    // The tooltip keeps the file's own value in reach after it has been typed over.
    EXPECT_TRUE(entry("fiberNoEntry")->toolTip().contains("\"F07\"")) << entry("fiberNoEntry")->toolTip().toStdString();
    EXPECT_FALSE(marks->isEdited(entry("customerEntry")));
    EXPECT_FALSE(marks->isEdited(entry("locationStartEntry")));
    EXPECT_TRUE(window.isWindowModified()) << "typed for this trace, in no report yet";

    // Typing the file's value again is no change.
    entry("remarksEntry")->setText("Acceptance test");
    EXPECT_FALSE(marks->isEdited(entry("remarksEntry")));

    // The next trace brings its own fibre id and comment; the job's texts stay; no mark stays.
    open(writeFile("second.sor", sortest::standardTrace()));
    EXPECT_EQ(entry("fiberNoEntry")->text(), "FIBER1");
    EXPECT_EQ(entry("remarksEntry")->text(), "Comment");
    EXPECT_EQ(entry("projectEntry")->text(), "Riverside ring");
    EXPECT_EQ(entry("titleEntry")->text(), "OTDR Report");
    // The project keeps its typed text but loses its mark: a text carried over counts as the
    // starting point for the next trace.
    for (const char* name : {"fiberNoEntry", "remarksEntry", "projectEntry"})
        EXPECT_FALSE(marks->isEdited(entry(name))) << name;
    EXPECT_EQ(window.windowTitle(), "second.sor[*] — Tracelume");
    EXPECT_FALSE(window.isWindowModified());

    // And the report prints what the form shows.
    entry("fiberNoEntry")->setText("F-100");
    // Text set by the program code of the test counts as an edit as well, so the mark follows the
    // content and not the key events.
    EXPECT_TRUE(window.isWindowModified());
    generate(dir.filePath("second.pdf"));
    // The proposed name is the trace's name with the suffix changed, second.sor to second.pdf.
    EXPECT_EQ(script.proposedReportNames.back(), "second.pdf");
    EXPECT_FALSE(window.isWindowModified()) << "the report holds the typed texts";
    const QString text = pdfText(dir.filePath("second.pdf"));
    EXPECT_TRUE(text.contains("F-100")) << text.toStdString();
    EXPECT_TRUE(text.contains("Comment")) << text.toStdString();
}

TEST_F(WindowFixture, QuittingWithTypedTraceTextsAsksFirst)
{
    open(kDemo);
    window.close();
    EXPECT_TRUE(script.confirmQuestions.empty()) << "nothing typed: no question";
    // The unasked close has hidden the window, so it is shown again before the next attempt.
    window.show();
    entry("locationEndEntry")->setText("Cabinet 14");
    // False is the answer of a user who cancels. It has to wait in the queue, because the question
    // comes up inside close().
    script.confirmAnswers.push_back(false);
    window.close();
    ASSERT_EQ(script.confirmQuestions.size(), 1u);
    EXPECT_TRUE(script.confirmQuestions[0].contains("demo.sor")) << script.confirmQuestions[0].toStdString();
    EXPECT_TRUE(window.isVisible()) << "Cancel keeps the window";
    script.confirmAnswers.push_back(true);
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowFixture, JobTextsAreRememberedForTheNextStart)
{
    entry("customerEntry")->setText("Acme Telecom");
    entry("titleEntry")->setText("Acceptance");
    // Built while the first window is still open, so the texts must have been stored when they
    // were set and not only when a window closes.
    app::MainWindow next(script.dialogs());
    EXPECT_EQ(next.findChild<QLineEdit*>("customerEntry")->text(), "Acme Telecom");
    EXPECT_EQ(next.findChild<QLineEdit*>("titleEntry")->text(), "Acceptance");
    EXPECT_EQ(next.findChild<QLineEdit*>("fiberNoEntry")->text(), "") << "a trace's own texts are not remembered";
}

TEST_F(WindowFixture, MeasurementFieldsTakeNumbersAndSayWhyNot)
{
    open(kDemo);
    auto* problem = window.findChild<QLabel*>("wavelengthProblem");
    ASSERT_NE(problem, nullptr);
    // isHidden() tells the label's own state. isVisible() would also be false whenever the tab
    // around it is not the one shown.
    EXPECT_TRUE(problem->isHidden());
    entry("wavelengthEntry")->clear();
    QTest::keyClicks(entry("wavelengthEntry"), "abc");
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains("number")) << problem->text().toStdString();
    // Beside the field: on the same row.
    EXPECT_EQ(problem->parentWidget(), entry("wavelengthEntry")->parentWidget());

    const QString path = dir.filePath("demo.pdf");
    generate(path);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Invalid value");
    EXPECT_TRUE(script.messages[0].warning);
    // The message names the field and repeats what was typed, so the user can find it among the
    // entries.
    EXPECT_TRUE(script.messages[0].message.contains("Wavelength (nm) \"abc\""))
        << script.messages[0].message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));

    entry("wavelengthEntry")->setText("1625");
    EXPECT_TRUE(problem->isHidden());
    // Added after the file's value, giving "100 ns": a number followed by its unit is refused too.
    QTest::keyClicks(entry("pulseWidthEntry"), " ns");
    EXPECT_FALSE(window.findChild<QLabel*>("pulseWidthProblem")->isHidden());
}

TEST_F(WindowFixture, AnotherIorRescalesPlotEventsLengthAndReport)
{
    open(kDemo); // stored IOR 1.4682, fibre end 10209.99 m, connector at 6800 m
    const double storedEnd = 10209.99;
    // Taken from the row and not written as 6800, since the position is only near that figure and
    // the checks below allow far less than a metre.
    const double connector = window.eventRows()[2].PositionM;
    const auto* view = window.findChild<app::TraceView*>("plotImage");
    const double lastSample = view->plot()->model().trace.back().first;
    const QImage before = plot();

    entry("iorEntry")->setText("1.5");
    // setText() does not send this signal, which a user's Enter or leaving the field would, so it
    // is sent by hand to start the rescaling.
    emit entry("iorEntry")->editingFinished();
    // A distance is travel time times the speed of light divided by the IOR, so it scales by old
    // over new. Here that is 0.9788: the fibre end moves from 10209.99 m to 9993.54 m and the
    // connector from about 6800 m to about 6656 m.
    const double factor = 1.4682 / 1.5;
    EXPECT_EQ(entry("fiberLengthEntry")->text(), QString::asprintf("%.2f", storedEnd * factor));
    EXPECT_FALSE(window.parts().marks->isEdited(entry("fiberLengthEntry"))) << "the program changed it, not the user";
    EXPECT_NEAR(window.eventRows()[2].PositionM, connector * factor, 1e-6);
    EXPECT_NEAR(view->plot()->model().trace.back().first, lastSample * factor, 1e-6);
    // The table lists kilometres while the rows hold metres, hence the division. The tolerance of
    // 0.0001 km is 10 cm.
    EXPECT_NEAR(view->events()->index(2, app::EventTableModel::Position).data().toDouble(), connector * factor / 1000,
                1e-4);
    EXPECT_NE(plot(), before) << "the report's image is drawn again";
    EXPECT_EQ(view->analysisPanel()->record(), window.session().shown()) << "the panel reads the one open trace";
    // The markers and the analysis follow: the connector's marker and Tracelume's event
    // are where the plot now draws it.
    const auto& markers = view->plot()->model().markers;
    // Guards the index below; the third marker belongs to the same event as the third row.
    ASSERT_GE(markers.size(), 3u);
    EXPECT_NEAR(markers[2].x, connector * factor, 1e-3);
    view->analysisPanel()->analyse();
    // The analysis finds events by itself, so its connector need not match the stored one exactly.
    // Within 5 m is enough to show that it worked on the rescaled trace: unscaled, it would be
    // about 144 m away.
    const auto& analysed = view->analysisPanel()->shownList().rows;
    EXPECT_TRUE(std::any_of(analysed.begin(), analysed.end(), [&](const app::EditableEvent& r) {
        return std::abs(r.event.EventLocM / sor::kScaledPerMetre - connector * factor) < 5;
    }));
    view->analysisPanel()->showSource(app::EventSource::Instrument);

    const QString path = dir.filePath("scaled.pdf");
    generate(path);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QString::asprintf("%.2f", storedEnd * factor))) << text.toStdString();
    EXPECT_TRUE(text.contains("1.5")) << text.toStdString();

    // A value typed by hand in the length stays; back at the stored IOR the distances are the file's.
    entry("fiberLengthEntry")->setText("10300");
    entry("iorEntry")->setText("1.468200");
    emit entry("iorEntry")->editingFinished();
    // The typed length no longer comes from the program, so the return to the stored IOR must not
    // write over it.
    EXPECT_EQ(entry("fiberLengthEntry")->text(), "10300");
    EXPECT_NEAR(window.eventRows()[2].PositionM, connector, 1e-6);
    EXPECT_EQ(window.session().shown(), window.session().stored()) << "no rescaled copy is kept at the stored IOR";
}

TEST_F(WindowFixture, OpeningKeepsTheTabAndAnEmptyFileIsSaidToBeEmpty)
{
    open(kDemo);
    EXPECT_EQ(tabs()->currentIndex(), 1) << "from the File tab to the form";
    tabs()->setCurrentIndex(2);
    open(writeFile("second.sor", sortest::standardTrace()));
    EXPECT_EQ(tabs()->currentIndex(), 2) << "the Plot tab stays";

    // An empty file gets a message of its own, apart from the one for a file that is not a trace.
    const QString empty = writeFile("empty.sor", "");
    open(empty);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(script.messages[0].warning);
    EXPECT_EQ(script.messages[0].message, empty + " is empty");
}

TEST_F(WindowFixture, PageKeysStepThroughTheFoldersTracesKeepingTheJobTexts)
{
    QDir(dir.path()).mkpath("cable");
    // Copied out of order, and with a 10 beside a 2, so that sorting by letters would give 1, 10,
    // 2 and be told apart from the expected 1, 2, 10.
    for (const char* name : {"fibre10.sor", "fibre2.SOR", "fibre1.sor"})
        ASSERT_TRUE(QFile::copy(kDemo, dir.filePath(QStringLiteral("cable/") + name)));
    writeFile("cable/notes.txt", "not a trace");
    open(dir.filePath("cable/fibre1.sor"));
    QListWidget* list = window.folderList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "fibre1.sor");
    EXPECT_EQ(list->item(1)->text(), "fibre2.SOR") << "numbers in names count as numbers";
    EXPECT_EQ(list->item(2)->text(), "fibre10.sor");
    entry("projectEntry")->setText("Cable 7");
    entry("fiberNoEntry")->setText("typed for fibre1");

    // Sent to the window and not to a field, as the keys belong to the window as a whole.
    QTest::keyClick(&window, Qt::Key_PageDown);
    EXPECT_EQ(window.windowTitle(), "fibre2.SOR[*] — Tracelume");
    EXPECT_EQ(entry("projectEntry")->text(), "Cable 7");
    // All three files are copies of the demo, so its own fibre id comes back in place of the text
    // typed for the trace before.
    EXPECT_EQ(entry("fiberNoEntry")->text(), "F07");
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(&window, Qt::Key_PageDown);
    // The second key press has reached the last of the three traces. A further step returns false
    // and leaves that trace open, as the title shows.
    EXPECT_FALSE(window.openNeighbour(1)) << "past the last trace nothing opens";
    EXPECT_EQ(window.windowTitle(), "fibre10.sor[*] — Tracelume");
    QTest::keyClick(&window, Qt::Key_PageUp);
    EXPECT_EQ(window.windowTitle(), "fibre2.SOR[*] — Tracelume");
    EXPECT_TRUE(script.messages.empty());
}

TEST(BatchDialog, RemembersTheRequestInTheRunAndTheLimitsAcrossStarts)
{
    // This test has no fixture to clear the settings, so limits left by an earlier test are
    // removed here.
    QSettings().remove(app::kBatchLimitsGroup);
    app::BatchRequest request;
    request.traces = {"/data/cable 7", "/data/extra.sor"};
    request.recursive = true;
    request.combinedFile = "/data/cable 7.pdf";
    request.maxSpliceLoss = 0.3;
    // The reflectance limit is left unset on purpose, to follow an absent limit through the dialog
    // and into the settings.
    request.maxTotalLoss = 12.5;
    app::rememberBatch(request);

    app::BatchDialog dialog;
    // The request goes into the dialog's widgets and is read back from them, so a field the dialog
    // fails to show or return would be lost here.
    dialog.setRequest(app::rememberedBatch());
    const app::BatchRequest shown = dialog.request();
    EXPECT_EQ(shown.traces, request.traces);
    EXPECT_TRUE(shown.recursive);
    EXPECT_EQ(shown.combinedFile, request.combinedFile);
    EXPECT_TRUE(shown.outputFolder.isEmpty());
    EXPECT_EQ(shown.maxSpliceLoss, 0.3);
    EXPECT_FALSE(shown.maxReflectance);
    EXPECT_EQ(shown.maxTotalLoss, 12.5);

    // What the next start finds: the limits only.
    QSettings settings;
    settings.beginGroup(app::kBatchLimitsGroup);
    EXPECT_EQ(settings.value("maxSpliceLoss").toDouble(), 0.3);
    // A limit that is not set has no key at all, so it cannot be mistaken for a limit of zero.
    EXPECT_FALSE(settings.contains("maxReflectance"));
    EXPECT_EQ(settings.value("maxTotalLoss").toDouble(), 12.5);
}

TEST(TraceFileFilter, ListsSorFilesInAnyLetterCase)
{
    QTemporaryDir dir;
    // Opening for writing creates each empty file, and the temporary closes it again. The last
    // three names come close to the pattern but must not match, down to "sor" without a dot.
    for (const char* name : {"a.sor", "b.SOR", "c.Sor", "d.pdf", "e.sor.bak", "sor"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    // QDir matches name filters without regard to letter case unless told otherwise, so one
    // pattern covers all spellings.
    const QStringList listed =
        QDir(dir.path()).entryList({QLatin1String(app::kTraceFilePattern)}, QDir::Files, QDir::Name);
    EXPECT_EQ(listed, QStringList({"a.sor", "b.SOR", "c.Sor"}));
}

} // namespace

namespace {

// A trace whose splice at 2,169 m loses 0.32 dB: over the 0.3 dB of ISO/IEC 11801-1's splices.
std::string traceWithLossySplice()
{
    // Takes metres and thousandths of a decibel and fills one event. The travel time is the
    // distance times the IOR over the light's path in 0.1 ns: 1000 m gives 1468 / 0.02998, or
    // 48967. The 1.468 must agree with the IOR the trace carries, or the window would show the
    // events elsewhere.
    const auto event = [](std::uint16_t number, double metres, const char* type, std::int16_t lossMdb,
                          std::int32_t reflectanceMdb) {
        sortest::EventFields e;
        e.number = number;
        e.travelTime = static_cast<std::uint32_t>(std::lround(metres * 1.468 / 0.029979181901)); // 0.1 ns
        e.type = type;
        e.spliceLoss = lossMdb;         // 0.001 dB
        e.reflectance = reflectanceMdb; // 0.001 dB
        return e;
    };
    sortest::FxdFields fxd;
    // Has to equal the number of samples given to the DataPts block below.
    fxd.sampleCounts = {4};
    sortest::KeyEventFields ke;
    // The second event loses 0.10 dB and the third 0.32 dB, one on each side of the 0.30 dB limit,
    // so a single trace shows both a pass and a fail.
    ke.events = {event(1, 0, "1F9999LS", 0, -50000), event(2, 1000, "0F9999LS", 100, 0),
                 event(3, 2169, "0F9999LS", 320, 0), event(4, 4000, "1E9999LS", 0, -14000)};
    ke.totalLoss = 1500;
    return sortest::SorBuilder()
        .add("GenParams", sortest::genParamsBody({}))
        .add("SupParams", sortest::supParamsBody({}))
        .add("FxdParams", sortest::fxdParamsBody(fxd))
        .add("KeyEvents", sortest::keyEventsBody(ke))
        .add("DataPts", sortest::dataPtsBody({1000, 2000, 3000, 4000}))
        .build();
}

} // namespace

TEST_F(WindowFixture, AProfileJudgesTheTableTheSummaryLineAndTheReport)
{
    auto* choices = window.findChild<QActionGroup*>("profileChoice");
    ASSERT_NE(choices, nullptr);
    // Picks a profile as the menu does, by the name stored in the action. The empty name stands
    // for no profile; a name no action carries triggers nothing.
    const auto choose = [choices](const QString& name) {
        for (QAction* choice : choices->actions())
            if (choice->data().toString() == name)
                choice->trigger();
    };
    auto* view = window.findChild<app::TraceView*>("plotImage");
    const QAbstractItemModel* events = view->eventTable()->model();
    // Reads the column afresh at each call, as the text the user sees, so it can be used again
    // after every change.
    const auto results = [&] {
        QStringList column;
        for (int row = 0; row < events->rowCount(); ++row)
            column << events->index(row, app::EventTableModel::Result).data().toString();
        return column;
    };
    EXPECT_TRUE(choices->checkedAction()->data().toString().isEmpty()) << "none by default";
    open(writeFile("lossy.sor", traceWithLossySplice()));
    EXPECT_TRUE(view->eventTable()->isColumnHidden(app::EventTableModel::Result));
    EXPECT_FALSE(view->summary()->text().contains("Profile"));

    choose("iso-11801");
    // Stored as soon as it is chosen, without waiting for the window to close.
    EXPECT_EQ(QSettings().value(app::kProfileKey).toString(), "iso-11801");
    EXPECT_FALSE(view->eventTable()->isColumnHidden(app::EventTableModel::Result));
    // The launch and the end are not judged.
    EXPECT_EQ(results(), (QStringList{"", "pass", "fail", ""}));
    EXPECT_EQ(events->index(2, app::EventTableModel::Result).data(Qt::ToolTipRole).toString(),
              "splice loss at 2,169 m 0.32 dB > 0.30 dB");
    EXPECT_TRUE(view->summary()->text().startsWith(
        "Profile: ISO/IEC 11801-1 · FAIL: splice loss at 2,169 m 0.32 dB > 0.30 dB · "))
        << view->summary()->text().toStdString();

    // The verdict follows the events listed: the failing splice deleted, the trace passes.
    view->eventTable()->selectRow(2);
    // Acts on the row selected just above. The list of results keeps four entries afterwards: the
    // deleted event still has its row, but its verdict is blank and no longer counts.
    view->analysisPanel()->deleteSelected();
    EXPECT_EQ(results(), (QStringList{"", "pass", "", ""}));
    EXPECT_TRUE(view->summary()->text().startsWith("Profile: ISO/IEC 11801-1 · PASS · "));
    // Opening the file again brings the deleted splice back, so the report has a failure to print.
    // The profile stays chosen across the opening.
    open(writeFile("lossy.sor", traceWithLossySplice()));

    // Only the check of the PDF depends on the tool, so that part alone is left out where it is
    // absent and the rest of the test still runs.
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        const QString path = dir.filePath("judged.pdf");
        generate(path);
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains("Profile: ISO/IEC 11801-1")) << text.toStdString();
        EXPECT_TRUE(text.contains("FAIL: splice loss at 2,169 m 0.32 dB > 0.30 dB")) << text.toStdString();
    }

    // Going back to no profile must also undo what the profile added: the column and the start of
    // the summary line.
    choose("");
    EXPECT_TRUE(view->eventTable()->isColumnHidden(app::EventTableModel::Result));
    EXPECT_FALSE(view->summary()->text().contains("Profile"));
}
