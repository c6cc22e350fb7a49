// The Plot tab's analysis controls, under the summary line: the choice between the
// instrument's events and Tracelume's analysis, the three thresholds and "Analyse",
// and the event edits (delete, add at marker A, change the type). It keeps the open
// trace with its file's bytes, so that "Save trace as…" can write it, and the lists
// of events with their edits; the table and the plot's markers follow the list shown.
#pragma once

#include "analysis/analysis.h"
#include "analysis/eventChoice.h"
#include "app/eventEdits.h"
#include "app/tracePlot.h"
#include "form/traceForm.h"
#include "plot/plotAxes.h"
#include "sor/otdrRawData.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;

namespace app {

class EventTableModel;
class TraceSession;

// The A–B readout: both markers' distances and levels, then the distance between
// them, the two-point loss ("Loss A→B 3.578 dB", positive for a loss, named from the
// nearer marker to the farther) and attenuation, and beside them the least-squares
// loss and attenuation of the samples between the markers when `input` has them.
QString markerReadoutText(const std::optional<TracePlot::Sample>& a, const std::optional<TracePlot::Sample>& b,
                          plot::DistanceUnit unit, const analysis::TraceInput* input);

class AnalysisPanel : public QWidget {
    Q_OBJECT
public:
    AnalysisPanel(TracePlot* plot, QTableView* table, EventTableModel* model, QWidget* parent = nullptr);

    // Shows the session's open trace, which it reads there as long as it shows it. A
    // trace without stored events is analysed at once and shows Tracelume's events.
    void setTrace(const TraceSession* session);
    // The session's trace is now at another group index (the form's IOR): the event
    // distances scale, the samples and the table's edits stay.
    void followGroupIndex();
    void clear();
    bool hasTrace() const { return record() != nullptr; }
    // The trace shown, with its file's bytes, at the form's IOR.
    const sor::OtdrRawData* record() const;
    const analysis::TraceInput* input() const { return hasTrace() ? &input_ : nullptr; }

    // Analyses with the thresholds in the boxes and shows the result.
    void analyse();
    analysis::Thresholds thresholds() const;
    // Puts the trace's own thresholds back in the boxes and forgets the user's.
    void useTraceThresholds();

    void showSource(EventSource source);
    EventSource source() const { return source_; }
    const EventList& shownList() const;
    // What a save writes as the key events: the list shown when it is Tracelume's or
    // was edited; nullopt for the instrument's events as stored.
    std::optional<std::vector<sor::OTDREvent>> eventsToSave() const;
    // The analysed total loss, which a save of Tracelume's events stores in their summary.
    std::optional<double> totalLossToSave() const;
    // For the report: puts the events shown into `record` (with their total loss, and
    // their fibre length where the form still shows the trace's, into `texts`) and redraws `image` with their markers,
    // when they are not the instrument's as stored; the note the report prints under its event list for Tracelume's
    // analysis, else "".
    // The image is drawn over `range`, laid out as every report's plot.
    std::string showEventsIn(sor::OtdrRawData& record, QImage& image, form::FormTexts& texts, text::Encoding encoding,
                             plot::PlotRange range) const;
    // The events shown, to go into `record` (analysis::showEvents) in place of its own;
    // nullopt when they are the instrument's as stored.
    std::optional<analysis::ShownEvents> shownEvents(const sor::OtdrRawData& record) const;

    // Edits of the selected row (the first for none) and an event at marker A.
    // Each one that changes the table counts, from 0 when a trace is set.
    void deleteSelected();
    void addAtMarkerA();
    void setSelectedType(EventType type);
    std::optional<std::size_t> selectedRow() const;
    int edits() const { return edits_; }

    QComboBox* sourceChoice() const { return sourceChoice_; }
    QLabel* status() const { return status_; }
    QLabel* measurement() const { return measurement_; }
    QPushButton* analyseButton() const { return analyseButton_; }
    QDoubleSpinBox* spliceBox() const { return spliceBox_; }
    QDoubleSpinBox* reflectanceBox() const { return reflectanceBox_; }
    QDoubleSpinBox* endBox() const { return endBox_; }
    // Whose the thresholds in the boxes are: "the trace's", "yours", or "yours: splice, end".
    // Each trace starts from its own (or the defaults); a value the user types is the
    // user's, remembered for the next traces, while it differs from the trace's own.
    QLabel* thresholdOrigin() const { return thresholdOrigin_; }

signals:
    void eventsEdited();

private:
    void countEdit();
    EventList& shown();
    void runAnalysis();
    void refresh();
    void showStatus();
    void showSelectedFits();
    void setBoxes(const analysis::Thresholds& t);
    struct ThresholdBox {
        QDoubleSpinBox* box;
        const char* key;  // its settings key
        const char* name; // as the panel names it
        double analysis::Thresholds::*value;
    };
    std::vector<ThresholdBox> thresholdBoxes() const;
    bool isTraceThreshold(const ThresholdBox& f) const;
    void keepUserThresholds();
    void showThresholdOrigin();

    TracePlot* plot_ = nullptr;
    QTableView* table_ = nullptr;
    EventTableModel* model_ = nullptr;

    const TraceSession* session_ = nullptr;
    double ior_ = 0;                       // the group index of input_ and the event lists
    analysis::Thresholds traceThresholds_; // the trace's own, or the defaults
    analysis::TraceInput input_;
    analysis::Analysis analysed_;
    EventList stored_;
    EventList tracelume_;
    EventSource source_ = EventSource::Instrument;
    bool analysedOnOpen_ = false;
    int edits_ = 0;

    QComboBox* sourceChoice_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* measurement_ = nullptr;
    QDoubleSpinBox* spliceBox_ = nullptr;
    QDoubleSpinBox* reflectanceBox_ = nullptr;
    QDoubleSpinBox* endBox_ = nullptr;
    QPushButton* analyseButton_ = nullptr;
    QToolButton* traceThresholdsButton_ = nullptr;
    QLabel* thresholdOrigin_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* typeButton_ = nullptr;
};

} // namespace app
