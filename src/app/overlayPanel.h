// The list of traces on the plot beside it, shown once a further trace is added: each
// trace with its colour, a box that hides or shows it, and the selected one is the trace
// that markers A and B read. "Remove" takes the selected further trace away, "Clear" all.
#pragma once

#include "app/tracePlot.h"

#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace app {

// At most this many further traces lie on the plot at once.
inline constexpr std::size_t kMaxOverlays = 10;

class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    explicit OverlayPanel(TracePlot* plot, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* clearButton() const { return clear_; }

signals:
    // A further trace was removed (`index` among the overlays as they were) or all were.
    void overlayRemoved(std::size_t index);
    void overlaysCleared();

private:
    // Lists the plot's traces again, keeping the marked one selected.
    void refresh();
    void itemChanged(QListWidgetItem* item);
    void selectionChanged();

    TracePlot* plot_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* clear_ = nullptr;
    bool refreshing_ = false;
};

} // namespace app
