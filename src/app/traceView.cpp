/*
 * Builds the widgets that show one trace (plot, link map, summary line, event table) and keeps
 * them in step. setTrace fills them from a record and drops further traces; setVerdict follows
 * with the judgement. Further traces are overlays on the plot, and overlayInputs_ holds one entry
 * per overlay at the same index, so the two must grow and shrink together. otherEnd_ is the index
 * of the overlay measured from the far end; while it is set, the pair's table, summary and map
 * stand in for the trace's own. Selections pass both ways between plot and table, and
 * selectingFromPlot_ tells which side began.
 */
#include "app/traceView.h"

#include "app/analysisPanel.h"
#include "app/elidedLabel.h"
#include "app/linkMapView.h"
#include "app/overlayPanel.h"
#include "app/pairTable.h"
#include "batch/pairPage.h"
#include "report/report.h"
#include "sor/fiberEnd.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace app {
namespace {

QString level(double dB)
{
    return QStringLiteral("%1 dB").arg(signedFixed(dB, 3));
}

// The zoom-out button passes the reciprocal, 1 / 0.5 = 2, so the two factors multiply to 1.
constexpr double kLevelStep = 0.5;      // level span kept per press of the "levels" zoom-in button
constexpr double kMostTableShare = 0.6; // of the view's height that the events take by default: the plot keeps the rest

} // namespace

QString warningWords(const sor::Warning& warning)
{
    if (warning.kind == sor::WarningKind::ChecksumMismatch)
        return QStringLiteral("The file's checksum does not match: it may have been changed after the measurement");
    return QString::fromStdString(warning.text);
}

// Gathers the parts in a fixed order and joins them at the end, so a value the record lacks leaves
// no stray separator. The event count is there even for a record without events, as "0 events".
QString traceSummary(const sor::OtdrRawData& record, const std::vector<sor::Warning>& warnings, plot::DistanceUnit unit)
{
    QStringList parts;
    // The nearest end-of-fibre event, as on the form and the report.
    if (const auto end = sor::fiberEndMetres(record))
        parts << QStringLiteral("Fibre length %1").arg(formatDistance(*end, unit));
    if (const auto range = sor::scanRangeMetres(record.FixedParams))
        parts << QStringLiteral("Scan range %1").arg(formatDistance(*range, unit));
    // The stored total loss is read from a fixed place that not every writer fills; a
    // value no OTDR could measure (our bound) is not shown.
    constexpr double kMostLoss = 100.0;
    // A NaN is left out too, since it fails the comparison with 0. So 0 and 250 are dropped, while
    // 100 is shown as "100.000 dB".
    if (record.TotalLoss && *record.TotalLoss > 0 && *record.TotalLoss <= kMostLoss)
        parts << QStringLiteral("Total loss %1 dB").arg(*record.TotalLoss, 0, 'f', 3);
    // There is no upper bound here; NaN already fails the first comparison, which leaves infinity
    // for isfinite to refuse.
    if (record.ORL && *record.ORL > 0 && std::isfinite(*record.ORL))
        parts << QStringLiteral("ORL %1 dB").arg(*record.ORL, 0, 'f', 2);
    parts << (record.Events.size() == 1 ? QStringLiteral("1 event")
                                        : QStringLiteral("%1 events").arg(record.Events.size()));
    // One warning is quoted to keep the line short; setTrace lists them all in the tooltip.
    if (!warnings.empty()) {
        const QString first = warningWords(warnings.front());
        // The warning's text is filled in last, so a percent sequence inside it is not taken for a
        // place marker.
        parts << (warnings.size() == 1 ? QStringLiteral("Warning: %1").arg(first)
                                       : QStringLiteral("%1 warnings: %2 …").arg(warnings.size()).arg(first));
    }
    return parts.join(QStringLiteral(" · "));
}

// Both texts go into one arg call, so a "%2" inside a profile title stays as it is instead of
// being replaced by the reason.
QString verdictText(const profile::TraceVerdict& verdict, const QString& profileTitle)
{
    return QStringLiteral("Profile: %1 · %2").arg(profileTitle, QString::fromStdString(verdict.reason()));
}

// Results are keyed by event number, so of two events with the same number the later one is kept.
// An event with no failed check and no failing bend gets an empty text.
std::map<std::int64_t, EventJudgement> eventJudgements(const profile::TraceVerdict& verdict)
{
    std::map<std::int64_t, EventJudgement> results;
    for (const profile::EventVerdict& e : verdict.events) {
        QStringList failed;
        for (const profile::Check& c : e.checks)
            if (!c.pass)
                failed << QString::fromStdString(profile::checkText(c));
        // The bend at this event: the nearest of the fibre's.
        const auto nearest = std::min_element(
            verdict.bends.begin(), verdict.bends.end(), [&e](const profile::Bend& a, const profile::Bend& b) {
                // Compares distances to the event: for one at 2169 with bends at 2100 and 2171 the
                // distances are 69 and 2, so the second is taken. At equal distances the bend
                // listed first is kept.
                return std::abs(a.position - e.position) < std::abs(b.position - e.position);
            });
        // A bend is listed as a failure when the verdict counts bends as failing, not merely
        // because the event has one. The test against end() covers a verdict without bends, where
        // there is nothing to dereference.
        if (e.bend && verdict.bendsFail && nearest != verdict.bends.end())
            failed << QString::fromStdString(profile::bendText(*nearest));
        results[e.number] = {e.pass, failed.join(QLatin1Char('\n'))};
    }
    return results;
}

// Creates the widgets in the order they need each other: the analysis panel takes the plot, table
// and event model, the overlay panel the plot. Signals are connected once both ends exist, and the
// closing clear() sets the empty state, which touches nearly all the members, so it has to stay
// last. Every widget has a Qt parent that deletes it; the member pointers own nothing.
TraceView::TraceView(QWidget* parent) : QWidget(parent)
{
    plot_ = new TracePlot(this);
    plot_->setObjectName(QStringLiteral("tracePlot"));

    fitButton_ = new QToolButton(this);
    fitButton_->setObjectName(QStringLiteral("fitButton"));
    fitButton_->setText(QStringLiteral("Fit"));
    fitButton_->setToolTip(QStringLiteral("Show the fibre and a margin past its end (Home, or double-click the plot)"));
    connect(fitButton_, &QToolButton::clicked, plot_, &TracePlot::fit);

    // Zooming the levels has buttons of its own; Shift+wheel does the same at the cursor.
    levelsInButton_ = new QToolButton(this);
    levelsInButton_->setObjectName(QStringLiteral("levelsInButton"));
    levelsInButton_->setText(QStringLiteral("↕+"));
    levelsInButton_->setToolTip(QStringLiteral("Zoom in on the levels (Shift+wheel over the plot)"));
    // A button press has no cursor position to zoom at, so the centre of the data area stands in
    // for it.
    connect(levelsInButton_, &QToolButton::clicked, this,
            [this] { plot_->zoomAround(plot_->layout().dataArea.center(), kLevelStep, Qt::Vertical); });
    levelsOutButton_ = new QToolButton(this);
    levelsOutButton_->setObjectName(QStringLiteral("levelsOutButton"));
    levelsOutButton_->setText(QStringLiteral("↕−"));
    levelsOutButton_->setToolTip(QStringLiteral("Zoom out on the levels (Shift+wheel over the plot)"));
    connect(levelsOutButton_, &QToolButton::clicked, this,
            [this] { plot_->zoomAround(plot_->layout().dataArea.center(), 1 / kLevelStep, Qt::Vertical); });

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("cursorReadout"));
    // Room for a full-width reading is reserved, so the marker text beside it does not shift as
    // digits come and go or when the readout empties.
    readout_->setMinimumWidth(
        readout_->fontMetrics().horizontalAdvance(QStringLiteral("Cursor 000.0000 km  -00.000 dB")));
    markerReadout_ = new ElidedLabel(this);
    markerReadout_->setObjectName(QStringLiteral("markerReadout"));
    markerReadout_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(fitButton_);
    bar->addWidget(levelsInButton_);
    bar->addWidget(levelsOutButton_);
    bar->addWidget(readout_);
    bar->addWidget(markerReadout_, 1);

    summary_ = new ElidedLabel(this);
    summary_->setObjectName(QStringLiteral("traceSummary"));

    events_ = new EventTableModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("eventTable"));
    table_->setModel(events_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    pairEvents_ = new PairTableModel(this);
    pairTable_ = new QTableView(this);
    pairTable_->setObjectName(QStringLiteral("pairTable"));
    pairTable_->setModel(pairEvents_);
    pairTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    pairTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    pairTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pairTable_->verticalHeader()->setVisible(false);
    // tableHeightFor measures the event table even while the pair's table is the one shown, so
    // both need the same row height.
    pairTable_->verticalHeader()->setDefaultSectionSize(table_->verticalHeader()->defaultSectionSize());
    pairTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    pairTable_->hide();

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(summary_);
    analysis_ = new AnalysisPanel(plot_, table_, events_, lower);
    analysis_->setObjectName(QStringLiteral("analysisPanel"));
    lowerLayout->addWidget(analysis_);
    lowerLayout->addWidget(table_);
    lowerLayout->addWidget(pairTable_);

    // The plot takes what the table leaves; the table starts tall enough for every
    // row of a typical trace, and the handle between them shows and drags.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("viewSplitter"));
    // The list of traces stands beside the plot once a further trace is added.
    // The link map stands above the plot, over its whole width.
    auto* upper = new QWidget(this);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    linkMap_ = new LinkMapView(upper);
    linkMap_->setObjectName(QStringLiteral("linkMap"));
    upperLayout->addWidget(linkMap_);
    auto* plotRow = new QHBoxLayout;
    overlays_ = new OverlayPanel(plot_, upper);
    overlays_->setObjectName(QStringLiteral("overlayPanel"));
    overlays_->setMaximumWidth(220);
    plotRow->addWidget(plot_, 1);
    plotRow->addWidget(overlays_);
    upperLayout->addLayout(plotRow, 1);
    splitter_->addWidget(upper);
    splitter_->addWidget(lower);
    // A change of height goes to the plot's side. Once the user has dragged the handle, these
    // factors alone share it out, as resizeEvent then leaves the sizes as they are.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(5);
    splitter_->setStyleSheet(
        QStringLiteral("QSplitter::handle:vertical { background: palette(midlight); "
                       "border-top: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }"));
    // Handle 0 belongs to the first widget and stays hidden; the one between the two parts is
    // handle 1, which exists once both have been added.
    splitter_->handle(1)->setToolTip(QStringLiteral("Drag to share the height between the plot and the events"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(splitter_, 1);

    // QSplitter emits this when the handle is moved, not for setSizes, so the sizes set by
    // sizeTableToRows do not count as the user's choice.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { splitterDragged_ = true; });
    connect(plot_, &TracePlot::cursorChanged, this, &TraceView::showCursor);
    connect(plot_, &TracePlot::markersChanged, this, &TraceView::showMarkers);
    connect(plot_, &TracePlot::eventClicked, this, &TraceView::selectEvent);
    // The selection model is made by setModel, so this has to follow it; giving the table another
    // model later would need a new connection.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TraceView::rowSelected);
    connect(pairTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TraceView::pairRowSelected);
    connect(overlays_, &OverlayPanel::overlayRemoved, this, &TraceView::overlayRemoved);
    // Stored or analysed, edited or judged: the map follows the table.
    connect(events_, &QAbstractItemModel::modelReset, this, &TraceView::showLinkMap);
    connect(events_, &QAbstractItemModel::dataChanged, this, &TraceView::showLinkMap);
    connect(events_, &QAbstractItemModel::rowsInserted, this, &TraceView::showLinkMap);
    connect(events_, &QAbstractItemModel::rowsRemoved, this, &TraceView::showLinkMap);
    // Clearing all overlays arrives as one signal without an index, so the inputs go together.
    // closeOtherEnd does nothing when no other end was among them.
    connect(overlays_, &OverlayPanel::overlaysCleared, this, [this] {
        overlayInputs_.clear();
        closeOtherEnd();
    });
    clear();
}

void TraceView::setTraceName(const QString& name)
{
    plot_->setTraceName(name.toStdString());
}

bool TraceView::addTrace(const QString& name, const sor::OtdrRawData& record)
{
    // Without an open trace there is nothing to lay another over, so that also returns false. Both
    // tests come before overlayInputs_ grows, which keeps it as long as the plot's list.
    if (!plot_->hasTrace() || plot_->model().overlays.size() >= kMaxOverlays)
        return false;
    std::vector<std::pair<double, double>> points;
    points.reserve(record.DataPoints.size());
    for (const auto& [distance, dB] : record.DataPoints)
        points.emplace_back(sor::metresOf(distance), dB);
    // Takes the slot with the index the overlay is about to get; showMarkers looks it up by that
    // index.
    overlayInputs_.emplace_back(analysis::traceInput(record));
    plot_->addOverlay(name.toStdString(), std::move(points), sor::fiberEndMetres(record));
    return true;
}

// Takes down an earlier other end, adds the turned trace as an overlay, then swaps table, map and
// summary to the pair. It returns without a message when no trace is open, the pairing failed or
// the overlays are full; showsOtherEnd() tells whether anything is shown.
void TraceView::showOtherEnd(const QString& name, const sor::OtdrRawData& traceBA, const bidir::Result& pair,
                             const QString& path)
{
    if (!plot_->hasTrace() || pair.error)
        return;
    // overlayRemoved finds its argument equal to otherEnd_, so besides dropping the input it
    // closes the pair's view. This happens before the limit is tested, so a replacement can use
    // the slot set free.
    if (otherEnd_) {
        const std::size_t old = *otherEnd_;
        plot_->removeOverlay(old);
        overlayRemoved(old);
    }
    if (plot_->model().overlays.size() >= kMaxOverlays)
        return;
    // An empty entry still fills the slot: without it the inputs of overlays added later would sit
    // one index too low.
    overlayInputs_.emplace_back(std::nullopt);
    // The count before adding is the new overlay's index: with two overlays present (0 and 1) the
    // other end becomes 2.
    otherEnd_ = plot_->model().overlays.size();
    otherEndPath_ = path;
    plot_->addOverlay(name.toStdString(), bidir::turnedSamples(traceBA, pair), pair.fiberLengthAB);
    pairEvents_->setPair(pair, plot_->model().unit);
    // Set here directly, since showLinkMap returns early while otherEnd_ has a value. The false
    // marks the map as drawn without a verdict.
    linkMap_->setMap(report::linkMap(batch::pairSection(pair), false));
    table_->hide();
    analysis_->hide();
    pairTable_->show();
    // Must be ready before showSummary, which shows this line while otherEnd_ is set.
    pairLine_ = pairSummary(pair, plot_->model().unit);
    showSummary();
    // The pair's table has its own number of rows, so heights dragged for the event table no
    // longer apply.
    splitterDragged_ = false;
    sizeTableToRows();
}

// Brings back the event table, the analysis controls, the summary and the map. The overlay and its
// entry in overlayInputs_ are not touched here; the callers in this class deal with those.
void TraceView::closeOtherEnd()
{
    if (!otherEnd_)
        return;
    // Reset before the rest: showSummary, showLinkMap and sizeTableToRows choose between pair and
    // trace by it, and would go on showing the pair.
    otherEnd_.reset();
    otherEndPath_.clear();
    pairEvents_->clear();
    pairTable_->hide();
    table_->show();
    analysis_->show();
    pairLine_.clear();
    showSummary();
    showLinkMap();
    sizeTableToRows();
}

void TraceView::overlayRemoved(std::size_t index)
{
    if (index < overlayInputs_.size())
        overlayInputs_.erase(overlayInputs_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing an overlay moves the later ones down by one. With the other end at 2, removing 0
    // makes it 1, removing 2 closes the pair's view, and removing 3 changes nothing.
    if (otherEnd_ && *otherEnd_ == index)
        closeOtherEnd();
    else if (otherEnd_ && *otherEnd_ > index)
        --*otherEnd_;
    // The trace the markers read may have gone or changed its index, so the figures are worked out
    // again.
    showMarkers();
}

// Clearing the selection leaves the zoom alone; there is no highlight to take away as in
// rowSelected.
void TraceView::pairRowSelected()
{
    const QModelIndexList rows = pairTable_->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        plot_->zoomToDistance(pairEvents_->positionAt(rows.front().row()));
}

void TraceView::setTrace(const sor::OtdrRawData& record, const std::vector<sor::Warning>& warnings,
                         const QImage& reportImage)
{
    image_ = reportImage;
    plot::PlotModel model = plot::buildPlotModel(record);
    // Copied before the model is moved into the plot, because the table and the summary must use
    // the same unit as the axis.
    const plot::DistanceUnit unit = model.unit;
    plot_->setModel(std::move(model), sor::fiberEndMetres(record));
    // A new trace comes alone: further traces and the other end go with the old one.
    overlayInputs_.clear();
    // If a pair was shown, this puts the previous trace's summary back for a moment; the texts set
    // below replace it.
    closeOtherEnd();
    events_->setEvents(record.Events, unit);
    summaryText_ = traceSummary(record, warnings, unit);
    verdictLine_.clear(); // until the new trace is judged
    summary_->setText(summaryText_);
    // The whole line, then each warning in full: the line itself may be cut to the window.
    QStringList lines{summaryText_};
    for (const auto& w : warnings)
        lines << warningWords(w);
    summaryTip_ = lines.join(QLatin1Char('\n'));
    summary_->setToolTip(summaryTip_);
    for (QToolButton* button : {fitButton_, levelsInButton_, levelsOutButton_})
        button->setEnabled(true);
    sizeTableToRows();
}

void TraceView::setVerdict(const std::optional<profile::TraceVerdict>& verdict, const QString& profileTitle)
{
    // No verdict passes an empty map, so results of an earlier profile do not stay in the table.
    events_->setResults(verdict ? eventJudgements(*verdict) : std::map<std::int64_t, EventJudgement>{});
    table_->setColumnHidden(EventTableModel::Result, !verdict);
    // With no trace shown summaryText_ is empty, and the verdict line stays empty with it.
    verdictLine_ = verdict && !summaryText_.isEmpty() ? verdictText(*verdict, profileTitle) : QString();
    // Has to be stored before showLinkMap, which reads it. A redraw set off by setResults above
    // would still have used the previous verdict, hence the explicit call at the end.
    verdict_ = verdict;
    showSummary();
    showLinkMap();
}

// Builds the map from the event model, not from the record, so that edited, inserted and analysed
// events appear as the table has them.
void TraceView::showLinkMap()
{
    if (otherEnd_)
        return; // the pair's map stays while the other end is shown
    std::vector<report::EventRow> rows;
    for (int r = 0; r < events_->rowCount(); ++r) {
        // A deleted row stays in the model with a mark, so it has to be skipped here.
        if (events_->editAt(r) == RowEdit::Deleted)
            continue;
        const sor::OTDREvent& e = events_->eventAt(r);
        report::EventRow row;
        row.No = e.EventNumber;
        row.Type = e.EventType;
        row.PositionM = sor::eventMetres(e);
        row.InsLossdB = e.SpliceLoss;
        row.Ghost = sor::isGhost(e);
        // Matched by event number and not by row, since rows may have been inserted or removed
        // after the judging. An event the verdict does not know keeps no result; of two with the
        // same number the later wins, as in eventJudgements.
        if (verdict_)
            for (const profile::EventVerdict& judged : verdict_->events)
                if (judged.number == row.No) {
                    report::EventResult result;
                    result.pass = judged.pass;
                    result.bend = judged.bend;
                    row.Result = result;
                }
        rows.push_back(std::move(row));
    }
    linkMap_->setMap(report::linkMap(rows, verdict_.has_value()));
}

void TraceView::showSummary()
{
    // Tested before the verdict, so a verdict set while the other end is shown appears once
    // closeOtherEnd calls this again.
    if (otherEnd_) {
        summary_->setText(pairLine_);
        summary_->setToolTip(pairLine_);
        return;
    }
    if (verdictLine_.isEmpty()) {
        summary_->setText(summaryText_);
        summary_->setToolTip(summaryTip_);
        return;
    }
    // The verdict first: a long one is what the line's end would cut.
    summary_->setText(verdictLine_ + QStringLiteral(" · ") + summaryText_);
    summary_->setToolTip(verdictLine_ + QLatin1Char('\n') + summaryTip_);
}

void TraceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!splitterDragged_)
        sizeTableToRows();
}

// An empty table is given the height of one row. With a header of 24, rows of 20, a frame of 1 and
// a scroll bar of 14, five rows need 24 + 100 + 2 + 14 = 140 pixels, and none need 60.
int TraceView::tableHeightFor(int rows) const
{
    const int header = table_->horizontalHeader()->sizeHint().height();
    const int row = table_->verticalHeader()->defaultSectionSize();
    const int scrollBar = table_->horizontalScrollBar()->sizeHint().height(); // room for one if columns overflow
    return header + std::max(rows, 1) * row + 2 * table_->frameWidth() + scrollBar;
}

// Called whenever another set of rows is shown, and by resizeEvent until the user has dragged the
// handle.
void TraceView::sizeTableToRows()
{
    const int total = splitter_->height() - splitter_->handleWidth();
    if (total <= 0)
        return;
    // Summary line and analysis controls above the table, then every row, up to a
    // share of the height.
    const int rows = otherEnd_ ? pairEvents_->rowCount() : events_->rowCount();
    // The analysis controls are hidden beside the pair's table, so they take no height then.
    const int controls = otherEnd_ ? 0 : analysis_->sizeHint().height();
    const int wanted = summary_->sizeHint().height() + controls + 8 + tableHeightFor(rows);
    // With 500 pixels to share the table's side may take 300: if it wants 240 it gets that and the
    // plot 260; if it wants 420 it gets 300 and scrolls, and the plot keeps 200.
    const int lower = std::min(wanted, static_cast<int>(total * kMostTableShare));
    splitter_->setSizes({total - lower, lower});
}

void TraceView::clear()
{
    image_ = QImage();
    plot_->clear();
    overlayInputs_.clear();
    closeOtherEnd();
    events_->clear();
    analysis_->clear();
    summary_->clear();
    summary_->setToolTip({});
    summaryText_.clear();
    summaryTip_.clear();
    // Also hides the result column and empties verdict_, so a trace opened next does not begin
    // with this one's judgement.
    setVerdict(std::nullopt);
    for (QToolButton* button : {fitButton_, levelsInButton_, levelsOutButton_})
        button->setEnabled(false);
}

void TraceView::showCursor()
{
    // Without a sample under the cursor the readout is emptied instead of keeping the last
    // reading.
    const auto sample = plot_->cursorSample();
    readout_->setText(sample ? QStringLiteral("Cursor %1  %2")
                                   .arg(formatDistance(sample->metres, plot_->model().unit), level(sample->level))
                             : QString());
}

void TraceView::showMarkers()
{
    const auto a = plot_->marker(TracePlot::A);
    const auto b = plot_->marker(TracePlot::B);
    // The least-squares figures fit the samples of the trace the markers read.
    const analysis::TraceInput* input = analysis_->input();
    // No value means that the markers read the main trace, whose input comes from the analysis
    // panel. For the other end the slot is empty and the input becomes null; keeping the main
    // trace's would fit lines to a different curve.
    if (const auto marked = plot_->markedTrace())
        input = *marked < overlayInputs_.size() && overlayInputs_[*marked] ? &*overlayInputs_[*marked] : nullptr;
    markerReadout_->setText(!a && !b ? QString::fromUtf8(kPlotHint)
                                     : markerReadoutText(a, b, plot_->model().unit, input));
}

// Passes the selected row to the plot by event number, as row positions change with edits. An
// emptied selection takes the highlight away.
void TraceView::rowSelected()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        plot_->setHighlighted(std::nullopt);
        return;
    }
    const std::int64_t number = events_->numberAt(rows.front().row());
    // A click on the plot's marker only highlights: the user is already looking there.
    if (selectingFromPlot_)
        plot_->setHighlighted(number);
    else
        plot_->zoomToEvent(number);
}

void TraceView::selectEvent(std::int64_t number)
{
    // Negative when the table has no row for this event; the selection then stays as it was.
    const int row = events_->rowOf(number);
    if (row < 0)
        return;
    // selectRow emits selectionChanged before it returns, so rowSelected runs inside that call and
    // sees the flag. It is lowered straight afterwards so that the next click in the table zooms
    // again.
    selectingFromPlot_ = true;
    table_->selectRow(row);
    table_->scrollTo(events_->index(row, 0));
    selectingFromPlot_ = false;
}

} // namespace app
