// The report page of a fibre measured from both ends, the one road from a pair of
// traces to its page that the single report and the batch both take: the A→B
// trace's texts and parameters, both traces on one plot, the pair's event table
// with each direction's losses and their average, its warnings, the mean length
// and loss.
#pragma once

#include "batch/reportPage.h"
#include "bidir/bidir.h"

namespace batch {

// The pair's events as the page's rows, numbered from 1 along the fibre, their
// kinds in words; each direction's length and total loss; the pair's warnings.
report::PairSection pairSection(const bidir::Result& pair);

// The page of a pair that bidir::loadPair read and paired (`loaded.error` unset),
// its events chosen by `choice`; `given` and `recordTime` as for reportPage. The
// B→A trace is drawn turned around onto the A→B distances, in a second colour. The
// link's figures are both directions' means: its length (between the cords, as
// bidir::loadPair was given them), its loss (measured on a trace whose file holds
// none, so marked) and its fibre's attenuation.
PageResult pairReportPage(const bidir::LoadedPair& loaded, const form::FormTexts& given,
                          const analysis::EventChoice& choice, const std::optional<QString>& recordTime,
                          text::Encoding encoding, plot::PlotRange range = plot::PlotRange::Fibre,
                          const sor::Cords& cords = {});

} // namespace batch
