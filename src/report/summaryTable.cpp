/*
 * Lays out a summary section from top to bottom: title, boxed facts, a bordered table and small
 * notes. Column widths are relative, and one scale factor stretches or shrinks them to the space
 * between the margins. Each row takes two passes: the first wraps the texts and finds the row's
 * height, the second draws at that height. The page break is decided between the two, so a row is
 * moved whole to the next page, under a fresh header.
 */
#include "report/summaryTable.h"

#include "report/report.h"

#include <algorithm>

namespace report {

namespace {

constexpr double kHeaderHeight = 6; // mm
constexpr double kRowHeight = 5;    // mm: a row of one line
constexpr double kCellLine = 3.5;   // mm: each line of a wrapped cell
constexpr double kCellPoints = 8;

// Needs the same scale as the rows, or the column borders would not line up. It leaves the bold
// 7-point font set, so whatever draws next picks its own.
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
    // Guards the division below, and a positive total also means at least one column, which the
    // clamp of the cell count needs. Facts and notes are skipped too.
    if (total <= 0)
        return;
    if (!table.facts.empty()) {
        std::vector<std::vector<KV>> rows;
        // Seven facts give rows of 3, 3 and 1.
        for (std::size_t i = 0; i < table.facts.size(); i += 3) {
            rows.emplace_back();
            for (std::size_t j = i; j < std::min(i + 3, table.facts.size()); ++j)
                rows.back().push_back({table.facts[j].first, table.facts[j].second});
        }
        drawBoxGrid(doc, rows, 3);
        doc.newLine(1);
    }
    const double scale = (doc.pageWidth() - doc.leftMargin() - doc.rightMargin()) / total;
    drawHeader(doc, table, scale);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        // An empty row still gets one blank cell; texts beyond the last column are dropped.
        const std::size_t cells = std::clamp<std::size_t>(table.rows[r].size(), 1, table.columns.size());
        // Each cell's text wrapped at its width, never cut: a file name stays whole.
        std::vector<std::vector<std::string>> lines(cells);
        std::vector<double> widths(cells);
        std::size_t tallest = 1;
        for (std::size_t c = 0; c < cells; ++c) {
            const bool marked = r < table.marked.size() && c < table.marked[r].size() && table.marked[r][c];
            // Set before measuring, because bold text runs wider; the drawing pass must choose the
            // same font or the wrapping would not fit.
            doc.setFont(marked ? pdf::FontStyle::Bold : pdf::FontStyle::Regular, kCellPoints);
            double width = table.columns[c].width * scale;
            // With 2 texts in 5 columns, the second cell takes the widths of columns 2 to 5.
            if (c + 1 == cells && cells < table.columns.size())
                for (std::size_t spanned = c + 1; spanned < table.columns.size(); ++spanned)
                    width += table.columns[spanned].width * scale;
            widths[c] = width;
            const std::string& text = c < table.rows[r].size() ? table.rows[r][c] : std::string();
            // Names and reasons wrap; a number stays on its line.
            const bool number = table.columns[c].align == pdf::Align::Right && c + 1 < table.columns.size();
            lines[c] = number ? std::vector<std::string>{fitOnOneLine(doc, text, width - 2 * doc.cellMargin())}
                              : doc.splitLines(text, width - 2 * doc.cellMargin());
            tallest = std::max(tallest, lines[c].size());
        }
        // One line gives 3.5 + 1.5 = 5 mm, the plain row height; three lines give 12 mm.
        const double height = std::max(kRowHeight, static_cast<double>(tallest) * kCellLine + 1.5);
        if (doc.y() + height > doc.pageBreakTrigger()) {
            doc.addPage();
            drawHeader(doc, table, scale);
        }
        // Read only now, since a page break and its header move the position.
        const double y = doc.y();
        double x = doc.leftMargin();
        for (std::size_t c = 0; c < cells; ++c) {
            const bool marked = r < table.marked.size() && c < table.marked[r].size() && table.marked[r][c];
            doc.setFont(marked ? pdf::FontStyle::Bold : pdf::FontStyle::Regular, kCellPoints);
            if (marked)
                doc.setTextColor(200, 0, 0);
            const bool spans = c + 1 == cells && cells < table.columns.size();
            const pdf::Align align = spans ? table.columns.back().align : table.columns[c].align;
            doc.setXY(x, y);
            // The frame is drawn once, empty, so that wrapped lines share one box.
            doc.cell(widths[c], height, "", pdf::Border::All, pdf::Next::Right, align, false);
            // One line sits in the row's middle, as before; more start at its top.
            const double top = lines[c].size() <= 1 ? y + (height - kCellLine) / 2 : y + 0.75;
            for (std::size_t l = 0; l < lines[c].size(); ++l) {
                doc.setXY(x, top + static_cast<double>(l) * kCellLine);
                doc.cell(widths[c], kCellLine, lines[c][l], pdf::Border::None, pdf::Next::Right, align, false);
            }
            if (marked)
                doc.setTextColor(0, 0, 0);
            x += widths[c];
        }
        // The text lines moved the position down, so return to the row's top before advancing by
        // its full height.
        doc.setXY(doc.leftMargin(), y);
        doc.newLine(height);
    }
    doc.newLine(2);
    doc.setFont(pdf::FontStyle::Regular, 7);
    for (const auto& note : table.notes)
        doc.multiCell(0, 3.5, note, pdf::Border::None, pdf::Align::Left, false);
    if (!table.notes.empty())
        doc.newLine(2);
}

} // namespace report
