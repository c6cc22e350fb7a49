// The window's analysis and trace saving, driven with scripted dialogs: the switch
// between the instrument's events and Tracelume's, the table's edits and the plot's
// markers that follow them, the A–B readout, and "Save trace as…" read back.
#include "app/analysisPanel.h"
#include "app/eventTable.h"
#include "app/mainWindow.h"
#include "app/settings.h"
#include "app/traceSave.h"
#include "app/traceView.h"
#include "scriptedDialogs.h"
#include "sor/writer.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The macro has to be a string literal, since it is joined to the file name at compile time. The
// tests rely on this trace's contents: four stored events, near 0, 3500, 6800 and 10210 m.
const QString kDemo = QStringLiteral(TRACELUME_SAMPLES_DIR "/demo.sor");

// A file that cannot be opened gives the same empty array as an empty file, so the checksum test
// checks for that before it touches the last byte.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On failure the text returned is a marker, not an empty string: a check that looks for a phrase
// then fails and prints what went wrong.
QString pdfText(const QString& path)
{
    QProcess tool;
    // `-layout` keeps the table's columns side by side, and the last `-` sends the text to
    // standard output, where it is read below.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The wait also returns false when the tool could not be started at all, so a machine without
    // pdftotext ends up here too.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Drives a real main window whose dialogs are answered from queues in `script`: a test queues the
// answers, triggers an action, then looks at the widgets, the questions recorded and the files
// written. Googletest builds a new fixture for each test, so window, queues and folder are not
// shared; the stored settings are, hence the clearing at both ends.
class AnalysisWindow : public ::testing::Test {
protected:
    // The body runs once the window is built, so the thresholds are cleared before a test opens
    // its first trace, though not before the window exists. The check is an EXPECT because
    // googletest's fatal assertions cannot be used in a constructor.
    AnalysisWindow() : window(script.dialogs())
    {
        forgetThresholds();
        window.resize(1100, 800);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Thresholds remembered by one test must not change another's analysis.
    ~AnalysisWindow() override { forgetThresholds(); }
    // Removes just the three threshold keys and leaves other settings alone. A threshold added to
    // the panel and remembered needs its key here, or it would carry over into the next test.
    static void forgetThresholds()
    {
        QSettings settings;
        for (const char* key : {app::kSpliceThresholdKey, app::kReflectanceThresholdKey, app::kEndThresholdKey})
            settings.remove(QLatin1String(key));
    }

    // Found by object name at each call. panel(), table() and plot() go through it, so renaming
    // the object in the window breaks them all.
    app::TraceView* view() const { return window.findChild<app::TraceView*>("plotImage"); }
    app::AnalysisPanel* panel() const { return view()->analysisPanel(); }
    app::EventTableModel* table() const { return view()->events(); }
    app::TracePlot* plot() const { return view()->plot(); }
    QLineEdit* entry(const char* name) const { return window.findChild<QLineEdit*>(name); }

    bool open(const QString& path) { return window.openFile(path); }
    // Index 0 is the instrument's events, 1 is Tracelume's analysis. Setting the index from code
    // does not emit `activated`, which Qt keeps for a choice made by the user, so it is emitted
    // here by hand.
    void choose(int index)
    {
        panel()->sourceChoice()->setCurrentIndex(index);
        emit panel()->sourceChoice()->activated(index);
    }
    // The numbers in the order the plot holds its markers. The tests compare them with
    // rowNumbers(), so order counts as well as content.
    std::vector<std::int64_t> markerNumbers() const
    {
        std::vector<std::int64_t> numbers;
        for (const auto& m : plot()->model().markers)
            numbers.push_back(m.number);
        return numbers;
    }
    std::vector<std::int64_t> rowNumbers() const
    {
        std::vector<std::int64_t> numbers;
        // A deleted event keeps its row but has a negative number, and is skipped: with four
        // events and one deleted this gives 1, 2, 3, the same as the plot's markers.
        for (int r = 0; r < table()->rowCount(); ++r)
            if (table()->numberAt(r) >= 0)
                numbers.push_back(table()->numberAt(r));
        return numbers;
    }
    // Finds an event by distance, because its row and number can change with each edit. Stored
    // locations are scaled and are divided back to metres first; the first row less than 5 m away
    // wins. The result, an index into the panel's list, is also used as the table's row, so both
    // must keep the same order. -1 means no such event.
    int rowAt(double metres) const
    {
        const auto& list = panel()->shownList().rows;
        for (std::size_t r = 0; r < list.size(); ++r)
            if (std::abs(list[r].event.EventLocM / sor::kScaledPerMetre - metres) < 5)
                return static_cast<int>(r);
        return -1;
    }
    // The file name is fixed, so a second call in one test overwrites the first file. The QFile
    // closes when it goes out of scope, which puts the bytes on disk before the caller opens the
    // path.
    QString writeTrace(const std::string& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("no-events.sor"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Saves through the window's action and returns what the saved file reads as.
    sor::OtdrRawData saveAs(const QString& name)
    {
        const QString path = dir.filePath(name);
        // The answer must be queued before the action runs, as the dialog asks for it during
        // trigger(). The file is read right after, so the save has to be complete when trigger()
        // returns.
        script.saveTraceAnswers.push_back(path);
        window.findChild<QAction*>("saveTraceAction")->trigger();
        sor::SorResult read = sor::ReadSorFile(path.toStdString());
        EXPECT_FALSE(read.error) << read.error.value_or("");
        // Comparing with an engaged optional also fails when the reader gives no verdict on the
        // checksum, not only when it reports a mismatch.
        EXPECT_EQ(read.record.ChecksumOk, std::optional<bool>(true));
        return std::move(read.record);
    }

    // The order of these members matters: the window is built from `script.dialogs()`, so `script`
    // must come before it, and as destruction runs backwards the window goes first, while its
    // dialogs and folder still exist.
    QTemporaryDir dir;
    apptest::ScriptedDialogs script;
    app::MainWindow window;
};

TEST_F(AnalysisWindow, TheChoiceSwitchesTheTableAndTheMarkersBetweenInstrumentAndAnalysis)
{
    ASSERT_TRUE(open(kDemo));
    EXPECT_EQ(panel()->source(), app::EventSource::Instrument);
    EXPECT_EQ(rowNumbers(), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(markerNumbers(), rowNumbers());
    plot()->setMarker(app::TracePlot::A, 2000);
    // A copy of the visible range, to compare after the switch. The local name hides the fixture's
    // view() for the rest of this test.
    const auto view = plot()->viewport();

    // Tracelume's analysis finds the same four events (launch, splice, connector, end).
    choose(1);
    EXPECT_EQ(panel()->source(), app::EventSource::Tracelume);
    ASSERT_EQ(table()->rowCount(), 4);
    for (double metres : {0.0, 3500.0, 6800.0, 10210.0})
        EXPECT_GE(rowAt(metres), 0) << metres << " m";
    EXPECT_EQ(markerNumbers(), rowNumbers());
    EXPECT_TRUE(panel()->status()->text().startsWith(QStringLiteral("Tracelume's analysis")))
        << panel()->status()->text().toStdString();
    EXPECT_TRUE(plot()->marker(app::TracePlot::A)) << "switching keeps marker A";
    EXPECT_EQ(plot()->viewport().x.min, view.x.min);

    // A harsher splice threshold drops the 0.07 dB splice; it is remembered.
    panel()->spliceBox()->setValue(0.2);
    window.findChild<QAction*>("analyseAction")->trigger();
    EXPECT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(rowAt(3500), -1);
    // Read through a new QSettings object, so the value comes from the application's settings and
    // not from the box.
    EXPECT_EQ(QSettings().value(QLatin1String(app::kSpliceThresholdKey)).toDouble(), 0.2);
    ASSERT_TRUE(open(kDemo));
    EXPECT_DOUBLE_EQ(panel()->spliceBox()->value(), 0.2) << "the next trace takes the threshold the user typed";

    // The instrument's list is untouched by the analysis: all four events are back, although the
    // analysis last showed three.
    choose(0);
    EXPECT_EQ(rowNumbers(), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

// Each trace starts from its own thresholds: analysing one at its own leaves nothing
// for the next. A value the user types is the user's, and stays for later traces only
// while it differs from the open trace's own; the panel says whose each one is.
TEST_F(AnalysisWindow, EachTraceStartsFromItsOwnThresholdsAndTheUsersAreSaid)
{
    const QString exfo = QStringLiteral(TRACELUME_REAL_TRACES_DIR "/exfo-maxtester730c.sor");
    const QString wavetek = QStringLiteral(TRACELUME_REAL_TRACES_DIR "/wavetek-mts5100-resaved.sor");
    const analysis::Thresholds exfoOwn{0.02, -65.5, 5};
    // Taken from the file by the same function the analysis offers, while the other trace's values
    // are written out above, so one of the two expectations does not depend on that function.
    const analysis::Thresholds wavetekOwn = analysis::storedThresholds(sor::ReadSorFile(wavetek.toStdString()).record);
    // If both traces had the same splice threshold, a value carried over from one to the other
    // would go unnoticed.
    ASSERT_NE(wavetekOwn.spliceLoss, exfoOwn.spliceLoss);
    const auto boxes = [this] { return panel()->thresholds(); };
    // Checks the three boxes and the label that says whose values they are. The tolerances are
    // half a step of 0.001 for the splice loss and of 0.1 for the other two, to allow for rounding
    // in the boxes.
    const auto expectBoxes = [&](const analysis::Thresholds& t, const char* origin) {
        EXPECT_NEAR(boxes().spliceLoss, t.spliceLoss, 5e-4);
        EXPECT_NEAR(boxes().reflectance, t.reflectance, 0.05);
        EXPECT_NEAR(boxes().endOfFiber, t.endOfFiber, 0.05);
        EXPECT_EQ(panel()->thresholdOrigin()->text(), QString::fromUtf8(origin));
    };

    ASSERT_TRUE(open(exfo));
    expectBoxes(exfoOwn, "the trace's");
    window.findChild<QAction*>("analyseAction")->trigger();
    ASSERT_TRUE(open(wavetek));
    expectBoxes(wavetekOwn, "the trace's");

    // Typed: the user's, for this trace and the next; the others stay each trace's.
    panel()->spliceBox()->setValue(0.3);
    EXPECT_EQ(panel()->thresholdOrigin()->text(), QStringLiteral("yours: splice"));
    EXPECT_TRUE(panel()->spliceBox()->font().bold());
    EXPECT_FALSE(panel()->endBox()->font().bold());
    ASSERT_TRUE(open(exfo));
    // A mix of sources: 0.3 is the typed splice loss, while -65.5 and 5 are this trace's own
    // reflectance and end thresholds.
    expectBoxes({0.3, exfoOwn.reflectance, exfoOwn.endOfFiber}, "yours: splice");
    panel()->analyse();
    EXPECT_TRUE(panel()->status()->text().contains(QStringLiteral("splice 0.300 dB")))
        << panel()->status()->text().toStdString();

    // Typed back to the trace's own: no longer the user's, and the next trace has its own.
    panel()->spliceBox()->setValue(exfoOwn.spliceLoss);
    EXPECT_EQ(panel()->thresholdOrigin()->text(), QStringLiteral("the trace's"));
    ASSERT_TRUE(open(wavetek));
    expectBoxes(wavetekOwn, "the trace's");

    // Every box typed, then "Trace's" forgets them all.
    panel()->spliceBox()->setValue(0.4);
    panel()->reflectanceBox()->setValue(-50);
    panel()->endBox()->setValue(10);
    // With all three typed the label is just "yours"; with only some, it names them, as in "yours:
    // splice" above.
    EXPECT_EQ(panel()->thresholdOrigin()->text(), QStringLiteral("yours"));
    panel()->useTraceThresholds();
    expectBoxes(wavetekOwn, "the trace's");
    // Opening another trace shows that the typed values are really forgotten, and not merely
    // replaced in the boxes for the trace that was open.
    ASSERT_TRUE(open(exfo));
    expectBoxes(exfoOwn, "the trace's");
}

TEST_F(AnalysisWindow, ATraceWithoutStoredEventsIsAnalysedWhenItOpens)
{
    sor::SorResult demo = sor::ReadSorFile(kDemo.toStdString());
    sor::TraceEdits edits;
    // Engages the optional with an empty list, which asks the writer for a trace with no events.
    // The rest of the record stays the demo's, so the analysis should find the demo's four events
    // again.
    edits.Events.emplace();
    const sor::WriteResult bare = sor::writeSor(demo.record, edits);
    ASSERT_FALSE(bare.error);
    ASSERT_TRUE(open(writeTrace(bare.bytes)));

    EXPECT_EQ(panel()->source(), app::EventSource::Tracelume);
    EXPECT_TRUE(panel()->status()->text().startsWith(QStringLiteral("The trace stores no events")))
        << panel()->status()->text().toStdString();
    EXPECT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(markerNumbers(), rowNumbers());
    // The instrument's side can still be chosen, and is empty: the events found are not passed off
    // as stored ones.
    choose(0);
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_TRUE(markerNumbers().empty());
}

TEST_F(AnalysisWindow, EditsShowTheReplacedValuesAndTheMarkersFollow)
{
    ASSERT_TRUE(open(kDemo));
    QTableView* rows = view()->eventTable();

    // The row is looked up again before each step, since an earlier edit may have changed the
    // rows.
    rows->selectRow(rowAt(3500));
    panel()->deleteSelected();
    const int deleted = rowAt(3500);
    ASSERT_GE(deleted, 0) << "a deleted event stays in the table until saved";
    EXPECT_EQ(table()->editAt(deleted), app::RowEdit::Deleted);
    EXPECT_TRUE(table()->data(table()->index(deleted, 1), Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_EQ(rowNumbers(), (std::vector<std::int64_t>{1, 2, 3})) << "numbered as they will be saved";
    EXPECT_EQ(markerNumbers(), rowNumbers());

    rows->selectRow(rowAt(6800));
    panel()->setSelectedType(app::EventType::NonReflective);
    EXPECT_EQ(table()->data(table()->index(rowAt(6800), app::EventTableModel::Type)).toString(),
              QStringLiteral("Non-reflective (was Reflective)"));

    plot()->setMarker(app::TracePlot::A, 5000);
    panel()->addAtMarkerA();
    const int added = rowAt(5000);
    ASSERT_GE(added, 0);
    EXPECT_EQ(table()->editAt(added), app::RowEdit::Added);
    // Four events, less the deleted one, plus the added one: numbered 1 to 4 again without a gap.
    EXPECT_EQ(markerNumbers(), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(panel()->status()->text().contains(QStringLiteral("edited, not saved")));
}

// Event edits that no report or saved trace holds are not dropped without asking:
// not by opening another trace, not by quitting; a report or a save keeps them.
TEST_F(AnalysisWindow, EventEditsAreNotLostWithoutAsking)
{
    // The same trace under a second name: the event at 3500 m is there in both, and the file name
    // in a question tells which trace it is about.
    const QString other = dir.filePath(QStringLiteral("other.sor"));
    ASSERT_TRUE(QFile::copy(kDemo, other));
    ASSERT_TRUE(open(kDemo));
    ASSERT_TRUE(open(other));
    EXPECT_TRUE(script.confirmQuestions.empty()) << "nothing edited: no question";

    // Needs a trace whose event at 3500 m has not been deleted yet, so it is called again only
    // after a trace has been opened afresh.
    const auto editOne = [this] {
        view()->eventTable()->selectRow(rowAt(3500));
        panel()->deleteSelected();
        EXPECT_TRUE(window.isWindowModified());
    };
    editOne();
    // Answers the coming question with no: the open must then report failure and leave the current
    // trace and its edits in place.
    script.confirmAnswers.push_back(false);
    EXPECT_FALSE(open(kDemo));
    ASSERT_EQ(script.confirmQuestions.size(), 1u);
    EXPECT_TRUE(script.confirmQuestions[0].startsWith(QStringLiteral("The events edited for other.sor")))
        << script.confirmQuestions[0].toStdString();
    EXPECT_EQ(panel()->edits(), 1) << "declined: the edits stay";

    // A report holds them: no question.
    script.saveAnswers.push_back(dir.filePath(QStringLiteral("edited.pdf")));
    window.findChild<QPushButton*>("generateButton")->click();
    EXPECT_FALSE(window.isWindowModified());
    ASSERT_TRUE(open(kDemo));
    // The count is still one, so this open asked nothing. The edits went into the report and the
    // window no longer counts as modified.
    EXPECT_EQ(script.confirmQuestions.size(), 1u);

    editOne();
    script.confirmAnswers.push_back(false);
    // close() returns false when the window refuses to close, which is how a declined quit shows
    // here.
    EXPECT_FALSE(window.close());
    ASSERT_EQ(script.confirmQuestions.size(), 2u);
    EXPECT_TRUE(script.confirmQuestions[1].startsWith(QStringLiteral("The events edited for demo.sor")));

    // A save holds them too, and opens the saved trace without asking.
    saveAs(QStringLiteral("saved.sor"));
    EXPECT_EQ(script.confirmQuestions.size(), 2u);
    EXPECT_FALSE(window.isWindowModified());
}

TEST_F(AnalysisWindow, ASelectedEventShowsItsLeastSquaresLossAndTheFits)
{
    ASSERT_TRUE(open(kDemo));
    view()->eventTable()->selectRow(rowAt(6800));
    // The connector's 0.42 dB, from the fits either side.
    const QString text = panel()->measurement()->text();
    ASSERT_TRUE(text.startsWith(QStringLiteral("Event 3: LSA loss "))) << text.toStdString();
    // Split at spaces, "Event 3: LSA loss 0.42" has the number as its fifth word, index 4.
    // Changing the wording of the text before the number moves it.
    EXPECT_NEAR(text.section(QLatin1Char(' '), 4, 4).toDouble(), 0.42, 0.05) << text.toStdString();
    view()->eventTable()->selectRow(rowAt(0));
    EXPECT_TRUE(panel()->measurement()->text().isEmpty()) << "the launch has no loss";
}

TEST_F(AnalysisWindow, TheMarkerReadoutGivesTheLossFromTheNearerMarkerBothWays)
{
    ASSERT_TRUE(open(kDemo));
    // 1000 m to 3000 m of plain fibre at 0.19 dB/km: 0.38 dB.
    plot()->setMarker(app::TracePlot::A, 1000);
    plot()->setMarker(app::TracePlot::B, 3000);
    const QString forward = view()->markerReadout()->text();
    // Captures the direction and the signed loss apart, so that a wrong sign and a wrong direction
    // fail separately.
    const QRegularExpression loss(QStringLiteral("Loss (A→B|B→A) (-?[0-9.]+) dB"));
    const QRegularExpression lsa(QStringLiteral("LSA (-?[0-9.]+) dB, ([0-9.]+) dB/km"));
    auto match = loss.match(forward);
    ASSERT_TRUE(match.hasMatch()) << forward.toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("A→B"));
    // 2 km at 0.19 dB/km is 0.38 dB. Two single samples carry their noise into the result, hence a
    // wider tolerance than for the fit below.
    EXPECT_NEAR(match.captured(2).toDouble(), 0.38, 0.03) << "two-point, positive for a loss";
    auto fit = lsa.match(forward);
    ASSERT_TRUE(fit.hasMatch()) << forward.toStdString();
    EXPECT_NEAR(fit.captured(1).toDouble(), 0.38, 0.01) << "least squares, steadier than two points";
    EXPECT_NEAR(fit.captured(2).toDouble(), 0.19, 0.005);

    // Marker A now lies beyond B, at 5000 m against 1000 m. The loss is still counted from the
    // nearer marker, so the direction turns to B→A and the value stays positive.
    plot()->setMarker(app::TracePlot::A, 3000 + 2000);
    plot()->setMarker(app::TracePlot::B, 1000);
    match = loss.match(view()->markerReadout()->text());
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1), QStringLiteral("B→A"));
    // 4 km at 0.19 dB/km is 0.76 dB, and the splice at 3500 m adds 0.07: about 0.83 dB. Taken from
    // A to B it would be negative and fail.
    EXPECT_GT(match.captured(2).toDouble(), 0.7) << "4 km of fibre and the splice";
}

TEST_F(AnalysisWindow, SavedTraceReadsBackWithTheNewNamesAndEventsAndTheInputIsKept)
{
    const QString input = dir.filePath(QStringLiteral("demo.sor"));
    // A copy in the test's own folder, because the suggested name is expected beside the input and
    // the input's bytes are compared after the save.
    ASSERT_TRUE(QFile::copy(kDemo, input));
    const QByteArray original = fileBytes(input);
    ASSERT_TRUE(open(input));
    entry("locationStartEntry")->setText(QStringLiteral("Exchange Nord"));
    entry("locationEndEntry")->setText(QStringLiteral("Straße 12"));
    entry("projectEntry")->setText(QStringLiteral("Riverside FTTH"));
    view()->eventTable()->selectRow(rowAt(3500));
    panel()->deleteSelected();
    view()->eventTable()->selectRow(rowAt(6800));
    panel()->setSelectedType(app::EventType::NonReflective);

    const sor::OtdrRawData saved = saveAs(QStringLiteral("fixed.sor"));
    EXPECT_EQ(script.saveTraceSuggestions.back(), dir.filePath(QStringLiteral("demo-edited.sor")));
    EXPECT_EQ(saved.GeneralParams.LocationA, "Exchange Nord");
    EXPECT_EQ(saved.GeneralParams.CableID, "CBL-0417") << "untouched texts keep their bytes";
    EXPECT_EQ(saved.GeneralParams.Comment, "Acceptance test");
    // The size is asserted first, as `at(2)` below would throw if the event were missing. With the
    // splice deleted, the connector moves from number 3 to 2.
    ASSERT_EQ(saved.Events.size(), 3u);
    EXPECT_EQ(saved.Events.at(2).EventType, "0F9999LS");
    EXPECT_NEAR(saved.Events.at(2).EventLocM / sor::kScaledPerMetre, 6800, 2);
    EXPECT_EQ(fileBytes(input), original) << "the instrument's file is left alone";

    // The window now shows the saved trace: its names, its events as stored, the user's texts.
    EXPECT_EQ(entry("locationEndEntry")->text(), QStringLiteral("Straße 12"));
    EXPECT_EQ(entry("projectEntry")->text(), QStringLiteral("Riverside FTTH"));
    EXPECT_EQ(panel()->source(), app::EventSource::Instrument);
    EXPECT_EQ(rowNumbers(), (std::vector<std::int64_t>{1, 2, 3}));
    // The changes are now the trace's stored events, so nothing counts as edited and the type
    // below has lost its "(was Reflective)".
    EXPECT_FALSE(panel()->shownList().edited());
    EXPECT_EQ(table()->data(table()->index(rowAt(6800), app::EventTableModel::Type)).toString(),
              QStringLiteral("Non-reflective"));
}

TEST_F(AnalysisWindow, SavingTheAnalysisStoresItsEventsAndTheTraceItselfIsRefused)
{
    ASSERT_TRUE(open(kDemo));
    choose(1);
    // Copied before the save, since saving opens the new file and the panel then shows that file's
    // events.
    const auto analysed = panel()->shownList().kept();
    const sor::OtdrRawData saved = saveAs(QStringLiteral("analysed.sor"));
    ASSERT_EQ(saved.Events.size(), analysed.size());
    std::size_t i = 0;
    for (const auto& [number, event] : saved.Events) {
        EXPECT_EQ(event.EventType, analysed[i].EventType);
        // Locations are compared in their stored scaled unit, so the tolerance of 0.2 m is scaled
        // as well. The loss may differ by the rounding of a value stored to 0.001 dB.
        EXPECT_NEAR(event.EventLocM, analysed[i].EventLocM, 0.2 * sor::kScaledPerMetre);
        EXPECT_NEAR(event.SpliceLoss, analysed[i].SpliceLoss, 0.001);
        ++i;
    }

    // Over the open trace (now the saved one): refused, and the file is unchanged.
    const QString path = dir.filePath(QStringLiteral("analysed.sor"));
    const QByteArray before = fileBytes(path);
    // Drops what the first save reported, so that the single message counted below is the refusal.
    script.messages.clear();
    script.saveTraceAnswers.push_back(path);
    window.findChild<QAction*>("saveTraceAction")->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, QLatin1String(app::kSaveTraceErrorTitle));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(script.unexpectedDialogs, 0);
}

// A save writes a valid checksum: over a trace whose stored one did not match, that
// would hide the damage. The user is asked first, and the outcome says it again.
TEST_F(AnalysisWindow, ATraceWhoseChecksumDidNotMatchIsSavedOnlyWhenTheUserSaysSo)
{
    QByteArray bytes = fileBytes(kDemo);
    // Also guards the next line, where an empty array would give an index of -1.
    ASSERT_FALSE(bytes.isEmpty());
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x5a); // the stored checksum, damaged
    // The length is passed along because the trace is binary: built from the pointer alone, the
    // string would end at the first zero byte.
    const QString damaged = writeTrace(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(open(damaged));
    // A mismatch is reported in the record and does not stop the trace from being read or opened,
    // which is why the save has to ask.
    ASSERT_EQ(sor::ReadSorFile(damaged.toStdString()).record.ChecksumOk, std::optional<bool>(false));
    const QString question = QStringLiteral("The checksum did not match before this edit: the file may have been "
                                            "damaged.");

    // Declined: nothing is written, and nothing more is said.
    const QString declined = dir.filePath(QStringLiteral("declined.sor"));
    script.confirmAnswers.push_back(false);
    script.saveTraceAnswers.push_back(declined);
    window.findChild<QAction*>("saveTraceAction")->trigger();
    ASSERT_EQ(script.confirmQuestions.size(), 1u);
    EXPECT_TRUE(script.confirmQuestions[0].startsWith(question)) << script.confirmQuestions[0].toStdString();
    EXPECT_FALSE(QFile::exists(declined));
    EXPECT_TRUE(script.messages.empty());

    // Confirmed: saved, and the outcome names the mismatch.
    const sor::OtdrRawData saved = saveAs(QStringLiteral("kept.sor"));
    // One more question than after the declined save. No answer was queued for it, and the save
    // went ahead all the same.
    EXPECT_EQ(script.confirmQuestions.size(), 2u);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, QLatin1String(app::kSaveTraceTitle));
    EXPECT_TRUE(script.messages[0].message.contains(question)) << script.messages[0].message.toStdString();
    // The damage was in the checksum alone, so the saved trace must hold as many samples as the
    // sound demo.
    EXPECT_EQ(saved.DataPoints.size(), sor::ReadSorFile(kDemo.toStdString()).record.DataPoints.size());

    // The saved trace, now open, reads clean: saving it again asks nothing.
    saveAs(QStringLiteral("again.sor"));
    EXPECT_EQ(script.confirmQuestions.size(), 2u);
    EXPECT_EQ(script.unexpectedDialogs, 0);
}

TEST_F(AnalysisWindow, TheReportListsTheEventsShownAndSaysWhenTheyAreTracelumes)
{
    ASSERT_TRUE(open(kDemo));
    // Generates a report through the window's button and returns its text. The path is queued
    // before the click, and the PDF must be finished when click() returns, as it is read at once.
    const auto report = [this](const QString& name) {
        const QString path = dir.filePath(name);
        script.saveAnswers.push_back(path);
        window.findChild<QPushButton*>("generateButton")->click();
        return pdfText(path);
    };
    const QString note = QStringLiteral("Events found by Tracelume's analysis");
    const QString stored = report(QStringLiteral("stored.pdf"));
    EXPECT_FALSE(stored.contains(note));
    EXPECT_TRUE(stored.contains(QStringLiteral("Patch panel")) || stored.contains(QStringLiteral("6800")))
        << stored.toStdString();

    // A harsher splice threshold leaves the 0.07 dB splice out of the analysis and the report.
    panel()->spliceBox()->setValue(0.2);
    // Analysing also switches the list shown to Tracelume's events, so the next report lists those
    // without a call to choose(1).
    panel()->analyse();
    const QString analysed = report(QStringLiteral("analysed.pdf"));
    // The note may wrap over several lines in the PDF. simplified() turns each run of spaces and
    // line breaks into one space, so the sentence can be matched whole.
    EXPECT_TRUE(analysed.simplified().contains(
        QStringLiteral("Events found by Tracelume's analysis of the trace (thresholds: splice loss 0.20 dB")))
        << analysed.toStdString();
    EXPECT_FALSE(analysed.contains(QStringLiteral("3500.0"))) << analysed.toStdString();
    // Shows that the check above means something: the distance is printed in this form when the
    // splice is listed.
    EXPECT_TRUE(stored.contains(QStringLiteral("3500.0"))) << "the splice is listed from the instrument";
}

} // namespace
