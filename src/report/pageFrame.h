// What frames every page of a report document: the title line repeated at the top of
// a page that continues the one before it, and a footer naming the trace, the
// instrument, the operator and "Page N of M". The single report, the combined
// document and the two-way page all frame their pages this way.
#pragma once

#include "pdf/document.h"

#include <string>
#include <vector>

namespace report {

// The footer's texts for the pages of one trace (or of a summary).
struct PageFooter {
    std::string fileName;     // the trace's file name without its folder
    std::string instrument;   // maker, model, serial and module, as instrumentText gives them
    std::string operatorName; // who measured, as the trace stores it
};

// "EXFO FTB-7000 SN 123456, module FTB-7200D SN 789": the parts that are not empty.
std::string instrumentText(const std::string& maker, const std::string& model, const std::string& serial,
                           const std::string& module, const std::string& moduleSerial);

// The pages one part of a document takes (a trace's report, the summary), framed alike.
struct PageSpan {
    int first = 1; // page numbers from 1, both included
    int last = 1;
    std::string title; // the title line, repeated on every page of the span after its first
    PageFooter footer;
};

// The footer is one line of regular 8 pt under a thin rule, 2 mm below the page-break
// line: the file name, the instrument and the operator on the left, "Page N of M" on the
// right. Frames every page of the spans; call once every page is drawn, so that M is
// the document's page count. Ends on the last page at the position it had.
void drawPageFrames(pdf::Document& doc, const std::vector<PageSpan>& spans);

} // namespace report
