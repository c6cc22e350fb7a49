// Further traces on the Plot tab ("Add trace…", the list beside the plot) and the same
// fibre from its other end ("Open other end…"), driven through the window's menu with
// scripted dialogs on traces built from a model of the fibre.
#include "app/cordsRow.h"
#include "app/mainWindow.h"
#include "app/overlayPanel.h"
#include "app/pairTable.h"
#include "app/traceView.h"
#include "pairModel.h"
#include "scriptedDialogs.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kDemo = QStringLiteral(TRACELUME_SAMPLES_DIR "/demo.sor");

class OverlayWindow : public ::testing::Test {
protected:
    OverlayWindow() : window((QSettings().clear(), script.dialogs()))
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    app::TraceView* view() const { return window.findChild<app::TraceView*>("plotImage"); }
    app::TracePlot* plot() const { return view()->plot(); }
    QListWidget* list() const { return view()->overlayPanel()->list(); }
    void trigger(const char* action, const QString& path)
    {
        script.openAnswers.push_back(path);
        window.findChild<QAction*>(action)->trigger();
    }
    void open(const QString& path) { ASSERT_TRUE(window.openFile(path)); }
    QString write(const QString& name, const std::string& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // One fibre with a splice between fibres of different backscatter, from either end.
    QString pairTrace(bool fromA, std::uint16_t wavelength = 1550)
    {
        pairmodel::Link link;
        link.joints = {{3000, 0.10, {}, -1.0}, {5500, 0.3, -45, 0}};
        link.base.seed = fromA ? 1 : 101;
        const auto fibre = fromA ? pairmodel::fromA(link) : pairmodel::fromB(link);
        return write(QStringLiteral("%1-%2.sor").arg(fromA ? "A" : "B").arg(wavelength),
                     pairmodel::traceFile(fibre, {wavelength, {}, {}, 0}));
    }

    QTemporaryDir dir;
    apptest::ScriptedDialogs script;
    app::MainWindow window;
};

} // namespace

TEST_F(OverlayWindow, AddedTracesAreListedHiddenMarkedAndRemoved)
{
    open(kDemo);
    EXPECT_FALSE(view()->overlayPanel()->isVisible()) << "one trace needs no list";
    trigger("addTraceAction", kDemo);
    trigger("addTraceAction", kDemo);
    ASSERT_EQ(plot()->model().overlays.size(), 2U);
    EXPECT_TRUE(view()->overlayPanel()->isVisible());
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("demo.sor, 1550 nm")) << "the trace opened, named in the legend";
    EXPECT_EQ(plot::legendRows(plot()->model()).size(), 3U);

    // Unticked: hidden from the plot and the legend.
    list()->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(plot()->model().overlays[1].visible);
    EXPECT_EQ(plot::legendRows(plot()->model()).size(), 2U);

    // The selected trace is the one the markers read; they keep their distance.
    plot()->setMarker(app::TracePlot::A, 3000);
    list()->setCurrentRow(1);
    EXPECT_EQ(plot()->markedTrace(), std::optional<std::size_t>(0));
    ASSERT_TRUE(plot()->marker(app::TracePlot::A));
    EXPECT_NEAR(plot()->marker(app::TracePlot::A)->metres, 3000, 5);

    view()->overlayPanel()->removeButton()->click();
    EXPECT_EQ(plot()->model().overlays.size(), 1U);
    EXPECT_FALSE(plot()->markedTrace()) << "the markers go back to the trace opened";
    view()->overlayPanel()->clearButton()->click();
    EXPECT_TRUE(plot()->model().overlays.empty());
    EXPECT_FALSE(view()->overlayPanel()->isVisible());

    // Ten at most; an eleventh is refused with the reason.
    for (int i = 0; i < 11; ++i)
        trigger("addTraceAction", kDemo);
    EXPECT_EQ(plot()->model().overlays.size(), app::kMaxOverlays);
    ASSERT_FALSE(script.messages.empty());
    EXPECT_TRUE(script.messages.back().message.contains(QStringLiteral("Remove one first")));

    // Another trace opened comes alone.
    open(kDemo);
    EXPECT_TRUE(plot()->model().overlays.empty());
}

TEST_F(OverlayWindow, OtherEndShowsBothLossesAndTheirMean)
{
    open(pairTrace(true));
    trigger("otherEndAction", pairTrace(false));
    ASSERT_TRUE(view()->showsOtherEnd()) << (script.messages.empty() ? std::string()
                                                                     : script.messages.back().message.toStdString());
    EXPECT_TRUE(view()->pairTable()->isVisible());
    EXPECT_FALSE(view()->eventTable()->isVisible());
    EXPECT_TRUE(view()->summary()->text().contains(QStringLiteral("B→A"))) << view()->summary()->text().toStdString();

    // The splice at 3 km: about 0.6 dB from A, a 0.4 dB gain from B, 0.1 dB the mean.
    const app::PairTableModel* pair = view()->pairEvents();
    int splice = -1;
    for (int row = 0; row < pair->rowCount(); ++row)
        if (std::abs(pair->positionAt(row) - 3000) < 20)
            splice = row;
    ASSERT_GE(splice, 0);
    const auto value = [&](int column) { return pair->index(splice, column).data().toString().toDouble(); };
    EXPECT_NEAR(value(app::PairTableModel::LossAB), 0.6, 0.06);
    EXPECT_NEAR(value(app::PairTableModel::LossBA), -0.4, 0.06);
    EXPECT_NEAR(value(app::PairTableModel::Loss), 0.1, 0.03);

    // Removing the other end's trace brings the trace's own table back.
    list()->setCurrentRow(1);
    view()->overlayPanel()->removeButton()->click();
    EXPECT_FALSE(view()->showsOtherEnd());
    EXPECT_TRUE(view()->eventTable()->isVisible());
}

TEST_F(OverlayWindow, AnOtherEndAtAnotherWavelengthIsRefused)
{
    open(pairTrace(true, 1550));
    trigger("otherEndAction", pairTrace(false, 1310));
    EXPECT_FALSE(view()->showsOtherEnd());
    EXPECT_TRUE(plot()->model().overlays.empty());
    ASSERT_FALSE(script.messages.empty());
    const QString why = script.messages.back().message;
    EXPECT_TRUE(why.contains(QStringLiteral("1310 nm")) && why.contains(QStringLiteral("1550 nm")))
        << why.toStdString();
}

// The open trace given again as its other end (the same file, or a copy of it) would pair
// every event with itself and halve its loss: refused with the reason.
TEST_F(OverlayWindow, TheOpenTraceAsItsOwnOtherEndIsRefused)
{
    const QString a = pairTrace(true);
    const QString copy = dir.filePath(QStringLiteral("copy.sor"));
    ASSERT_TRUE(QFile::copy(a, copy));
    open(a);
    for (const QString& other : {a, copy}) {
        SCOPED_TRACE(other.toStdString());
        script.messages.clear();
        trigger("otherEndAction", other);
        EXPECT_FALSE(view()->showsOtherEnd());
        EXPECT_TRUE(plot()->model().overlays.empty());
        ASSERT_FALSE(script.messages.empty());
        EXPECT_TRUE(script.messages.back().message.contains(QStringLiteral("the same trace")))
            << script.messages.back().message.toStdString();
    }
}

// The report of a pair is the pair's page, as the command line prints it: the
// averaged table, the means, and each direction's loss.
TEST_F(OverlayWindow, TheReportOfAPairIsThePairsPage)
{
    open(pairTrace(true));
    trigger("otherEndAction", pairTrace(false));
    ASSERT_TRUE(view()->showsOtherEnd());
    const QString path = dir.filePath(QStringLiteral("pair.pdf"));
    script.saveAnswers.push_back(path);
    window.findChild<QPushButton*>("generateButton")->click();
    ASSERT_TRUE(QFile::exists(path)) << (script.messages.empty() ? std::string()
                                                                 : script.messages.back().message.toStdString());
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    for (const char* expected : {"Loss (mean)", "Loss A→B / B→A", "Fibre attenuation", "A→B", "B→A"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The file's other end is named in the footer, as on the command line's page.
    EXPECT_TRUE(text.contains(QStringLiteral("A-1550.sor / B-1550.sor"))) << text.toStdString();
}

// The link's cords: set in the Link window, remembered, and measured between on the page.
TEST_F(OverlayWindow, LinkCordsAreRememberedAndTheLinkLiesBetweenThem)
{
    window.findChild<QAction*>("linkCordsAction")->trigger();
    auto* cords = window.findChild<app::CordsRow*>("linkGroup");
    ASSERT_NE(cords, nullptr);
    EXPECT_TRUE(cords->isVisible());
    EXPECT_FALSE(cords->isChecked());
    cords->setChecked(true);
    cords->launchEntry()->setValue(2000);
    EXPECT_DOUBLE_EQ(cords->cords().launch, 2000);
    {
        apptest::ScriptedDialogs other;
        app::MainWindow restarted(other.dialogs());
        const auto* remembered = restarted.findChild<app::CordsRow*>("linkGroup");
        ASSERT_NE(remembered, nullptr);
        EXPECT_TRUE(remembered->isChecked());
        EXPECT_DOUBLE_EQ(remembered->cords().launch, 2000);
    }
    open(pairTrace(true));
    const QString path = dir.filePath(QStringLiteral("corded.pdf"));
    script.saveAnswers.push_back(path);
    window.findChild<QPushButton*>("generateButton")->click();
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    // Either text may wrap where the page's column ends.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(The link runs from\s+2,000 m)"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(\(measured[\s\S]{0,200}on the trace\))"))))
        << text.toStdString();
}
