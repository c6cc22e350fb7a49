// Bends found by comparing one fibre's traces at several wavelengths: light
// escapes a bend more at the longer wavelength, so its loss grows with it where a
// splice's stays the same. No Qt.
#pragma once

#include "profile/verdict.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace profile {

// Whether two traces are of one fibre: the same cable and fibre id and the same
// locations, at least one id given.
bool sameFiber(const TraceFacts& a, const TraceFacts& b);

// How close two traces' events must lie to be one: the larger of their tolerances.
double matchTolerance(const TraceFacts& a, const TraceFacts& b);

// The event among `positions` (m) that is one with an event at `position`: the
// nearest within `tolerance`, the first of equally near ones; nullopt when none is.
std::optional<std::size_t> matchingEvent(const std::vector<double>& positions, double position, double tolerance);

// The bends of the fibre each trace belongs to (every trace of a fibre gets the same
// list): an event of the link at a longer wavelength whose loss exceeds that at the
// fibre's shortest wavelength by at least `threshold` dB. Events are one when they
// lie within either trace's match tolerance; an event found only at the longer
// wavelength, inside the shorter trace's link, is compared with no loss there.
// nullopt for a trace whose fibre has one wavelength only (or that has no
// identity), and for a null entry (a trace that could not be read).
std::vector<std::optional<std::vector<Bend>>> findBends(const std::vector<const TraceFacts*>& traces, double threshold);

} // namespace profile
