// The summary section that opens a combined report: one row per trace.
#pragma once

#include "pdf/document.h"

#include <string>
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
};

// A section header, then the table with a white-on-black header row that is
// repeated on every page the rows continue on, then its notes.
void drawSummarySection(pdf::Document& doc, const std::string& title, const SummaryTable& table);

} // namespace report
