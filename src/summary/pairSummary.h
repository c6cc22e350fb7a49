// A cable measured from both ends: its traces from end A paired with those from end
// B, and one summary row per pair with the values of both directions averaged.
// Qt-free, so that `tracelume-cli summary` loads no toolkit.
#pragma once

#include "bidir/bidir.h"
#include "bidir/pairing.h"
#include "profile/verdict.h"
#include "summary/traceSummary.h"

#include <string>
#include <vector>

namespace summary {

struct PairList {
    std::vector<bidir::TracePair> pairs; // in the order of the end-A traces
    // Names that could not be read, and traces left without a partner, with the reason.
    std::vector<Unreadable> unpaired;
};

// Every trace under `fromA` and under `fromB` (as collectTraces finds them), read
// for its fibre id and wavelength and paired by bidir::pairFolders; one trace file
// given for each end is the pair as it is.
PairList collectPairs(const std::vector<std::string>& fromA, const std::vector<std::string>& fromB, bool recursive);

// The row of a pair, named after its A→B trace (its fibre id, wavelength, pulse):
// the mean fibre length and total loss, the largest averaged loss and the worst
// reflectance of the events between the ends, the end's reflectance (the worse of
// the two ends' views), the pair's events counted. Failed with the reason when a
// trace could not be read or the pair was refused.
SummaryRow summarizePair(const bidir::TracePair& traces, const bidir::LoadedPair& loaded, const Thresholds& thresholds,
                         text::Encoding encoding = text::Encoding::Automatic);

// What a verdict needs of the pair: its events between the launch and the end with their
// average losses and the worse reflectance, numbered as the page's rows; the mean length
// and total loss; the A→B trace's fibre, wavelength and ORL.
profile::TraceFacts pairFacts(const bidir::LoadedPair& loaded, text::Encoding encoding);

} // namespace summary
