/*
 * Lists the opened trace and the overlays added to it, and turns ticks, selection and button
 * clicks into calls on the plot. The plot's model holds the state: the list is rebuilt from it by
 * refresh whenever the plot emits overlaysChanged. Row 0 is the opened trace, so overlay i sits in
 * row i + 1, and each handler subtracts 1 before calling the plot. The refreshing_ flag keeps a
 * rebuild from being taken for user input.
 */
#include "app/overlayPanel.h"

#include <QColor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {
namespace {

constexpr int kMainRow = 0; // the trace opened; the further ones follow in the order added

QIcon swatch(plot::TraceColour colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(colour.red, colour.green, colour.blue), 3));
    painter.drawLine(1, 8, 15, 8);
    return QIcon(pixmap);
}

} // namespace

OverlayPanel::OverlayPanel(TracePlot* plot, QWidget* parent) : QWidget(parent), plot_(plot)
{
    auto* title = new QLabel(QStringLiteral("Traces"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("overlayList"));
    list_->setToolTip(QStringLiteral("Tick to show a trace; markers A and B read the selected one"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    remove_ = new QPushButton(QStringLiteral("Remove"), this);
    remove_->setObjectName(QStringLiteral("removeOverlayButton"));
    remove_->setToolTip(QStringLiteral("Take the selected added trace off the plot"));
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("clearOverlaysButton"));
    clear_->setToolTip(QStringLiteral("Take every added trace off the plot"));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(remove_);
    buttons->addWidget(clear_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(plot_, &TracePlot::overlaysChanged, this, &OverlayPanel::refresh);
    connect(list_, &QListWidget::itemChanged, this, &OverlayPanel::itemChanged);
    connect(list_, &QListWidget::itemSelectionChanged, this, &OverlayPanel::selectionChanged);
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int row = list_->currentRow();
        // Covers the opened trace, which cannot be removed, and -1, which the list gives when it
        // has no current row.
        if (row <= kMainRow)
            return;
        // Row 3 is overlay 2. The index is fixed before the plot changes, because a refresh
        // rebuilds the list and moves the current row.
        const auto index = static_cast<std::size_t>(row - 1);
        plot_->removeOverlay(index);
        emit overlayRemoved(index);
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        plot_->clearOverlays();
        emit overlaysCleared();
    });
    // Fills the list at once, as the signal reports only later changes.
    refresh();
}

void OverlayPanel::refresh()
{
    const plot::PlotModel& model = plot_->model();
    setVisible(!model.overlays.empty());
    // Clearing, filling and selecting below make the list emit its own signals; without the flag,
    // they would write half-built state back to the plot.
    refreshing_ = true;
    list_->clear();
    auto* main = new QListWidgetItem(swatch(plot::kMainTraceColour), QString::fromStdString(model.traceName), list_);
    main->setFlags(main->flags() & ~Qt::ItemIsUserCheckable); // the trace opened is always shown
    for (const plot::OverlayTrace& overlay : model.overlays) {
        auto* item = new QListWidgetItem(swatch(overlay.colour), QString::fromStdString(overlay.name), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(overlay.visible ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(item->text());
    }
    const auto marked = plot_->markedTrace();
    // With overlay 0 marked, row 1 is selected; with none marked, row 0.
    list_->setCurrentRow(marked ? static_cast<int>(*marked) + 1 : kMainRow);
    // Set here as well because selectionChanged returns early during a rebuild.
    remove_->setEnabled(list_->currentRow() > kMainRow);
    clear_->setEnabled(!model.overlays.empty());
    refreshing_ = false;
}

void OverlayPanel::itemChanged(QListWidgetItem* item)
{
    const int row = list_->row(item);
    if (refreshing_ || row <= kMainRow)
        return;
    plot_->setOverlayVisible(static_cast<std::size_t>(row - 1), item->checkState() == Qt::Checked);
}

void OverlayPanel::selectionChanged()
{
    if (refreshing_)
        return;
    const int row = list_->currentRow();
    remove_->setEnabled(row > kMainRow);
    // No overlay index stands for the opened trace, so row 0 and an empty selection both pass
    // nullopt, while row 2 passes 1.
    plot_->setMarkedTrace(row > kMainRow ? std::optional<std::size_t>(static_cast<std::size_t>(row - 1))
                                         : std::nullopt);
}

} // namespace app
