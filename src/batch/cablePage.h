// The combined document's "Cable joints" page: the cable's joints found from its
// fibres (src/cable), a table per wavelength of every fibre's loss at every joint
// (over the limit in red, measured values and bends marked), and each joint's mean,
// worst and standard deviation, which tell a bad splice closure (every fibre high)
// from a bad fibre (one high).
#pragma once

#include "cable/cable.h"
#include "pdf/document.h"
#include "summary/loadTrace.h"

#include <optional>
#include <string>
#include <vector>

namespace batch {

struct Options;

// The cable of the batch's traces as loaded (`loaded[i]` is `files[i]`'s, `facts[i]`
// its facts, nullopt when it could not be read), measured with the batch's events,
// profile and jobs.
cable::Cable batchCable(const std::vector<std::string>& files, const std::vector<const summary::LoadedTrace*>& loaded,
                        const std::vector<std::optional<profile::TraceFacts>>& facts, const Options& options);

// The texts the page prints, for choosing the document's fonts.
std::vector<std::string> cablePageTexts(const cable::Cable& cable);

// Draws the section on a page of its own (more pages when the tables run on).
void drawCablePage(pdf::Document& doc, const cable::Cable& cable);

} // namespace batch
