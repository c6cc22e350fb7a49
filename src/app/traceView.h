// The "Plot" tab: the interactive trace plot with its readouts above, and a summary line
// and the event table below. It also keeps the report's image of the same trace, which
// the report workflow embeds in the PDF.
#pragma once

#include "analysis/analysis.h"
#include "app/eventTable.h"
#include "app/tracePlot.h"
#include "bidir/bidir.h"
#include "sor/otdrRawData.h"

#include <QImage>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QTableView;
class QToolButton;

namespace app {

class AnalysisPanel;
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
    void showOtherEnd(const QString& name, const sor::OtdrRawData& traceBA, const bidir::Result& pair);
    void closeOtherEnd();
    bool showsOtherEnd() const { return otherEnd_.has_value(); }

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

    TracePlot* plot_ = nullptr;
    QToolButton* fitButton_ = nullptr;
    QToolButton* levelsInButton_ = nullptr;
    QToolButton* levelsOutButton_ = nullptr;
    QSplitter* splitter_ = nullptr;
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
    QString traceSummary_;                // the summary line of the trace alone
    QString traceSummaryTip_;             // ... and its tooltip, with every warning
    QImage image_;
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

} // namespace app
