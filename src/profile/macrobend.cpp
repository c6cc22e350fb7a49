/*
 * Finds the places where a fibre loses more light at a longer wavelength than at its shortest.
 * findBends groups the traces by fibre, takes one trace at the shortest wavelength as reference,
 * runs compare on it and each trace at a longer one, and merges the results into one list sorted
 * by position. compare pairs events through matchingEvent; the pairing and the merging both take
 * their tolerance from matchTolerance.
 */
#include "profile/macrobend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace profile {

namespace {

// Subtracting decimal losses in binary can land just below the threshold: 0.7 - 0.4 gives
// 0.29999999999999993, which must still count as 0.3.
constexpr double kEqualWithin = 1e-6; // dB: stored losses have 0.001 dB steps

// The bends seen comparing `longer` with `shorter`.
std::vector<Bend> compare(const TraceFacts& shorter, const TraceFacts& longer, double threshold)
{
    const double tolerance = matchTolerance(shorter, longer);
    std::vector<double> positions;
    positions.reserve(shorter.events.size());
    for (const LinkEvent& s : shorter.events)
        positions.push_back(s.position);
    // Both wavelengths are dereferenced below, so both must be set; findBends passes no trace
    // without one.
    std::vector<Bend> found;
    for (const LinkEvent& e : longer.events) {
        const std::optional<std::size_t> matched = matchingEvent(positions, e.position, tolerance);
        const LinkEvent* match = matched ? &shorter.events[*matched] : nullptr;
        // Without an event at the shorter wavelength its loss there was below the
        // instrument's threshold, as long as that trace reaches the place at all.
        const bool inside = e.position > shorter.start && (!shorter.end || e.position < *shorter.end - tolerance);
        // A matched event is compared even outside those bounds. An unmatched one there says
        // nothing, since the shorter trace may not cover the place.
        if (!match && !inside)
            continue;
        const double shorterLoss = match ? match->loss : 0;
        if (e.loss - shorterLoss >= threshold - kEqualWithin)
            found.push_back({e.position, *shorter.wavelength, *longer.wavelength, shorterLoss, e.loss});
    }
    return found;
}

} // namespace

bool sameFiber(const TraceFacts& a, const TraceFacts& b)
{
    // Traces without an identity must not be grouped merely because their empty fields are equal.
    return a.fiber.known() && a.fiber == b.fiber;
}

double matchTolerance(const TraceFacts& a, const TraceFacts& b)
{
    return std::max(a.matchTolerance, b.matchTolerance);
}

std::optional<std::size_t> matchingEvent(const std::vector<double>& positions, double position, double tolerance)
{
    std::optional<std::size_t> match;
    // For positions 100 and 104, an event at 103 and a tolerance of 5, 100 is taken first at
    // distance 3 and then replaced by 104 at distance 1.
    double distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (std::abs(positions[i] - position) <= tolerance && std::abs(positions[i] - position) < distance) {
            match = i;
            distance = std::abs(positions[i] - position);
        }
    return match;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
std::vector<std::optional<std::vector<Bend>>> findBends(const std::vector<const TraceFacts*>& traces, double threshold)
{
    // Entries left by a `continue` below stay nullopt; a fibre that was compared but shows no bend
    // gets an empty list instead.
    std::vector<std::optional<std::vector<Bend>>> bends(traces.size());
    std::vector<bool> done(traces.size(), false);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (done[i] || traces[i] == nullptr || !traces[i]->fiber.known())
            continue;
        std::vector<std::size_t> group;
        for (std::size_t j = i; j < traces.size(); ++j)
            if (!done[j] && traces[j] != nullptr && sameFiber(*traces[i], *traces[j])) {
                group.push_back(j);
                done[j] = true;
            }
        // The set counts repeated wavelengths once and keeps them ascending, so its first element
        // is the shortest.
        std::set<int> wavelengths;
        for (std::size_t j : group)
            if (traces[j]->wavelength)
                wavelengths.insert(*traces[j]->wavelength);
        if (wavelengths.size() < 2)
            continue;

        // The shortest wavelength is the reference: the first trace at it.
        const int shortest = *wavelengths.begin();
        const TraceFacts* reference = nullptr;
        for (std::size_t j : group)
            if (!reference && traces[j]->wavelength == shortest)
                reference = traces[j];
        if (reference == nullptr)
            continue;
        std::vector<Bend> found;
        for (std::size_t j : group) {
            // A trace without a wavelength is not compared, but as a member of the group it still
            // receives the list below.
            if (!traces[j]->wavelength || *traces[j]->wavelength == shortest)
                continue;
            const double tolerance = matchTolerance(*reference, *traces[j]);
            for (const Bend& b : compare(*reference, *traces[j], threshold)) {
                // One place counts once, with its largest difference.
                const auto same = std::find_if(found.begin(), found.end(), [&](const Bend& f) {
                    return std::abs(f.position - b.position) <= tolerance;
                });
                if (same == found.end())
                    found.push_back(b);
                else if (b.longerLoss - b.shorterLoss > same->longerLoss - same->shorterLoss)
                    *same = b;
            }
        }
        // Bends were appended trace by trace, so their positions are not yet in order.
        std::sort(found.begin(), found.end(), [](const Bend& a, const Bend& b) { return a.position < b.position; });
        for (std::size_t j : group)
            bends[j] = found;
    }
    return bends;
}

} // namespace profile
