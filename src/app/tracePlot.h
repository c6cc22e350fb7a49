// The interactive trace plot of the "Plot" tab: painted at the widget's own size and
// pixel ratio from the same model and layout as the report's image, with zoom, pan, a
// cursor readout and the two markers A and B.
//
// Mouse and keys: the wheel zooms the distance around the cursor (with Shift the level);
// a left drag zooms to the rubber band; the middle button or Space with the left button
// pans; a double-click, Home or fit() shows the fibre with a margin beyond its end (the
// whole trace when it has no end event); + and - zoom the distance, the arrow keys move the active marker by one sample
// (with Shift ten). A left click places marker A, then B, then moves the nearer of them; dragging a marker moves it; a
// click on an event number reports that event; a right click offers a menu.
#pragma once

#include "plot/plot.h"

#include <QElapsedTimer>
#include <QPixmap>

class QMenu;
#include <QPointF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

    // Shows the model fitted; markers and highlight are cleared. `fibreEnd` (metres)
    // is where the fitted view stops, plus a margin.
    void setModel(plot::PlotModel model, std::optional<double> fibreEnd = std::nullopt);
    void clear();
    bool hasTrace() const { return !model_.trace.empty(); }
    const plot::PlotModel& model() const { return model_; }

    const plot::PlotViewport& viewport() const { return view_; }
    void setViewport(plot::PlotViewport view);
    // The fibre and a tenth of its length beyond (never past the trace); the whole
    // trace without a fibre end. Levels span the samples it shows.
    plot::PlotViewport fitViewport() const;
    // The whole trace: the farthest the view zooms out or pans.
    plot::PlotViewport fullViewport() const;
    void fit();
    // Scales the visible span by `factor` (below 1 zooms in) keeping the value under `pixel` in place.
    void zoomAround(QPointF pixel, double factor, Qt::Orientation orientation);
    // Zooms to the event and makes its marker stand out.
    void zoomToEvent(std::int64_t number);
    // Zooms to a distance (an event of the pair), with the levels of every trace shown there.
    void zoomToDistance(double metres);
    void setHighlighted(std::optional<std::int64_t> number);
    // Replaces the event markers (another list of events), keeping the view and markers A and B.
    void setEventMarkers(std::vector<plot::EventMarker> markers);
    void setFitLines(std::vector<FitLine> lines);
    std::optional<std::int64_t> highlighted() const { return highlighted_; }

    // Further traces drawn with the main one, each in its own colour, with a legend
    // (another fibre, a reference, the other end). Opening another trace clears them.
    // The legend's name for the trace opened.
    void setTraceName(std::string name);
    void addOverlay(std::string name, std::vector<std::pair<double, double>> points,
                    std::optional<double> fibreEnd = std::nullopt);
    void setOverlayVisible(std::size_t index, bool visible);
    void removeOverlay(std::size_t index);
    void clearOverlays();
    // The trace markers A and B read: the main one (nullopt) or an overlay. The markers
    // keep their distances, moved to the nearest sample of that trace.
    void setMarkedTrace(std::optional<std::size_t> overlay);
    std::optional<std::size_t> markedTrace() const { return markedTrace_; }

    // The sample nearest to a distance on the marked trace, or nothing without a trace.
    std::optional<Sample> sampleNear(double metres) const;
    std::optional<Sample> marker(Marker which) const;
    void setMarker(Marker which, double metres);
    // The marker the arrow keys move: the one placed or moved last.
    Marker activeMarker() const { return active_; }
    // Moves the active marker by `samples` (placing A in the view's middle when there is none).
    void stepActiveMarker(int samples);
    std::optional<Sample> cursorSample() const { return cursor_; }

    // The right-click menu for a click at `pixel`: "Set A here", "Set B here",
    // "Zoom to event" (the event nearest the click, when one is near), "Fit".
    QMenu* contextMenuAt(QPointF pixel, QWidget* parent);

    // Where a point lands in the widget, and the layout the last paint used.
    QPointF pixelFor(double metres, double level) const;
    const plot::PlotLayout& layout() const;

signals:
    void viewportChanged();
    void cursorChanged();
    void markersChanged();
    void eventClicked(std::int64_t number);
    void overlaysChanged();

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
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Drag { None, Pending, Band, Pan, MoveMarker };

    void invalidate();
    const QPixmap& base() const;
    void clampView(plot::PlotViewport& view) const;
    // The lowest and highest level of the shown traces' samples within `distances`, or
    // nothing when none lies there.
    std::optional<plot::AxisRange> levelsWithin(plot::AxisRange distances) const;
    void updateCursor(QPointF pixel);
    void clickAt(QPointF pixel);
    std::optional<Marker> markerUnder(QPointF pixel) const;
    std::optional<std::int64_t> eventNear(QPointF pixel) const;
    void paintOverlay(QPainter& painter, const plot::PlotLayout& layout) const;
    const std::vector<std::pair<double, double>>& markedPoints() const;
    bool markedSorted() const;
    // After the overlays changed: ranges refitted, the view kept where it still fits.
    void overlaysEdited();

    plot::PlotModel model_;
    plot::PlotViewport view_;
    std::optional<std::int64_t> highlighted_;
    std::array<std::optional<std::size_t>, 2> markers_;            // sample indices
    std::array<std::optional<std::size_t>, 2> markersBeforeClick_; // undone when the click turns out a double-click
    Marker activeBeforeClick_ = A;
    QElapsedTimer lastClick_; // when the last click placed or moved a marker
    Marker active_ = A;
    std::optional<double> fibreEnd_; // metres
    std::optional<std::size_t> markedTrace_;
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
