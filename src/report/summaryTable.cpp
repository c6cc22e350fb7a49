#include "report/summaryTable.h"

#include "report/report.h"

#include <algorithm>

namespace report {

namespace {

constexpr double kHeaderHeight = 6; // mm
constexpr double kRowHeight = 5;    // mm

void drawHeader(pdf::Document& doc, const SummaryTable& table, double scale)
{
    doc.setFont(pdf::FontStyle::Bold, 7);
    doc.setTextColor(255, 255, 255);
    doc.setFillColor(0, 0, 0);
    for (const auto& column : table.columns)
        doc.cell(column.width * scale, kHeaderHeight, column.header, pdf::Border::All, pdf::Next::Right,
                 pdf::Align::Center, true);
    doc.newLine(kHeaderHeight);
    doc.setTextColor(0, 0, 0);
}

} // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
void drawSummarySection(pdf::Document& doc, const std::string& title, const SummaryTable& table)
{
    drawSectionHeader(doc, title);
    double total = 0;
    for (const auto& column : table.columns)
        total += column.width;
    if (total <= 0)
        return;
    const double scale = (doc.pageWidth() - doc.leftMargin() - doc.rightMargin()) / total;
    drawHeader(doc, table, scale);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (doc.y() + kRowHeight > doc.pageBreakTrigger()) {
            doc.addPage();
            drawHeader(doc, table, scale);
        }
        const std::size_t cells = std::clamp<std::size_t>(table.rows[r].size(), 1, table.columns.size());
        for (std::size_t c = 0; c < cells; ++c) {
            const bool marked = r < table.marked.size() && c < table.marked[r].size() && table.marked[r][c];
            doc.setFont(marked ? pdf::FontStyle::Bold : pdf::FontStyle::Regular, 8);
            if (marked)
                doc.setTextColor(200, 0, 0);
            const std::string& text = c < table.rows[r].size() ? table.rows[r][c] : std::string();
            double width = table.columns[c].width * scale;
            const bool spans = c + 1 == cells && cells < table.columns.size();
            for (std::size_t spanned = c + 1; spans && spanned < table.columns.size(); ++spanned)
                width += table.columns[spanned].width * scale;
            const pdf::Align align = spans ? table.columns.back().align : table.columns[c].align;
            // A text wider than its cell is cut, with "…", rather than run into the next one.
            doc.cell(width, kRowHeight, fitOnOneLine(doc, text, width - 2 * doc.cellMargin()), pdf::Border::All,
                     pdf::Next::Right, align, false);
            if (marked)
                doc.setTextColor(0, 0, 0);
        }
        doc.newLine(kRowHeight);
    }
    doc.newLine(2);
    doc.setFont(pdf::FontStyle::Regular, 7);
    for (const auto& note : table.notes)
        doc.multiCell(0, 3.5, note, pdf::Border::None, pdf::Align::Left, false);
    if (!table.notes.empty())
        doc.newLine(2);
}

} // namespace report
