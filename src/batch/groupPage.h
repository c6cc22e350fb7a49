// The report page of one fibre measured at several wavelengths: the traces overlaid
// on one plot, the events matched across the wavelengths with a loss column each,
// and the bends between them marked. Which traces of a batch make such a page.
#pragma once

#include "batch/reportPage.h"
#include "profile/verdict.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace batch {

// The most wavelengths one page shows: a loss column each in the event list, whose
// headers must still be read, and a row each in the plot's legend.
inline constexpr std::size_t kMostWavelengthsOnPage = 6;

// The traces that are reported together, as indices into `facts` in the order of
// their first trace: the traces of one fibre (profile::sameFiber) at different
// wavelengths. A trace joins the first group of its fibre that lacks its
// wavelength and holds fewer than kMostWavelengthsOnPage; one without cable and
// fibre id or without a wavelength, and one that could not be read (nullopt),
// stays alone.
std::vector<std::vector<std::size_t>> fiberGroups(const std::vector<std::optional<profile::TraceFacts>>& facts);

// The page of the fibre's traces, `records` in the order given (their events already
// chosen, see showChosenEvents): the header's texts (`texts`, see textsForTrace), the
// record time, the footer and `eventsNote` are the first trace's; the plot draws the
// shortest wavelength over the others, one colour and legend row per wavelength.
// A bend is a loss that exceeds the shortest wavelength's by `bendThreshold` dB.
// Traces of different fibres, or two at one wavelength, are refused with an error
// that names both files; more than kMostWavelengthsOnPage traces, with one that says so.
PageResult groupPage(const std::vector<const sor::OtdrRawData*>& records, const form::FormTexts& texts,
                     const std::optional<QString>& recordTime, text::Encoding encoding,
                     plot::PlotRange range = plot::PlotRange::Fibre, const std::string& eventsNote = {},
                     double bendThreshold = profile::kDefaultMacrobendThreshold);

} // namespace batch
