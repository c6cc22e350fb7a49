// The summary section that opens a combined report: one row per trace.
#pragma once

#include "pdf/document.h"

#include <string>
#include <utility>
#include <vector>

namespace report {

struct SummaryColumn {
    std::string header;
    double width = 0; // mm, before scaling to the usable width
    pdf::Align align = pdf::Align::Left;
};

struct SummaryTable {
    std::vector<SummaryColumn> columns;
    // One text per column; a row with fewer texts than columns has its last text span
    // the remaining columns (a failed trace's reason, over the values it does not have).
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> marked; // cells drawn in red bold: a value over its threshold
    std::vector<std::string> notes;        // small print under the table, one paragraph each
    // What the document is about (project, customer, date, profile, limits, the count of
    // passes and failures), as labelled boxes over the table: label, value.
    std::vector<std::pair<std::string, std::string>> facts = {};
};

// A section header, the facts in boxes three to a row, then the table with a
// white-on-black header row that is repeated on every page the rows continue on,
// its cells' texts wrapped (a row as tall as its tallest cell), then its notes.
void drawSummarySection(pdf::Document& doc, const std::string& title, const SummaryTable& table);

} // namespace report
