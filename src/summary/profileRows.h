// A cable's summary rows against a profile, and the bends found on each fibre by
// comparing its wavelengths. No Qt.
#pragma once

#include "profile/profile.h"
#include "profile/verdict.h"
#include "summary/traceSummary.h"

#include <optional>
#include <vector>

namespace summary {

// Sets each row's `bends` (the fibre's traces are those of the rows with the same
// cable, fibre id and locations) and, with a profile, its `profileResult`.
// `facts[i]` belongs to `rows[i]`, nullopt for a trace that could not be read.
// Without a profile, bends are those of the default threshold.
void judgeRows(std::vector<SummaryRow>& rows, const std::vector<std::optional<profile::TraceFacts>>& facts,
               const profile::Profile* chosen);

// The profile with the free limits given beside it (--max-splice-loss, ...) in place
// of its own splice loss, reflectance and total loss; its standard then says so
// ("ISO/IEC 11801-1; limits given: splice loss 0.20 dB"), for the page that names it.
profile::Profile withFreeLimits(profile::Profile chosen, const Thresholds& limits);

} // namespace summary
