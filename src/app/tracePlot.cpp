/*
 * Shows a trace with its events and handles zooming, panning and two markers. Drawing has two
 * layers: base() keeps the plot in a pixmap, and paintOverlay() draws markers, cursor, fit lines
 * and the drag band over it, so moving these needs only update(). A change to the model, the view
 * or the highlight needs invalidate(), which drops the pixmap and the layout used for pixel
 * conversions. Zooming and panning end in setViewport(), which clamps and signals. Markers are
 * sample indices into the marked trace, so they must be mapped again when another trace is marked.
 */
#include "app/tracePlot.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {
namespace {

constexpr double kWheelStep = 0.8;  // span kept per wheel notch towards the cursor
constexpr double kKeyStep = 0.5;    // span kept per + key
constexpr double kDragStart = 4.0;  // pixels a press moves before it becomes a drag
constexpr double kGrabMarker = 5.0; // pixels either side of a marker that grab it
// The closest zoom in levels, and also the least padding around them, so that a flat trace still
// gets a range with some height.
constexpr double kLeastLevelSpan = 0.01;
constexpr double kFitPadding = 0.04;      // of the level span, above and below the trace
constexpr double kFitMargin = 0.10;       // of the fibre's length, shown beyond its end
constexpr double kLeastFitMargin = 50.0;  // metres beyond the end of a very short fibre
constexpr double kNearEvent = 24.0;       // pixels from an event's line that count as "at" it
constexpr qint64 kClickSlack = 100;       // ms past the double-click interval still taken as its first click
constexpr double kScreenTraceWidth = 1.0; // pixels: crisp on screen, and the fast way to stroke

const QColor kMarkerColours[2] = {QColor(0, 90, 200), QColor(0, 140, 60)};
const char* const kMarkerNames[2] = {"A", "B"};

double span(plot::AxisRange r)
{
    return r.max - r.min;
}

// Keeps `r` within `limit`, at least `least` and at most limit's span long.
plot::AxisRange bounded(plot::AxisRange r, plot::AxisRange limit, double least)
{
    const double full = span(limit);
    // A range that already fits stays exactly as given (Fit lands where it aims).
    if (r.min >= limit.min && r.max <= limit.max && span(r) >= std::min(least, full))
        return r;
    // std::clamp needs its lower bound no greater than its upper one, so `least` gives way when
    // the whole limit is narrower than it.
    double width = std::clamp(span(r), std::min(least, full), full);
    // A NaN edge passes through the clamp, and an empty limit gives a width of 0; neither can be
    // placed, so the whole limit is shown.
    if (!std::isfinite(width) || !(width > 0))
        return limit;
    const double middle = (r.min + r.max) / 2;
    r.min = middle - width / 2;
    r.max = middle + width / 2;
    // A range over the edge is shifted, not cut: within 0..100, a range of -10..30 becomes 0..40
    // and keeps its width of 40.
    if (r.min < limit.min) {
        r.min = limit.min;
        r.max = limit.min + width;
    }
    if (r.max > limit.max) {
        r.max = limit.max;
        r.min = limit.max - width;
    }
    return r;
}

} // namespace

TracePlot::TracePlot(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and the cursor readout could
    // not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 160);
    // base() fills the whole widget, so Qt need not erase the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TracePlot::setModel(plot::PlotModel model, std::optional<double> fibreEnd)
{
    model_ = std::move(model);
    // A NaN or infinite end is treated as unknown, because fitViewport() computes the view's right
    // edge from it.
    fibreEnd_ = fibreEnd && std::isfinite(*fibreEnd) ? fibreEnd : std::nullopt;
    markedTrace_.reset();
    // Markers, the marked trace, the cursor and the highlight refer to samples, overlays or events
    // of the old model, so none of them may outlive it.
    markers_ = {};
    markersBeforeClick_ = {};
    active_ = A;
    cursor_.reset();
    fitLines_.clear();
    highlighted_.reset();
    // Needs the new model_ and fibreEnd_ in place. It is assigned directly because setViewport()
    // would return early, without a redraw, if the new trace happened to have the same view.
    view_ = fitViewport();
    invalidate();
    emit markersChanged();
    emit cursorChanged();
    emit viewportChanged();
    emit overlaysChanged();
}

void TracePlot::clear()
{
    setModel({});
}

plot::PlotViewport TracePlot::fullViewport() const
{
    plot::PlotViewport full{model_.xRange, model_.yRange};
    // Only the levels are padded: a span of 40 gets 1.6 on each side, a flat trace 0.01.
    const double pad = std::max(span(full.y) * kFitPadding, kLeastLevelSpan);
    full.y.min -= pad;
    full.y.max += pad;
    return full;
}

plot::PlotViewport TracePlot::fitViewport() const
{
    const plot::PlotViewport full = fullViewport();
    // With further traces shown, the farthest end of them all.
    std::optional<double> end = fibreEnd_;
    // Hidden overlays do not count. An overlay's end can also stand in when the open trace has no
    // end of its own.
    for (const plot::OverlayTrace& overlay : model_.overlays)
        if (overlay.visible && overlay.fiberEnd)
            end = std::max(end.value_or(*overlay.fiberEnd), *overlay.fiberEnd);
    if (!end || *end <= model_.xRange.min)
        return full;
    plot::PlotViewport fit = full;
    const double length = *end - model_.xRange.min;
    // Counting from 0, a fibre of 20000 m is shown to 22000 m, while one of 200 m gets the least
    // margin and is shown to 250 m. Neither goes beyond the data.
    fit.x.max = std::min(full.x.max, *end + std::max(length * kFitMargin, kLeastFitMargin));
    // Levels of the samples in view, so that the noise past the end does not squeeze the fibre.
    if (const auto levels = levelsWithin(fit.x)) {
        const double pad = std::max((levels->max - levels->min) * kFitPadding, kLeastLevelSpan);
        fit.y = {std::max(full.y.min, levels->min - pad), std::min(full.y.max, levels->max + pad)};
    }
    return fit;
}

std::optional<plot::AxisRange> TracePlot::levelsWithin(plot::AxisRange distances) const
{
    // The bounds start crossed, at plus and minus infinity, so that low > high afterwards means no
    // sample lay within the distances. With the running value as first argument, std::min and
    // std::max pass over a NaN level.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto take = [&](const std::vector<std::pair<double, double>>& points) {
        for (const auto& [x, level] : points) {
            if (x >= distances.min && x <= distances.max) {
                low = std::min(low, level);
                high = std::max(high, level);
            }
        }
    };
    take(model_.trace);
    for (const plot::OverlayTrace& overlay : model_.overlays)
        if (overlay.visible)
            take(overlay.points);
    if (low > high)
        return std::nullopt;
    return plot::AxisRange{low, high};
}

void TracePlot::clampView(plot::PlotViewport& view) const
{
    const plot::PlotViewport fit = fullViewport();
    // A few samples across the width at the closest zoom.
    double spacing = 1.0;
    // The average spacing stands for the real one: 10001 samples over 20000 m are 2 m apart, so
    // the view cannot get narrower than 8 m. With fewer than two samples 1 m is assumed.
    if (model_.trace.size() > 1)
        spacing = std::abs(model_.trace.back().first - model_.trace.front().first) /
                  static_cast<double>(model_.trace.size() - 1);
    view.x = bounded(view.x, fit.x, std::max(1.0, 4 * spacing));
    view.y = bounded(view.y, fit.y, kLeastLevelSpan);
}

void TracePlot::setViewport(plot::PlotViewport view)
{
    // Clamping comes before the comparison, so a zoom or pan that is already at its limit counts
    // as no change and causes neither a repaint nor a signal.
    clampView(view);
    if (view.x.min == view_.x.min && view.x.max == view_.x.max && view.y.min == view_.y.min &&
        view.y.max == view_.y.max)
        return;
    view_ = view;
    invalidate();
    emit viewportChanged();
}

void TracePlot::fit()
{
    setViewport(fitViewport());
}

void TracePlot::zoomAround(QPointF pixel, double factor, Qt::Orientation orientation)
{
    if (!hasTrace())
        return;
    const plot::PlotLayout& at = layout();
    plot::PlotViewport view = view_;
    // Both edges move towards the point under the pixel in proportion, so that point stays where
    // it is on screen. With a view of 0..1000, the point at 250 and a factor of 0.8, the view
    // becomes 50..850 and 250 is still a quarter of the way across. A factor above 1 zooms out.
    if (orientation == Qt::Horizontal) {
        const double x = at.xAt(pixel.x());
        view.x = {x - (x - view.x.min) * factor, x + (view.x.max - x) * factor};
    } else {
        const double y = at.yAt(pixel.y());
        view.y = {y - (y - view.y.min) * factor, y + (view.y.max - y) * factor};
    }
    setViewport(view);
}

void TracePlot::zoomToEvent(std::int64_t number)
{
    const auto marker = std::find_if(model_.markers.begin(), model_.markers.end(),
                                     [number](const plot::EventMarker& m) { return m.number == number; });
    if (marker == model_.markers.end())
        return;
    // Set before the zoom, so the event is highlighted even when the view is already there and
    // setViewport() does nothing.
    setHighlighted(number);
    zoomToDistance(marker->x);
}

void TracePlot::zoomToDistance(double metres)
{
    if (!hasTrace() || !std::isfinite(metres))
        return;
    // About a hundredth of the trace, and never fewer than a few dozen samples.
    double spacing = 1.0;
    if (model_.trace.size() > 1)
        spacing = span(model_.xRange) / static_cast<double>(model_.trace.size() - 1);
    // The largest of the three wins: 50000 m in 10001 samples gives 500, 150 and 25, so the view
    // spans 500 m either side. Near the ends of the trace setViewport() shifts the window back
    // inside.
    const double half = std::max({span(model_.xRange) * 0.01, 30 * spacing, 25.0});
    plot::PlotViewport view{{metres - half, metres + half}, view_.y};
    // Levels of the samples in that window, with room above and below.
    if (const auto levels = levelsWithin(view.x)) {
        // At least 0.5 is added on each side, so that a nearly flat stretch is not blown up until
        // its noise fills the plot.
        const double pad = std::max((levels->max - levels->min) * 0.2, 0.5);
        view.y = {levels->min - pad, levels->max + pad};
    }
    setViewport(view);
}

void TracePlot::setHighlighted(std::optional<std::int64_t> number)
{
    if (number == highlighted_)
        return;
    highlighted_ = number;
    invalidate();
}

void TracePlot::setEventMarkers(std::vector<plot::EventMarker> markers)
{
    if (!hasTrace())
        return;
    model_.markers = std::move(markers);
    // The highlight is an event number and could name a different event in the new list.
    highlighted_.reset();
    fitLines_.clear();
    invalidate();
}

void TracePlot::setFitLines(std::vector<FitLine> lines)
{
    fitLines_ = std::move(lines);
    // Fit lines lie in the overlay layer, so the cached plot stays valid.
    update();
}

const std::vector<std::pair<double, double>>& TracePlot::markedPoints() const
{
    // An index past the overlays falls back to the open trace. markedSorted() must pick its trace
    // by the same test, since sampleNear() uses the two together and would otherwise run a binary
    // search on unsorted points.
    if (markedTrace_ && *markedTrace_ < model_.overlays.size())
        return model_.overlays[*markedTrace_].points;
    return model_.trace;
}

bool TracePlot::markedSorted() const
{
    if (markedTrace_ && *markedTrace_ < model_.overlays.size())
        return model_.overlays[*markedTrace_].sorted;
    return model_.traceSorted;
}

void TracePlot::setTraceName(std::string name)
{
    if (model_.traceName == name)
        return;
    model_.traceName = std::move(name);
    invalidate();
    emit overlaysChanged();
}

void TracePlot::addOverlay(std::string name, std::vector<std::pair<double, double>> points,
                           std::optional<double> fibreEnd)
{
    if (!hasTrace())
        return;
    plot::addOverlay(model_, std::move(name), std::move(points), fibreEnd);
    // This keeps the old view within the new ranges; the fit() after it then moves to the wider
    // one.
    overlaysEdited();
    fit(); // the trace just added is what the user wants to see
}

void TracePlot::setOverlayVisible(std::size_t index, bool visible)
{
    if (index >= model_.overlays.size() || model_.overlays[index].visible == visible)
        return;
    model_.overlays[index].visible = visible;
    overlaysEdited();
}

void TracePlot::removeOverlay(std::size_t index)
{
    if (index >= model_.overlays.size())
        return;
    // Must come before the erase: the markers' distances are read from this overlay's points while
    // they are moved over to the open trace.
    if (markedTrace_ && *markedTrace_ == index)
        setMarkedTrace(std::nullopt);
    model_.overlays.erase(model_.overlays.begin() + static_cast<std::ptrdiff_t>(index));
    // Later overlays slide down by one: with 3 marked and 1 removed, the same trace is now 2. Its
    // points have not changed, so the marker indices stay right and no markersChanged() is needed.
    if (markedTrace_ && *markedTrace_ > index)
        --*markedTrace_;
    overlaysEdited();
}

void TracePlot::clearOverlays()
{
    if (model_.overlays.empty())
        return;
    // As in removeOverlay(), the markers need the overlay's points for the last time here.
    setMarkedTrace(std::nullopt);
    model_.overlays.clear();
    overlaysEdited();
}

void TracePlot::overlaysEdited()
{
    const plot::PlotViewport before = view_;
    plot::refitRanges(model_);
    view_ = before;
    // Clamped directly and not through setViewport(), which would skip the redraw when the view
    // comes out the same although the traces have changed.
    clampView(view_);
    invalidate();
    emit viewportChanged();
    emit overlaysChanged();
}

void TracePlot::setMarkedTrace(std::optional<std::size_t> overlay)
{
    // An unknown overlay means the open trace, just as nullopt does.
    if (overlay && *overlay >= model_.overlays.size())
        overlay.reset();
    if (overlay == markedTrace_)
        return;
    // Each marker keeps its distance, on the nearest sample of the newly marked trace.
    std::array<std::optional<double>, 2> at;
    // Read before markedTrace_ changes, because marker() looks its index up in whichever trace is
    // marked at the moment.
    for (const Marker which : {A, B})
        if (const auto sample = marker(which))
            at[which] = sample->metres;
    markedTrace_ = overlay;
    markersBeforeClick_ = {};
    for (const Marker which : {A, B}) {
        markers_[which].reset();
        // Distances are matched, not indices, since two traces may be sampled differently: sample
        // 100 of one can lie far from sample 100 of the other. If the new trace has no points, the
        // marker stays unset.
        if (at[which])
            if (const auto sample = sampleNear(*at[which]))
                markers_[which] = sample->index;
    }
    update();
    emit markersChanged();
}

std::optional<TracePlot::Sample> TracePlot::sampleNear(double metres) const
{
    const auto& trace = markedPoints();
    if (trace.empty() || !std::isfinite(metres))
        return std::nullopt;
    std::size_t best = 0;
    if (markedSorted()) {
        // Finds the first sample at or beyond the distance; a distance past the last sample is
        // brought back to the last one below.
        const auto next = std::lower_bound(trace.begin(), trace.end(), metres,
                                           [](const std::pair<double, double>& p, double x) { return p.first < x; });
        best = static_cast<std::size_t>(std::min<std::ptrdiff_t>(next - trace.begin(), std::ssize(trace) - 1));
        // The sample before may be closer. With samples at 0, 10 and 20, a distance of 14 first
        // finds 20 and then steps back to 10. At 15 the two are equally far and the earlier one
        // wins.
        if (best > 0 && std::abs(trace[best - 1].first - metres) <= std::abs(trace[best].first - metres))
            --best;
    } else {
        // Unsorted points allow no binary search, so each one is compared; here too the first of
        // equally near samples is kept.
        for (std::size_t i = 1; i < trace.size(); ++i)
            if (std::abs(trace[i].first - metres) < std::abs(trace[best].first - metres))
                best = i;
    }
    return Sample{best, trace[best].first, trace[best].second};
}

std::optional<TracePlot::Sample> TracePlot::marker(Marker which) const
{
    const auto& index = markers_[which];
    const auto& trace = markedPoints();
    if (!index || *index >= trace.size())
        return std::nullopt;
    return Sample{*index, trace[*index].first, trace[*index].second};
}

void TracePlot::setMarker(Marker which, double metres)
{
    const auto sample = sampleNear(metres);
    if (!sample)
        return;
    // Set even when the marker does not move, so that a click on a marker's own sample makes it
    // the one the arrow keys step.
    active_ = which;
    if (markers_[which] == sample->index)
        return;
    markers_[which] = sample->index;
    update();
    emit markersChanged();
}

void TracePlot::stepActiveMarker(int samples)
{
    if (!hasTrace())
        return;
    const auto current = marker(active_);
    // With no marker yet, the first key press places it in the middle of the view instead of
    // stepping.
    if (!current) {
        setMarker(active_, (view_.x.min + view_.x.max) / 2);
        return;
    }
    const auto& trace = markedPoints();
    const auto last = static_cast<std::ptrdiff_t>(trace.size()) - 1;
    // Signed arithmetic keeps a step below the first sample from wrapping around: 10 back from
    // sample 3 gives -7, which is clamped to 0. `last` cannot be negative, because a current
    // marker means the trace has points.
    const auto index = std::clamp(static_cast<std::ptrdiff_t>(current->index) + samples, std::ptrdiff_t{0}, last);
    if (markers_[active_] == static_cast<std::size_t>(index))
        return;
    markers_[active_] = static_cast<std::size_t>(index);
    // The marker stays in view: the view follows it when it steps out.
    const double x = trace[static_cast<std::size_t>(index)].first;
    // The view is centred on the marker at its present width: stepping to 1005 m in a view of
    // 0..1000 m gives 505..1505 m, before setViewport() clamps it.
    if (x < view_.x.min || x > view_.x.max) {
        const double half = span(view_.x) / 2;
        setViewport({{x - half, x + half}, view_.y});
    }
    update();
    emit markersChanged();
}

std::optional<std::int64_t> TracePlot::eventNear(QPointF pixel) const
{
    if (!hasTrace())
        return std::nullopt;
    const plot::PlotLayout& at = layout();
    std::optional<std::int64_t> nearest;
    // Starts at the limit and shrinks with each closer event. The comparison includes equality, so
    // a line exactly 24 pixels away still counts, and of two equally near events the later in the
    // list is taken.
    double distance = kNearEvent;
    for (const auto& m : model_.markers) {
        const double d = std::abs(at.toPixel(m.x, 0).x() - pixel.x());
        if (d <= distance) {
            distance = d;
            nearest = m.number;
        }
    }
    return nearest;
}

QMenu* TracePlot::contextMenuAt(QPointF pixel, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("plotMenu"));
    const bool inData = hasTrace() && layout().dataArea.contains(pixel);
    // The distance is worked out now and captured by value, so the actions apply to the place that
    // was clicked even if the view changes while the menu is open.
    const double metres = hasTrace() ? layout().xAt(pixel.x()) : 0;
    QAction* setA = menu->addAction(
        QStringLiteral("Set A here"), this, [this, metres] { setMarker(A, metres); });
    QAction* setB = menu->addAction(QStringLiteral("Set B here"), this, [this, metres] { setMarker(B, metres); });
    setA->setEnabled(inData);
    setB->setEnabled(inData);
    const auto event = eventNear(pixel);
    QAction* zoom = menu->addAction(
        event ? QStringLiteral("Zoom to event %1").arg(*event) : QStringLiteral("Zoom to event"), this, [this, event] {
            if (event) {
                zoomToEvent(*event);
                emit eventClicked(*event);
            }
        });
    zoom->setEnabled(event.has_value());
    menu->addSeparator();
    QAction* fitAction = menu->addAction(QStringLiteral("Fit"), this, &TracePlot::fit);
    fitAction->setEnabled(hasTrace());
    return menu;
}

void TracePlot::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = contextMenuAt(event->pos(), this);
    // popup() returns at once, so the menu has to outlive this function. Closing deletes it;
    // otherwise each right-click would leave another child on the plot.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QPointF TracePlot::pixelFor(double metres, double level) const
{
    return layout().toPixel(metres, level);
}

const plot::PlotLayout& TracePlot::layout() const
{
    // Computed on first use after invalidate(). Callers get a reference to the cached object,
    // which a later layout() call may overwrite, so values from it should be used before the view
    // changes.
    if (!layoutValid_) {
        std::optional<plot::PlotViewport> view;
        if (hasTrace())
            view = view_;
        layout_ = plot::layoutPlot(model_, *this, QSizeF(size()), view);
        layoutValid_ = true;
    }
    return layout_;
}

void TracePlot::invalidate()
{
    // Both caches go together, since the pixmap is painted from the layout. update() only
    // schedules a paint, so several calls in a row cost one redraw.
    baseValid_ = false;
    layoutValid_ = false;
    update();
}

const QPixmap& TracePlot::base() const
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is held in device pixels so that it stays sharp: 800 by 600 at a ratio of 1.5
    // needs 1200 by 900. Comparing this size also catches a changed ratio that comes without a
    // resize event.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (baseValid_ && base_.size() == pixels)
        return base_;
    if (base_.size() != pixels) {
        base_ = QPixmap(pixels);
        layoutValid_ = false;
    }
    // Lets the painter below work in the widget's own coordinates, the same ones the layout uses.
    base_.setDevicePixelRatio(ratio);
    base_.fill(Qt::white);
    QPainter painter(&base_);
    if (hasTrace()) {
        const plot::PlotLayout at = layout();
        plot::paintPlot(painter, model_, at, highlighted_, kScreenTraceWidth);
    } else {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No trace to show"));
    }
    baseValid_ = true;
    return base_;
}

void TracePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, base());
    if (hasTrace())
        paintOverlay(painter, layout());
}

void TracePlot::paintOverlay(QPainter& painter, const plot::PlotLayout& at) const
{
    const QRectF area = at.dataArea;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // The two extra pixels keep lines and circles that sit right on the edge of the plot from
    // being cut in half.
    painter.setClipRect(area.adjusted(-2, -2, 2, 2));

    for (const FitLine& line : fitLines_) {
        // See-through, so that the samples under a good fit still show.
        painter.setPen(QPen(QColor(230, 110, 0, 150), 2.0, line.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(at.toPixel(line.fromMetres, line.fromLevel), at.toPixel(line.toMetres, line.toLevel));
    }
    const auto a = marker(A);
    const auto b = marker(B);
    if (a && b) {
        // Only the horizontal position is used, so the level passed is arbitrary. The smaller
        // distance is taken first because A may lie to the right of B.
        const double left = at.toPixel(std::min(a->metres, b->metres), 0).x();
        const double right = at.toPixel(std::max(a->metres, b->metres), 0).x();
        painter.fillRect(QRectF(QPointF(left, area.top()), QPointF(right, area.bottom())), QColor(0, 90, 200, 18));
    }
    for (Marker which : {A, B}) {
        const auto sample = marker(which);
        if (!sample)
            continue;
        const QPointF point = at.toPixel(sample->metres, sample->level);
        painter.setPen(QPen(kMarkerColours[which], 1.5));
        painter.drawLine(QPointF(point.x(), area.top()), QPointF(point.x(), area.bottom()));
        painter.drawEllipse(point, 3.5, 3.5);
        const QString name = QLatin1String(kMarkerNames[which]);
        // A 16-pixel square centred on the marker's line, ending 2 pixels above the bottom of the
        // plot area.
        const QRectF tag(point.x() - 8, area.bottom() - 18, 16, 16);
        painter.fillRect(tag, kMarkerColours[which]);
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, name);
    }
    if (cursor_) {
        const QPointF point = at.toPixel(cursor_->metres, cursor_->level);
        QPen pen(QColor(90, 90, 90), 1.0, Qt::DotLine);
        painter.setPen(pen);
        painter.drawLine(QPointF(point.x(), area.top()), QPointF(point.x(), area.bottom()));
        painter.setPen(QPen(QColor(40, 40, 40), 1.2));
        painter.drawEllipse(point, 3.0, 3.0);
    }
    if (drag_ == Drag::Band) {
        // normalized() allows for a drag up or to the left, which would otherwise give a rectangle
        // of negative size.
        const QRectF band = QRectF(pressAt_, lastAt_).normalized();
        painter.setPen(QPen(QColor(0, 90, 200), 1.0));
        painter.setBrush(QColor(0, 90, 200, 40));
        painter.drawRect(band);
    }
    painter.restore();
}

void TracePlot::resizeEvent(QResizeEvent* event)
{
    // The layout depends on the widget's size, so its pixel positions are stale from here on.
    invalidate();
    QWidget::resizeEvent(event);
}

void TracePlot::wheelEvent(QWheelEvent* event)
{
    // Some platforms turn a vertical wheel with Shift into a horizontal one.
    const QPoint delta = event->angleDelta();
    const int notches = delta.y() != 0 ? delta.y() : delta.x();
    if (notches == 0 || !hasTrace()) {
        // Ignored events go on to the parent, so a scroll area around an empty plot can still
        // scroll.
        event->ignore();
        return;
    }
    const auto orientation = event->modifiers() & Qt::ShiftModifier ? Qt::Vertical : Qt::Horizontal;
    // A common wheel notch is 120 units: one forward gives a factor of 0.8 and one back 1.25.
    // Finer devices send parts of a notch, and 30 units give about 0.95, so four of those add up
    // to one full notch.
    zoomAround(event->position(), std::pow(kWheelStep, notches / 120.0), orientation);
    event->accept();
}

void TracePlot::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    pressAt_ = lastAt_ = at;
    if (!hasTrace())
        return;
    // Tested before the markers, so holding Space pans even when the press lands on a marker.
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_)) {
        drag_ = Drag::Pan;
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton) {
        if (const auto grabbed = markerUnder(at)) {
            drag_ = Drag::MoveMarker;
            dragged_ = *grabbed;
        } else {
            // Not yet known whether this is a click or a zoom band; the distance moved before the
            // release decides.
            drag_ = Drag::Pending;
        }
    }
}

void TracePlot::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    updateCursor(at);
    switch (drag_) {
    case Drag::Pan: {
        const plot::PlotLayout& now = layout();
        // The drag is scaled from pixels to axis units: 10 pixels in a plot 800 wide that shows
        // 8000 m are 100 m. The floor of 1 avoids dividing by zero in a tiny widget.
        const double dx = (at.x() - lastAt_.x()) * span(view_.x) / std::max(1.0, now.dataArea.width());
        const double dy = (at.y() - lastAt_.y()) * span(view_.y) / std::max(1.0, now.dataArea.height());
        // The content follows the hand, so a drag to the right lowers the distances shown. Pixels
        // grow downwards while levels grow upwards, hence the opposite sign for y.
        setViewport({{view_.x.min - dx, view_.x.max - dx}, {view_.y.min + dy, view_.y.max + dy}});
        break;
    }
    case Drag::Pending:
        // The horizontal and vertical moves are added: 3 pixels right and 2 down make 5, which is
        // enough to start a band.
        if ((at - pressAt_).manhattanLength() > kDragStart)
            drag_ = Drag::Band;
        update();
        break;
    case Drag::Band:
        update();
        break;
    case Drag::MoveMarker:
        setMarker(dragged_, layout().xAt(at.x()));
        break;
    case Drag::None:
        break;
    }
    // Set last because the pan above needs the previous position. The band still shows the new
    // one, since update() paints only after this handler has returned.
    lastAt_ = at;
}

void TracePlot::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    lastAt_ = at;
    const Drag finished = drag_;
    // Cleared before acting on the release, so that the next paint no longer draws the band.
    drag_ = Drag::None;
    if (finished == Drag::Pan)
        setCursor(spaceHeld_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (finished == Drag::Band) {
        const plot::PlotLayout& now = layout();
        // The part of the band outside the plot area is cut off, as it stands for no distance or
        // level in view.
        const QRectF band = QRectF(pressAt_, at).normalized().intersected(now.dataArea);
        plot::PlotViewport view = view_;
        // Each axis zooms only when the band is thick enough along it, so a sweep 200 pixels wide
        // and 2 high changes the distances and leaves the levels alone.
        if (band.width() >= kDragStart)
            view.x = {now.xAt(band.left()), now.xAt(band.right())};
        // The band's bottom edge is the lower level and so becomes the minimum.
        if (band.height() >= kDragStart)
            view.y = {now.yAt(band.bottom()), now.yAt(band.top())};
        setViewport(view);
        // setViewport() repaints nothing when the view stays the same, and the band would then
        // remain on screen.
        update();
    } else if (finished == Drag::Pending) {
        clickAt(at);
    }
}

void TracePlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends a second release after the double-click; with no drag pending, that release is
        // not taken for another click.
        drag_ = Drag::None;
        // The double-click's first click placed or moved a marker: put it back.
        const bool afterClick =
            lastClick_.isValid() && lastClick_.elapsed() <= QApplication::doubleClickInterval() + kClickSlack;
        // An older click is left alone: only one recent enough to belong to this double-click is
        // undone.
        if (afterClick && markers_ != markersBeforeClick_) {
            markers_ = markersBeforeClick_;
            update();
            emit markersChanged();
        }
        if (afterClick)
            active_ = activeBeforeClick_;
        // The saved state is spent, so another double-click cannot restore it a second time.
        lastClick_.invalidate();
        fit();
    }
}

void TracePlot::keyPressEvent(QKeyEvent* event)
{
    const QPointF middle = layout().dataArea.center();
    switch (event->key()) {
    case Qt::Key_Home:
        fit();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Halves the distance span about the middle of the plot, and minus doubles it: from 1000 m
        // to 500 m and back.
        zoomAround(middle, kKeyStep, Qt::Horizontal);
        break;
    case Qt::Key_Minus:
        zoomAround(middle, 1 / kKeyStep, Qt::Horizontal);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
        stepActiveMarker(event->key() == Qt::Key_Left ? -step : step);
        break;
    }
    case Qt::Key_Space:
        // A held key repeats its press and release events. Skipping the repeats in both handlers
        // keeps spaceHeld_ true until the key is really let go.
        if (!event->isAutoRepeat()) {
            spaceHeld_ = true;
            setCursor(Qt::OpenHandCursor);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TracePlot::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld_ = false;
        // A pan in progress goes on without Space and keeps its closed hand; the mouse release
        // then sets the cursor.
        if (drag_ != Drag::Pan)
            unsetCursor();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TracePlot::leaveEvent(QEvent* event)
{
    if (cursor_) {
        cursor_.reset();
        update();
        emit cursorChanged();
    }
    QWidget::leaveEvent(event);
}

void TracePlot::updateCursor(QPointF pixel)
{
    std::optional<Sample> now;
    const plot::PlotLayout& at = layout();
    // One pixel of slack lets the readout reach the first and last samples at the very edges.
    if (hasTrace() && at.dataArea.adjusted(-1, -1, 1, 1).contains(pixel))
        now = sampleNear(at.xAt(pixel.x()));
    // Mouse moves that stay nearest to the same sample cause no repaint and no signal.
    const bool same = now.has_value() == cursor_.has_value() && (!now || now->index == cursor_->index);
    if (same)
        return;
    cursor_ = now;
    update();
    emit cursorChanged();
}

std::optional<TracePlot::Marker> TracePlot::markerUnder(QPointF pixel) const
{
    const plot::PlotLayout& at = layout();
    if (!at.dataArea.contains(pixel))
        return std::nullopt;
    std::optional<Marker> nearest;
    // Of two markers in reach the nearer is grabbed. When they share a position the equality lets
    // B win, so B can be pulled away from A.
    double distance = kGrabMarker;
    for (Marker which : {A, B}) {
        if (const auto sample = marker(which)) {
            const double d = std::abs(at.toPixel(sample->metres, 0).x() - pixel.x());
            if (d <= distance) {
                distance = d;
                nearest = which;
            }
        }
    }
    return nearest;
}

void TracePlot::clickAt(QPointF pixel)
{
    // Saved before anything changes, for mouseDoubleClickEvent() to put back if this click turns
    // out to be the first half of a double-click.
    markersBeforeClick_ = markers_;
    activeBeforeClick_ = active_;
    lastClick_.start();
    const plot::PlotLayout& at = layout();
    // Labels and markers are matched by position, so the loop stops at the shorter list. An empty
    // rectangle marks an event without a label.
    for (std::size_t i = 0; i < at.eventLabels.size() && i < model_.markers.size(); ++i) {
        // Labels are tested before the plot area, so one that lies outside it can be clicked too,
        // and a click on a label moves no marker.
        if (!at.eventLabels[i].isEmpty() && at.eventLabels[i].adjusted(-3, -3, 3, 3).contains(pixel)) {
            setHighlighted(model_.markers[i].number);
            emit eventClicked(model_.markers[i].number);
            return;
        }
    }
    if (!at.dataArea.contains(pixel))
        return;
    // The first click places A and the second B; after that the nearer marker moves. With A at
    // pixel 100 and B at 300, a click at 180 is 80 from A and 120 from B, so A moves. A tie also
    // goes to A.
    Marker which = A;
    if (marker(A) && !marker(B)) {
        which = B;
    } else if (marker(A) && marker(B)) {
        const double toA = std::abs(at.toPixel(marker(A)->metres, 0).x() - pixel.x());
        const double toB = std::abs(at.toPixel(marker(B)->metres, 0).x() - pixel.x());
        which = toA <= toB ? A : B;
    }
    setMarker(which, at.xAt(pixel.x()));
}

} // namespace app
