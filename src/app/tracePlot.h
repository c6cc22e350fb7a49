// The interactive trace plot of the "Plot" tab: painted at the widget's own size and
// pixel ratio from the same model and layout as the report's image, with zoom, pan, a
// cursor readout and the two markers A and B.
//
// Mouse and keys: the wheel zooms the distance around the cursor (with Shift the level);
// a left drag zooms to the rubber band; the middle button or Space with the left button
// pans; a double-click, Home or fit() shows the whole trace; + and - zoom the distance.
// A left click places marker A, then B, then moves the nearer of them; dragging a marker
// moves it; a click on an event number reports that event.
#pragma once

#include "plot/plot.h"

#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

class TracePlot : public QWidget {
    Q_OBJECT
public:
    // One sample of the trace.
    struct Sample {
        std::size_t index = 0;
        double metres = 0;
        double level = 0; // dB
    };
    enum Marker { A = 0, B = 1 };
    // A fitted line drawn over the trace, in metres and dB (solid over the samples
    // fitted, dashed where it is carried to the event).
    struct FitLine {
        double fromMetres = 0;
        double fromLevel = 0;
        double toMetres = 0;
        double toLevel = 0;
        bool dashed = false;
    };

    explicit TracePlot(QWidget* parent = nullptr);

    // Shows the model as a whole; markers and highlight are cleared.
    void setModel(plot::PlotModel model);
    void clear();
    bool hasTrace() const { return !model_.trace.empty(); }
    const plot::PlotModel& model() const { return model_; }

    const plot::PlotViewport& viewport() const { return view_; }
    void setViewport(plot::PlotViewport view);
    plot::PlotViewport fitViewport() const;
    void fit();
    // Scales the visible span by `factor` (below 1 zooms in) keeping the value under `pixel` in place.
    void zoomAround(QPointF pixel, double factor, Qt::Orientation orientation);
    // Zooms to the event and makes its marker stand out.
    void zoomToEvent(std::int64_t number);
    void setHighlighted(std::optional<std::int64_t> number);
    // Replaces the event markers (another list of events), keeping the view and markers A and B.
    void setEventMarkers(std::vector<plot::EventMarker> markers);
    void setFitLines(std::vector<FitLine> lines);
    std::optional<std::int64_t> highlighted() const { return highlighted_; }

    // The sample nearest to a distance, or nothing without a trace.
    std::optional<Sample> sampleNear(double metres) const;
    std::optional<Sample> marker(Marker which) const;
    void setMarker(Marker which, double metres);
    std::optional<Sample> cursorSample() const { return cursor_; }

    // Where a point lands in the widget, and the layout the last paint used.
    QPointF pixelFor(double metres, double level) const;
    const plot::PlotLayout& layout() const;

signals:
    void viewportChanged();
    void cursorChanged();
    void markersChanged();
    void eventClicked(std::int64_t number);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Drag { None, Pending, Band, Pan, MoveMarker };

    void invalidate();
    const QPixmap& base() const;
    void clampView(plot::PlotViewport& view) const;
    void updateCursor(QPointF pixel);
    void clickAt(QPointF pixel);
    std::optional<Marker> markerUnder(QPointF pixel) const;
    void paintOverlay(QPainter& painter, const plot::PlotLayout& layout) const;

    plot::PlotModel model_;
    plot::PlotViewport view_;
    std::optional<std::int64_t> highlighted_;
    std::array<std::optional<std::size_t>, 2> markers_; // sample indices
    std::optional<Sample> cursor_;
    std::vector<FitLine> fitLines_;

    // The plot without the cursor, markers A/B and rubber band, as last painted.
    mutable QPixmap base_;
    mutable plot::PlotLayout layout_;
    mutable bool baseValid_ = false;
    mutable bool layoutValid_ = false;

    Drag drag_ = Drag::None;
    Marker dragged_ = A;
    QPointF pressAt_;
    QPointF lastAt_;
    bool spaceHeld_ = false;
};

} // namespace app
