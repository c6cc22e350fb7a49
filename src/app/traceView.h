// The "Plot" tab: the interactive trace plot with its readouts above, and a summary line
// and the event table below. It also keeps the report's image of the same trace, which
// the report workflow embeds in the PDF.
#pragma once

#include "analysis/analysis.h"
#include "app/eventTable.h"
#include "app/tracePlot.h"
#include "bidir/bidir.h"
#include "profile/verdict.h"
#include "sor/otdrRawData.h"

#include <QImage>
#include <QWidget>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QTableView;
class QToolButton;

namespace app {

class AnalysisPanel;
class LinkMapView;
class OverlayPanel;
class PairTableModel;

class TraceView : public QWidget {
    Q_OBJECT
public:
    explicit TraceView(QWidget* parent = nullptr);

    // Shows the trace, its events and the reader's warnings; `reportImage` is kept for the report.
    void setTrace(const sor::OtdrRawData& record, const std::vector<sor::Warning>& warnings, const QImage& reportImage);
    void clear();

    // The name the legend gives the trace opened, once further traces are added.
    void setTraceName(const QString& name);
    // A further trace on the plot; false (and nothing added) when kMaxOverlays are there.
    bool addTrace(const QString& name, const sor::OtdrRawData& record);
    // The same fibre measured from the other end: its trace turned around onto this one's
    // axis, and the table of the pair's events with both ends' losses and their mean in
    // place of the event table, until the other end is removed or another trace opens.
    // `path` names the other end's file, for its report.
    void showOtherEnd(const QString& name, const sor::OtdrRawData& traceBA, const bidir::Result& pair,
                      const QString& path = {});
    const QString& otherEndPath() const { return otherEndPath_; }
    void closeOtherEnd();
    bool showsOtherEnd() const { return otherEnd_.has_value(); }
    // The verdict of the trace shown against the profile named `profileTitle`: the
    // summary line ends with it, and the event table's result column (hidden without
    // a verdict) shows each judged event's. nullopt: no profile is chosen.
    void setVerdict(const std::optional<profile::TraceVerdict>& verdict, const QString& profileTitle = {});

    // The report's plot image of the trace shown, null when none.
    const QImage& image() const { return image_; }

    TracePlot* plot() const { return plot_; }
    QTableView* eventTable() const { return table_; }
    EventTableModel* events() const { return events_; }
    QLabel* readout() const { return readout_; }
    QLabel* markerReadout() const { return markerReadout_; }
    QLabel* summary() const { return summary_; }
    QToolButton* fitButton() const { return fitButton_; }
    AnalysisPanel* analysisPanel() const { return analysis_; }
    OverlayPanel* overlayPanel() const { return overlays_; }
    QTableView* pairTable() const { return pairTable_; }
    PairTableModel* pairEvents() const { return pairEvents_; }
    QSplitter* splitter() const { return splitter_; }
    // The link map above the plot: the events the table lists (the pair's while the other
    // end is shown), coloured by the verdict.
    LinkMapView* linkMap() const { return linkMap_; }

    // The height the event table needs to show every row of `rows` (header and frame included).
    int tableHeightFor(int rows) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCursor();
    void showMarkers();
    void rowSelected();
    void selectEvent(std::int64_t number);
    void sizeTableToRows();
    void overlayRemoved(std::size_t index);
    void pairRowSelected();
    // The summary line: the pair's while the other end is shown, else the trace's with its verdict.
    void showSummary();
    // The link map of the rows the table lists, with the verdict's results.
    void showLinkMap();

    TracePlot* plot_ = nullptr;
    QToolButton* fitButton_ = nullptr;
    QToolButton* levelsInButton_ = nullptr;
    QToolButton* levelsOutButton_ = nullptr;
    QSplitter* splitter_ = nullptr;
    LinkMapView* linkMap_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* markerReadout_ = nullptr;
    QLabel* summary_ = nullptr;
    QTableView* table_ = nullptr;
    EventTableModel* events_ = nullptr;
    AnalysisPanel* analysis_ = nullptr;
    OverlayPanel* overlays_ = nullptr;
    QTableView* pairTable_ = nullptr;
    PairTableModel* pairEvents_ = nullptr;
    // Per overlay: the samples the A–B readout fits lines to, where the trace has them
    // on this axis (not the other end's, which is turned around and rescaled).
    std::vector<std::optional<analysis::TraceInput>> overlayInputs_;
    std::optional<std::size_t> otherEnd_; // the overlay that is the other end
    QString otherEndPath_;                // its file
    QString pairLine_;                    // the summary line of the pair, while the other end is shown
    QImage image_;
    QString summaryText_; // the summary line without the verdict, and its tooltip
    QString summaryTip_;
    QString verdictLine_; // "Profile: … · PASS" or "FAIL: …" before the summary line; empty: no profile
    std::optional<profile::TraceVerdict> verdict_; // of the trace shown; none without a profile
    bool selectingFromPlot_ = false;
    bool splitterDragged_ = false; // the user chose the heights: they stay
};

// The marker readout's text while no marker is placed: how to use the plot.
inline constexpr char kPlotHint[] =
    "Click: markers A, B · arrows move one · drag: zoom to area · Shift+wheel or ↕: levels · "
    "middle or Space+drag: pan · right-click: menu";

// The summary line: fibre length, total loss when the trace has one, number of events,
// and the reader's warnings when there are any.
QString traceSummary(const sor::OtdrRawData& record, const std::vector<sor::Warning>& warnings,
                     plot::DistanceUnit unit);

// A reader warning as a technician reads it: a checksum that does not match is said
// in plain words (its numbers stay in the log and the dump); the others as logged.
QString warningWords(const sor::Warning& warning);

// "Profile: ISO/IEC 11801-1 · PASS", or "… · FAIL: splice loss at 2,169 m 0.32 dB > 0.30 dB".
QString verdictText(const profile::TraceVerdict& verdict, const QString& profileTitle);

// Each judged event's result, its failed checks (and a bend) as the tooltip's lines.
std::map<std::int64_t, EventJudgement> eventJudgements(const profile::TraceVerdict& verdict);

} // namespace app
