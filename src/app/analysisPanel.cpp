/*
 * Lets the user choose between the events a trace stores and those the analysis finds, edit either
 * list and set the thresholds. setTrace() fills both lists from the session's record, and
 * `source_` says which one is on show. Edits change that list, are counted, and then refresh()
 * rebuilds the table, the plot's markers and the status from it. Selecting a table row draws the
 * fits behind that event's loss. For saving and reports the shown list is handed out, or nothing
 * where the stored events stand unchanged.
 */
#include "app/analysisPanel.h"

#include "app/eventTable.h"
#include "app/settings.h"
#include "app/traceSession.h"
#include "batch/reportPage.h"
#include "form/measurementFields.h"
#include "plot/plot.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {
namespace {

QString level(double dB)
{
    return QStringLiteral("%1 dB").arg(dB, 0, 'f', 3);
}

QDoubleSpinBox* thresholdBox(QWidget* parent, const char* name, double low, double high, int decimals,
                             const QString& tip)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setDecimals(decimals);
    // The splice box, with three decimals, steps by 0.01 dB; the boxes with one decimal step by 1
    // dB.
    box->setSingleStep(decimals >= 2 ? 0.01 : 1.0);
    box->setSuffix(QStringLiteral(" dB"));
    box->setToolTip(tip);
    // Without this, valueChanged would come at each keystroke, and half-typed numbers would be
    // stored as the user's thresholds.
    box->setKeyboardTracking(false);
    return box;
}

// A value as its box holds it: rounded to the box's decimals and range, so that the
// trace's own value compares equal to itself shown in the box.
double asBoxed(const QDoubleSpinBox* box, double value)
{
    // With one decimal, -55.04 becomes -55.0. With three, 0.0004 rounds to 0 and is then raised to
    // the splice box's minimum of 0.001.
    const double scale = std::pow(10.0, box->decimals());
    return std::clamp(std::round(value * scale) / scale, box->minimum(), box->maximum());
}

} // namespace

// Gives the text for the two markers: each one's place and level, then the two-point loss between
// them, then the loss of a line fitted between them when `input` is given. A missing marker leaves
// out all that needs both.
QString markerReadoutText(const std::optional<TracePlot::Sample>& a, const std::optional<TracePlot::Sample>& b,
                          plot::DistanceUnit unit, const analysis::TraceInput* input)
{
    QStringList parts;
    if (a)
        parts << QStringLiteral("A %1 %2").arg(formatDistance(a->metres, unit), level(a->level));
    if (b)
        parts << QStringLiteral("B %1 %2").arg(formatDistance(b->metres, unit), level(b->level));
    if (!a || !b)
        return parts.isEmpty() ? QStringLiteral("Click the plot to place markers A and B")
                               : parts.join(QStringLiteral("   "));
    // From the nearer marker to the farther: a loss is positive whichever was placed first.
    const bool aFirst = a->metres <= b->metres;
    const TracePlot::Sample& near = aFirst ? *a : *b;
    const TracePlot::Sample& far = aFirst ? *b : *a;
    const QString direction = aFirst ? QStringLiteral("A→B") : QStringLiteral("B→A");
    const double distance = far.metres - near.metres;
    // Levels of 20 dB at 2000 m and 19 dB at 7000 m give a loss of 1.000 dB and, over 5 km, 0.200
    // dB/km. A level that rises towards the far marker gives a negative loss.
    QString span = QStringLiteral("%1 %2   Loss %1 %3")
                       .arg(direction, formatDistance(distance, unit), level(near.level - far.level));
    // Two markers on the same spot have no slope, and the division would be by zero.
    if (distance > 0)
        span += QStringLiteral(", %1 dB/km").arg((near.level - far.level) / (distance / 1000.0), 0, 'f', 3);
    parts << span;
    if (input != nullptr && distance > 0) {
        const auto first = analysis::sampleWithin(*input, near.metres);
        const auto last = analysis::sampleWithin(*input, far.metres);
        // Either marker may have no sample, and the fit is tried only when the two lie at least
        // two samples apart.
        if (first && last && *last > *first + 1)
            if (const auto line = analysis::fitLine(*input, *first, *last))
                parts << QStringLiteral("LSA %1, %2 dB/km")
                             .arg(level(-line->slope * static_cast<double>(line->last - line->first) * input->spacing))
                             .arg(line->attenuation(), 0, 'f', 3);
    }
    return parts.join(QStringLiteral("   "));
}

// Builds the widgets, ties them to their slots and ends in the state without a trace. The table
// must have its model by now: a QTableView has no selection model before that, and setting another
// model later would replace the one connected here.
AnalysisPanel::AnalysisPanel(TracePlot* plot, QTableView* table, EventTableModel* model, QWidget* parent)
    : QWidget(parent), plot_(plot), table_(table), model_(model)
{
    sourceChoice_ = new QComboBox(this);
    sourceChoice_->setObjectName(QStringLiteral("eventSourceChoice"));
    sourceChoice_->addItem(QStringLiteral("Instrument's events"));
    sourceChoice_->addItem(QStringLiteral("Tracelume's events"));
    sourceChoice_->setToolTip(QStringLiteral("The events the instrument stored, or those Tracelume's analysis finds"));
    // `activated` fires only when the user picks an entry, so refresh() can set the index without
    // coming back here.
    connect(sourceChoice_, &QComboBox::activated, this,
            [this](int index) { showSource(index == 1 ? EventSource::Tracelume : EventSource::Instrument); });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("analysisStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    measurement_ = new QLabel(this);
    measurement_->setObjectName(QStringLiteral("eventMeasurement"));
    measurement_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    measurement_->setStyleSheet(QStringLiteral("color: #b05a00;"));
    // Long texts never widen the window: they are cut, and the tooltip holds them whole.
    for (QLabel* label : {status_, measurement_})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    deleteButton_ = new QToolButton(this);
    deleteButton_->setObjectName(QStringLiteral("deleteEventButton"));
    deleteButton_->setText(QStringLiteral("Delete"));
    deleteButton_->setToolTip(QStringLiteral("Delete the selected event, or restore a deleted one (until saved)"));
    connect(deleteButton_, &QToolButton::clicked, this, &AnalysisPanel::deleteSelected);
    addButton_ = new QToolButton(this);
    addButton_->setObjectName(QStringLiteral("addEventButton"));
    addButton_->setText(QStringLiteral("Add at A"));
    addButton_->setToolTip(QStringLiteral("Add an event at marker A, measured with the analysis' fits"));
    connect(addButton_, &QToolButton::clicked, this, &AnalysisPanel::addAtMarkerA);
    typeButton_ = new QToolButton(this);
    typeButton_->setObjectName(QStringLiteral("eventTypeButton"));
    typeButton_->setText(QStringLiteral("Type"));
    typeButton_->setToolTip(QStringLiteral("Change the selected event's type"));
    typeButton_->setPopupMode(QToolButton::InstantPopup);
    auto* types = new QMenu(typeButton_);
    // `type` is captured by value, since the menu's actions outlive the loop.
    for (EventType type : {EventType::NonReflective, EventType::Reflective, EventType::EndOfFiber})
        types->addAction(QString::fromUtf8(eventTypeName(type)), this, [this, type] { setSelectedType(type); });
    typeButton_->setMenu(types);

    spliceBox_ = thresholdBox(this, "spliceThreshold", 0.001, 20, 3, QStringLiteral("Smaller steps are not events"));
    reflectanceBox_ = thresholdBox(this, "reflectanceThreshold", -120, 0, 1,
                                   QStringLiteral("Fainter peaks are not reflective events"));
    endBox_ =
        thresholdBox(this, "endThreshold", 0.01, 60, 1, QStringLiteral("The fall into the noise that ends the fibre"));
    thresholdOrigin_ = new QLabel(this);
    thresholdOrigin_->setObjectName(QStringLiteral("thresholdOrigin"));
    thresholdOrigin_->setMinimumWidth(1); // gives way in a narrow window rather than widening it
    // Comes after the boxes and the origin label exist, because setBoxes() writes to all of them,
    // and before the boxes are connected, so that these defaults are not kept as the user's.
    setBoxes(analysis::Thresholds{});
    for (QDoubleSpinBox* box : {spliceBox_, reflectanceBox_, endBox_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &AnalysisPanel::keepUserThresholds);
    analyseButton_ = new QPushButton(QStringLiteral("Analyse"), this);
    analyseButton_->setObjectName(QStringLiteral("analyseButton"));
    analyseButton_->setToolTip(QStringLiteral("Find and measure the events with these thresholds"));
    connect(analyseButton_, &QPushButton::clicked, this, &AnalysisPanel::analyse);
    traceThresholdsButton_ = new QToolButton(this);
    traceThresholdsButton_->setObjectName(QStringLiteral("traceThresholdsButton"));
    traceThresholdsButton_->setText(QStringLiteral("Trace's"));
    traceThresholdsButton_->setToolTip(QStringLiteral("The thresholds the trace stores (or the defaults)"));
    connect(traceThresholdsButton_, &QToolButton::clicked, this, &AnalysisPanel::useTraceThresholds);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(sourceChoice_);
    top->addWidget(status_, 1);
    top->addWidget(deleteButton_);
    top->addWidget(addButton_);
    top->addWidget(typeButton_);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, QDoubleSpinBox*> boxes[] = {
        {"Splice", spliceBox_}, {"Reflectance", reflectanceBox_}, {"End", endBox_}};
    for (const auto& [label, box] : boxes) {
        auto* name = new QLabel(QString::fromUtf8(label), this);
        name->setBuddy(box);
        bottom->addWidget(name);
        bottom->addWidget(box);
    }
    bottom->addWidget(traceThresholdsButton_);
    bottom->addWidget(thresholdOrigin_);
    bottom->addWidget(analyseButton_);
    bottom->addWidget(measurement_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // Both a click and the selectRow() calls after an edit reach the fits through this signal.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AnalysisPanel::showSelectedFits);
    clear();
}

// Ties each box to its settings key, its name in the label and its member of Thresholds, so that
// the loops treat all three alike. A further threshold needs more than a row here: setBoxes()
// blocks the boxes by name, and thresholds() and useTraceThresholds() list them on their own.
std::vector<AnalysisPanel::ThresholdBox> AnalysisPanel::thresholdBoxes() const
{
    return {{spliceBox_, kSpliceThresholdKey, "splice", &analysis::Thresholds::spliceLoss},
            {reflectanceBox_, kReflectanceThresholdKey, "reflectance", &analysis::Thresholds::reflectance},
            {endBox_, kEndThresholdKey, "end", &analysis::Thresholds::endOfFiber}};
}

void AnalysisPanel::setBoxes(const analysis::Thresholds& t)
{
    {
        // Set here, not typed: nothing to remember.
        const QSignalBlocker a(spliceBox_), b(reflectanceBox_), c(endBox_);
        for (const ThresholdBox& f : thresholdBoxes())
            f.box->setValue(t.*f.value);
    }
    // The blocked signals also kept keepUserThresholds() from running, so the label and the bold
    // fonts are brought up to date here.
    showThresholdOrigin();
}

// Compares with the trace's value as the box would show it. A trace's reflectance of -55.04 dB
// stands in its box as -55.0 and would otherwise pass for a typed value.
bool AnalysisPanel::isTraceThreshold(const ThresholdBox& f) const
{
    return f.box->value() == asBoxed(f.box, traceThresholds_.*f.value);
}

// Runs when a box changes, and from setTrace() once the boxes are filled. It goes over all three
// boxes, whichever of them changed.
void AnalysisPanel::keepUserThresholds()
{
    // A typed value is the user's while it differs from the trace's own; typed back to
    // the trace's, or met again as another trace's own, it is forgotten, so that every
    // trace starts from its own again.
    for (const ThresholdBox& f : thresholdBoxes())
        storeNumber(f.key, isTraceThreshold(f) ? std::nullopt : std::optional<double>(f.box->value()));
    showThresholdOrigin();
}

// Marks typed values in bold and sums them up in the label: "the trace's" when none is typed,
// "yours" when all are, and otherwise the names of the typed ones, such as "yours: splice, end".
void AnalysisPanel::showThresholdOrigin()
{
    QStringList yours;
    QStringList traces;
    for (const ThresholdBox& f : thresholdBoxes()) {
        const QString own =
            QStringLiteral("%1 dB").arg(asBoxed(f.box, traceThresholds_.*f.value), 0, 'f', f.box->decimals());
        QFont font = f.box->font();
        const bool typed = !isTraceThreshold(f);
        font.setBold(typed);
        f.box->setFont(font);
        f.box->setStatusTip(typed ? QStringLiteral("Yours: the trace's is %1").arg(own)
                                  : QStringLiteral("The trace's (or the default)"));
        (typed ? yours : traces) << QString::fromUtf8(f.name);
    }
    QString text;
    if (yours.isEmpty())
        text = QStringLiteral("the trace's");
    else if (traces.isEmpty())
        text = QStringLiteral("yours");
    else
        text = QStringLiteral("yours: %1").arg(yours.join(QStringLiteral(", ")));
    thresholdOrigin_->setText(text);
    thresholdOrigin_->setToolTip(
        QStringLiteral("Bold thresholds are yours and apply to every trace until set back to a trace's own; the "
                       "others are the trace's own (or the defaults where it stores none)"));
}

analysis::Thresholds AnalysisPanel::thresholds() const
{
    // The values fill Thresholds by position, so their order must follow that of its members.
    return {spliceBox_->value(), reflectanceBox_->value(), endBox_->value()};
}

// Asks the session at each use instead of keeping the pointer, so that a changed group index is
// seen by followGroupIndex(). It is null without a session or while the session shows no record,
// and callers check for that.
const sor::OtdrRawData* AnalysisPanel::record() const
{
    return session_ != nullptr ? session_->shown() : nullptr;
}

// Takes over the session's record, or empties the panel when there is none. The steps depend on
// each other: the input gives the trace's thresholds, these and the remembered ones fill the
// boxes, and the analysis reads the boxes.
void AnalysisPanel::setTrace(const TraceSession* session)
{
    session_ = session;
    if (!record()) {
        clear();
        return;
    }
    ior_ = record()->FixedParams.IOR;
    // The trace's own thresholds must be copied from this input before runAnalysis(), which
    // overwrites them with the boxes' values.
    input_ = analysis::traceInput(*record());
    // The trace's own thresholds (or the defaults), but for a value the user typed.
    traceThresholds_ = input_.thresholds;
    analysis::Thresholds t = traceThresholds_;
    // A remembered value wins over the trace's own.
    for (const ThresholdBox& f : thresholdBoxes())
        t.*f.value = storedNumber(f.key).value_or(t.*f.value);
    setBoxes(t);
    // setBoxes() stores nothing, so this call is what forgets a remembered value that equals this
    // trace's own.
    keepUserThresholds();
    stored_ = storedEventList(*record(), input_);
    edits_ = 0;
    // The analysis runs even when the stored events will be shown, so that switching to
    // Tracelume's list finds it ready.
    runAnalysis();
    analysedOnOpen_ = record()->Events.empty();
    source_ = analysedOnOpen_ ? EventSource::Tracelume : EventSource::Instrument;
    for (QWidget* w : std::initializer_list<QWidget*>{sourceChoice_, analyseButton_, traceThresholdsButton_,
                                                      deleteButton_, addButton_, typeButton_})
        w->setEnabled(true);
    refresh();
}

void AnalysisPanel::followGroupIndex()
{
    if (!record())
        return;
    const double ior = record()->FixedParams.IOR;
    // Written as a negated comparison so that an index that is not a number is turned away along
    // with zero and negative ones.
    if (ior == ior_ || !(ior > 0))
        return;
    // Needs the old index, so it is worked out before `ior_` is overwritten.
    const double factor = ior_ / ior;
    ior_ = ior;
    input_ = analysis::traceInput(*record());
    const auto rescale = [factor](EventList& list) {
        for (EditableEvent& r : list.rows) {
            r.event.EventLocM *= factor;
            // The original moves too, so that it stays on the same scale as the event it belongs
            // to.
            if (r.original)
                r.original->EventLocM *= factor;
        }
    };
    rescale(stored_);
    // An edited list is scaled in place, since runAnalysis() would build a new one and lose the
    // edits. The analysis itself is still renewed for the new distances.
    if (tracelume_.edited()) {
        rescale(tracelume_);
        // The input was just rebuilt and holds the trace's own thresholds again; the analysis must
        // use those in the boxes.
        input_.thresholds = thresholds();
        analysed_ = analysis::analyseTrace(input_);
    } else {
        runAnalysis();
    }
    refresh();
}

// Returns the panel to its state without a trace and disables the buttons that need one. The
// threshold boxes keep their values and stay enabled.
void AnalysisPanel::clear()
{
    session_ = nullptr;
    traceThresholds_ = {};
    ior_ = 0;
    input_ = {};
    analysed_ = {};
    stored_ = {};
    tracelume_ = {};
    source_ = EventSource::Instrument;
    analysedOnOpen_ = false;
    edits_ = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{sourceChoice_, analyseButton_, traceThresholdsButton_,
                                                      deleteButton_, addButton_, typeButton_})
        w->setEnabled(false);
    sourceChoice_->setCurrentIndex(0);
    status_->clear();
    measurement_->clear();
}

// Analyses the trace with the thresholds in the boxes and replaces Tracelume's list whole, edits
// included; the stored list is left alone. It needs a record, which its callers check, and leaves
// the display to them.
void AnalysisPanel::runAnalysis()
{
    input_.thresholds = thresholds();
    analysed_ = analysis::analyseTrace(input_);
    tracelume_ = analysedEventList(analysed_, *record());
}

void AnalysisPanel::analyse()
{
    if (!record())
        return;
    runAnalysis();
    // The result is shown even if the instrument's events were on show before.
    source_ = EventSource::Tracelume;
    refresh();
}

// Clears the settings itself, because setBoxes() blocks the signals that would lead to
// keepUserThresholds(). The events on show stay as they are until the next analysis.
void AnalysisPanel::useTraceThresholds()
{
    for (const char* key : {kSpliceThresholdKey, kReflectanceThresholdKey, kEndThresholdKey})
        storeNumber(key, std::nullopt);
    setBoxes(traceThresholds_);
}

void AnalysisPanel::showSource(EventSource source)
{
    if (!record())
        return;
    source_ = source;
    refresh();
}

// Each source keeps its own list, so switching back and forth loses no edits.
const EventList& AnalysisPanel::shownList() const
{
    return source_ == EventSource::Tracelume ? tracelume_ : stored_;
}

EventList& AnalysisPanel::shown()
{
    return source_ == EventSource::Tracelume ? tracelume_ : stored_;
}

// Gives no value while the instrument's events are shown unedited, which tells the caller that the
// record's own stand. Tracelume's list is given even without edits. A list with no events left is
// still a value, distinct from none.
std::optional<std::vector<sor::OTDREvent>> AnalysisPanel::eventsToSave() const
{
    if (!record() || (source_ == EventSource::Instrument && !stored_.edited()))
        return std::nullopt;
    return shownList().kept();
}

// Only the analysis has a total loss of its own to offer; with the instrument's events shown, even
// edited, there is none, and shownEvents() takes the record's.
std::optional<double> AnalysisPanel::totalLossToSave() const
{
    if (!record() || source_ != EventSource::Tracelume || !analysed_.totalLoss || !std::isfinite(*analysed_.totalLoss))
        return std::nullopt;
    return analysed_.totalLoss;
}

std::optional<analysis::ShownEvents> AnalysisPanel::shownEvents(const sor::OtdrRawData& record) const
{
    const auto events = eventsToSave();
    if (!events)
        return std::nullopt;
    analysis::ShownEvents shown;
    for (const sor::OTDREvent& e : *events)
        shown.events.emplace(e.EventNumber, e);
    shown.totalLoss = source_ == EventSource::Tracelume ? totalLossToSave() : record.TotalLoss;
    // Left unset for the instrument's events, so that showEventsIn() writes no note about an
    // analysis.
    if (source_ == EventSource::Tracelume)
        shown.analysedWith = analysed_.thresholds;
    return shown;
}

// Puts the shown events into a report: its record, its plot and the texts of its form. It returns
// the note on the analysis, which is empty for edited instrument's events. When the stored events
// stand, it returns at once and leaves all its arguments as they were.
std::string AnalysisPanel::showEventsIn(sor::OtdrRawData& record, QImage& image, form::FormTexts& texts,
                                        text::Encoding encoding, plot::PlotRange range) const
{
    std::optional<analysis::ShownEvents> found = shownEvents(record);
    if (!found)
        return {};
    analysis::ShownEvents& shown = *found;
    std::string note = shown.analysedWith ? batch::analysedEventsNote(*shown.analysedWith) : std::string();
    // The report's plot with the shown events' markers, drawn as every report's is.
    sor::OtdrRawData drawn = *AnalysisPanel::record();
    // Marks a copy of the panel's own record; `record` alone would mean the parameter, which hides
    // the method. `shown` is needed once more below, so it is moved only there.
    analysis::showEvents(drawn, shown);
    // If drawing fails, `image` stays as it was and the texts are still updated.
    if (plot::PlotResult plot = plot::drawPlot(drawn, plot::DistanceUnit::Auto, range, batch::kPagePlotDpi);
        !plot.error)
        image = std::move(plot.image);
    // Must be taken before the events go into the record: it is the only way to tell a fibre
    // length the user typed from one the form filled in.
    const form::TraceFormValues before = form::formValuesFromTrace(record, encoding);
    analysis::showEvents(record, std::move(shown));
    const form::TraceFormValues after = form::formValuesFromTrace(record, encoding);
    // The total loss is replaced in any case, unlike the fibre length.
    texts.totalLoss = after.totalLoss;
    // The fibre length follows the events' end, unless the user typed another.
    if (texts.fiberLength == before.fiberLength)
        texts.fiberLength = after.fiberLength;
    return note;
}

// The table's row is also the index in the shown list, because refresh() makes one row per entry
// in the same order, deleted ones included. Leaving entries out or sorting them there would make
// edits hit the wrong event.
std::optional<std::size_t> AnalysisPanel::selectedRow() const
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(rows.front().row());
}

// Deletes the selected event or brings a deleted one back. When toggleDeleted() refuses, nothing
// is counted or redrawn.
void AnalysisPanel::deleteSelected()
{
    const auto row = selectedRow();
    if (!row || !record() || !toggleDeleted(shown(), *row, *record(), input_, analysed_))
        return;
    countEdit();
    refresh();
    // The row is selected again only if the list still reaches that far after the change.
    if (*row < shownList().rows.size())
        table_->selectRow(static_cast<int>(*row));
}

// Adds an event to the shown list at marker A and selects it, which brings up its fits. The
// messages for a missing marker or a refused place stay in the status line until the next
// refresh() writes over them.
void AnalysisPanel::addAtMarkerA()
{
    const auto a = plot_->marker(TracePlot::A);
    if (!record() || !a) {
        status_->setText(QStringLiteral("Place marker A on the trace first (click the plot)"));
        return;
    }
    const auto row = addEventAt(shown(), *record(), input_, analysed_, a->metres);
    if (!row) {
        status_->setText(QStringLiteral("No event can be added there (an event already there, or inside the launch)"));
        return;
    }
    countEdit();
    refresh();
    table_->selectRow(static_cast<int>(*row));
}

// A refused change is not counted as an edit.
void AnalysisPanel::setSelectedType(EventType type)
{
    const auto row = selectedRow();
    if (!row || !setEventType(shown(), *row, type))
        return;
    countEdit();
    refresh();
    table_->selectRow(static_cast<int>(*row));
}

// Callers change the list first and refresh afterwards, so a slot on eventsEdited already gets the
// new events from the panel while the table and the plot still show the old ones.
void AnalysisPanel::countEdit()
{
    ++edits_;
    emit eventsEdited();
}

// Rebuilds the table, the markers and the status from the shown list. It is to be called after
// each change to a list or to `source_`, as nothing else keeps them in step.
void AnalysisPanel::refresh()
{
    const EventList& list = shownList();
    // The instrument's numbers are kept while its list is unedited. Otherwise the events that
    // remain are counted from 1: with the second of three deleted, the first and third become 1
    // and 2. Only the table's copies are numbered, not the list's entries.
    const bool renumber = source_ == EventSource::Tracelume || list.edited();
    std::vector<EventTableRow> rows;
    std::int64_t number = 0;
    for (const EditableEvent& r : list.rows) {
        EventTableRow row{r.event, RowEdit::None, {}};
        // Deletion is shown before anything else, so an event both retyped and deleted appears as
        // deleted.
        if (r.deleted) {
            row.edit = RowEdit::Deleted;
        } else {
            if (renumber)
                row.event.EventNumber = ++number;
            // An event without an original was added by the user.
            if (!r.original)
                row.edit = RowEdit::Added;
            else if (r.original->EventType != r.event.EventType) {
                row.edit = RowEdit::TypeChanged;
                row.originalType = r.original->EventType;
            }
        }
        rows.push_back(std::move(row));
    }
    // The markers span the trace's own levels, as the plot draws them.
    std::vector<plot::MarkedEvent> marked;
    for (const EventTableRow& row : rows)
        if (row.edit != RowEdit::Deleted)
            marked.push_back({sor::eventMetres(row.event), row.event.EventNumber, sor::isGhost(row.event)});
    plot_->setEventMarkers(plot::eventMarkers(marked, {&plot_->model().trace}));
    // The rows are moved away here, so the markers had to be made from them first.
    model_->setRows(std::move(rows), plot_->model().unit);
    sourceChoice_->setCurrentIndex(source_ == EventSource::Tracelume ? 1 : 0);
    // The text belonged to an event of the list shown before.
    measurement_->clear();
    showStatus();
}

void AnalysisPanel::showStatus()
{
    if (!record())
        return;
    const plot::DistanceUnit unit = plot_->model().unit;
    const EventList& list = shownList();
    QStringList parts;
    if (source_ == EventSource::Instrument) {
        parts << (list.rows.empty() ? QStringLiteral("The trace stores no events") : QStringLiteral("As stored"));
    } else {
        // These are the thresholds the analysis ran with, not those in the boxes, which may have
        // been changed since.
        const analysis::Thresholds& t = analysed_.thresholds;
        parts << QStringLiteral("%1 (splice %2 dB, reflectance %3 dB, end %4 dB)")
                     .arg(analysedOnOpen_ ? QStringLiteral("The trace stores no events: Tracelume's analysis")
                                          : QStringLiteral("Tracelume's analysis"))
                     .arg(t.spliceLoss, 0, 'f', 3)
                     .arg(t.reflectance, 0, 'f', 1)
                     .arg(t.endOfFiber, 0, 'f', 1);
        if (analysed_.fiberLength)
            parts << QStringLiteral("fibre %1").arg(formatDistance(*analysed_.fiberLength, unit));
        if (analysed_.totalLoss)
            parts << QStringLiteral("loss %1").arg(level(*analysed_.totalLoss));
    }
    if (list.edited())
        parts << QStringLiteral("edited, not saved");
    status_->setText(parts.join(QStringLiteral(" · ")));
    // The label cuts long texts, so the tooltip repeats the whole.
    status_->setToolTip(status_->text());
}

// Draws the lines behind the selected event's loss and names the method and the value.
void AnalysisPanel::showSelectedFits()
{
    // Cleared first, so that each early return below leaves no lines or text of an earlier
    // selection.
    measurement_->clear();
    plot_->setFitLines({});
    const auto row = selectedRow();
    if (!record() || !row || *row >= shownList().rows.size())
        return;
    // The measured events have an index of their own, which need not be the table's row; a row
    // without one has nothing to draw.
    const MeasuredList measured = measuredList(shownList(), analysed_, *row);
    if (!measured.index)
        return;
    const auto loss = analysis::eventLoss(input_, measured.events, *measured.index);
    if (!loss)
        return;
    const double at = measured.events.events[*measured.index].position;
    std::vector<TracePlot::FitLine> lines;
    // Either side may lack a line. Where there is one, it is drawn in two parts: over the samples
    // it was fitted to, and, flagged true, carried on to the event.
    if (loss->before) {
        const auto& l = *loss->before;
        const double from = analysis::metresAt(input_, l.first);
        const double to = analysis::metresAt(input_, l.last);
        lines.push_back({from, l.at(from), to, l.at(to), false});
        lines.push_back({to, l.at(to), at, l.at(at), true});
    }
    // Carried back to the same position as the line before, so the step can be read there: 18.3 dB
    // before and 18.1 dB after stand 0.2 dB apart.
    if (loss->after) {
        const auto& l = *loss->after;
        const double from = analysis::metresAt(input_, l.first);
        const double to = analysis::metresAt(input_, l.last);
        lines.push_back({at, l.at(at), from, l.at(from), true});
        lines.push_back({from, l.at(from), to, l.at(to), false});
    }
    plot_->setFitLines(std::move(lines));
    const bool leastSquares = loss->method == analysis::LossMethod::LeastSquares;
    // The event's name comes from the table's first column, so it agrees with the numbering
    // refresh() gave the rows.
    measurement_->setText(QStringLiteral("Event %1: %2 loss %3")
                              .arg(model_->data(model_->index(static_cast<int>(*row), 0)).toString(),
                                   leastSquares ? QStringLiteral("LSA") : QStringLiteral("two-point"),
                                   level(loss->loss)));
}

} // namespace app
