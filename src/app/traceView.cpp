#include "app/traceView.h"

#include "app/analysisPanel.h"
#include "sor/fiberEnd.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace app {
namespace {

QString level(double dB)
{
    return QStringLiteral("%1 dB").arg(dB, 0, 'f', 3);
}

} // namespace

QString warningWords(const sor::Warning& warning)
{
    if (warning.kind == sor::WarningKind::ChecksumMismatch)
        return QStringLiteral("The file's checksum does not match: it may have been changed after the measurement");
    return QString::fromStdString(warning.text);
}

QString traceSummary(const sor::OtdrRawData& record, const std::vector<sor::Warning>& warnings, plot::DistanceUnit unit)
{
    QStringList parts;
    // The nearest end-of-fibre event, as on the form and the report.
    if (const auto end = sor::fiberEndMetres(record))
        parts << QStringLiteral("Fibre length %1").arg(formatDistance(*end, unit));
    if (!record.FixedParams.Range.empty() && std::isfinite(record.FixedParams.Range.front()))
        parts << QStringLiteral("Scan range %1")
                     .arg(formatDistance(record.FixedParams.Range.front() / sor::kScaledPerMetre, unit));
    // The stored total loss is read from a fixed place that not every writer fills; a
    // value no OTDR could measure (our bound) is not shown.
    constexpr double kMostLoss = 100.0;
    if (record.TotalLoss && *record.TotalLoss > 0 && *record.TotalLoss <= kMostLoss)
        parts << QStringLiteral("Total loss %1 dB").arg(*record.TotalLoss, 0, 'f', 3);
    if (record.ORL && *record.ORL > 0 && std::isfinite(*record.ORL))
        parts << QStringLiteral("ORL %1 dB").arg(*record.ORL, 0, 'f', 2);
    parts << (record.Events.size() == 1 ? QStringLiteral("1 event")
                                        : QStringLiteral("%1 events").arg(record.Events.size()));
    if (!warnings.empty()) {
        const QString first = warningWords(warnings.front());
        parts << (warnings.size() == 1 ? QStringLiteral("Warning: %1").arg(first)
                                       : QStringLiteral("%1 warnings: %2 …").arg(warnings.size()).arg(first));
    }
    return parts.join(QStringLiteral(" · "));
}

TraceView::TraceView(QWidget* parent) : QWidget(parent)
{
    plot_ = new TracePlot(this);
    plot_->setObjectName(QStringLiteral("tracePlot"));

    fitButton_ = new QToolButton(this);
    fitButton_->setObjectName(QStringLiteral("fitButton"));
    fitButton_->setText(QStringLiteral("Fit"));
    fitButton_->setToolTip(QStringLiteral("Show the whole trace (Home, or double-click the plot)"));
    connect(fitButton_, &QToolButton::clicked, plot_, &TracePlot::fit);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("cursorReadout"));
    readout_->setMinimumWidth(readout_->fontMetrics().horizontalAdvance(QStringLiteral("000.0000 km  -00.000 dB")));
    markerReadout_ = new QLabel(this);
    markerReadout_->setObjectName(QStringLiteral("markerReadout"));
    markerReadout_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(fitButton_);
    bar->addWidget(readout_);
    bar->addWidget(markerReadout_, 1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("traceSummary"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    events_ = new EventTableModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("eventTable"));
    table_->setModel(events_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(summary_);
    analysis_ = new AnalysisPanel(plot_, table_, events_, lower);
    analysis_->setObjectName(QStringLiteral("analysisPanel"));
    lowerLayout->addWidget(analysis_);
    lowerLayout->addWidget(table_);

    // The plot takes most of the height; the table can be dragged taller.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(plot_);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    connect(plot_, &TracePlot::cursorChanged, this, &TraceView::showCursor);
    connect(plot_, &TracePlot::markersChanged, this, &TraceView::showMarkers);
    connect(plot_, &TracePlot::eventClicked, this, &TraceView::selectEvent);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TraceView::rowSelected);
    clear();
}

void TraceView::setTrace(const sor::OtdrRawData& record, const std::vector<sor::Warning>& warnings,
                         const QImage& reportImage)
{
    image_ = reportImage;
    plot::PlotModel model = plot::buildPlotModel(record);
    const plot::DistanceUnit unit = model.unit;
    plot_->setModel(std::move(model));
    events_->setEvents(record.Events, unit);
    summary_->setText(traceSummary(record, warnings, unit));
    QStringList lines;
    for (const auto& w : warnings)
        lines << warningWords(w);
    summary_->setToolTip(lines.join(QLatin1Char('\n')));
    fitButton_->setEnabled(true);
}

void TraceView::clear()
{
    image_ = QImage();
    plot_->clear();
    events_->clear();
    analysis_->clear();
    summary_->clear();
    summary_->setToolTip({});
    fitButton_->setEnabled(false);
}

void TraceView::showCursor()
{
    const auto sample = plot_->cursorSample();
    readout_->setText(
        sample ? QStringLiteral("%1  %2").arg(formatDistance(sample->metres, plot_->model().unit), level(sample->level))
               : QString());
}

void TraceView::showMarkers()
{
    markerReadout_->setText(markerReadoutText(plot_->marker(TracePlot::A), plot_->marker(TracePlot::B),
                                              plot_->model().unit, analysis_->input()));
}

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
    const int row = events_->rowOf(number);
    if (row < 0)
        return;
    selectingFromPlot_ = true;
    table_->selectRow(row);
    table_->scrollTo(events_->index(row, 0));
    selectingFromPlot_ = false;
}

} // namespace app
