// Measurement: the losses of events between least-squares fits of the fibre on
// either side, the reflectances from the peaks' heights over the backscatter, and
// the sections between events. Internal to the analysis.
#pragma once

#include "analysis/analysis.h"
#include "analysis/stages/detect.h"
#include "analysis/stages/fit.h"
#include "analysis/stages/trace.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace analysis::stages {

// The reflectance of a peak `height` dB over the backscatter; nullopt without a
// pulse width or a positive height.
std::optional<double> reflectanceOf(const Trace& t, double height);

// Whether the peak over samples [from, to) is cut at the top of the scale.
bool saturatedPeak(const Trace& t, std::size_t from, std::size_t to);

// The stretch of fibre between two events that the fits may use: past the first
// one's dead zone, up to the second one's start.
struct Stretch {
    std::size_t first = 0; // inclusive
    std::size_t last = 0;  // exclusive
    std::size_t size() const { return last > first ? last - first : 0; }
};

struct Layout {
    std::vector<Stretch> stretches; // stretches[k]: between event k and event k + 1
};

// The stretches between `events` (by position, each with its dead zone).
Layout layoutOf(const Trace& t, const std::vector<Event>& events);

// The least-squares line over samples [first, last); nullopt for fewer than two.
std::optional<Line> lineOver(const Trace& t, const Sums& sums, std::size_t first, std::size_t last);

// Level of the trace near sample i (a short mean against the noise), from the
// samples up to it (`before`) or from it on.
double levelNear(const Trace& t, const Sums& sums, std::size_t i, bool before);

// Loss at the event at sample `at` between the stretches before and after it.
EventLoss measureLoss(const Trace& t, const Sums& sums, std::size_t at, Stretch before, Stretch after);

// The found events as events: kind, place and dead zone, nothing measured yet.
std::vector<Event> eventsOf(const Trace& t, const std::vector<Found>& found);

// Measures `events` (as eventsOf gives them for `found`, laid out as `layout`): the
// losses, the attenuation leading into each one, the reflectances.
void measureEvents(const Trace& t, const Sums& sums, const std::vector<Found>& found, const Layout& layout,
                   std::vector<Event>& events);

// The sections between consecutive events, and the total loss from the first to the
// last: the sections' losses and the events' between them (a ghost's none).
struct Sections {
    std::vector<Section> sections;
    double totalLoss = 0; // dB
};
Sections measureSections(const Trace& t, const Sums& sums, const std::vector<Event>& events, const Layout& layout);

} // namespace analysis::stages
