// The link map above the plot: the events of the trace shown (stored or analysed, as the
// event table lists them) drawn as the report page draws them, coloured by their verdict
// while a profile is chosen.
#pragma once

#include "report/linkMap.h"

#include <QStringList>
#include <QWidget>

namespace app {

// What one painting of the map drew: its icons and every text, for the tests and the tooltip.
struct LinkMapDrawing {
    int icons = 0;
    QStringList texts;
};

// Paints `map` into `area` at the painter's font, in `ink` where no verdict colours it.
LinkMapDrawing paintLinkMap(QPainter& painter, const report::LinkMap& map, const QRectF& area, const QColor& ink);

class LinkMapView : public QWidget {
    Q_OBJECT
public:
    explicit LinkMapView(QWidget* parent = nullptr);

    void setMap(report::LinkMap map);
    void clear();
    const report::LinkMap& map() const { return map_; }
    // What the last paint drew.
    const LinkMapDrawing& drawn() const { return drawn_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    report::LinkMap map_;
    LinkMapDrawing drawn_;
};

} // namespace app
