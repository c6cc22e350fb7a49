#include "report/summaryTable.h"

#include "report/report.h"

namespace report {

namespace {

constexpr double kHeaderHeight = 6; // mm
constexpr double kRowHeight = 5;    // mm

void drawHeader(pdf::Document& doc, const SummaryTable& table, double scale)
{
    doc.setFont("Arial", "B", 8);
    doc.setTextColor(255, 255, 255);
    doc.setFillColor(0, 0, 0);
    for (const auto& column : table.columns)
        doc.cell(column.width * scale, kHeaderHeight, column.header, "1", 0, "C", true);
    doc.newLine(kHeaderHeight);
    doc.setTextColor(0, 0, 0);
}

void popLastCharacter(std::string& text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

} // namespace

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
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const bool marked = r < table.marked.size() && c < table.marked[r].size() && table.marked[r][c];
            doc.setFont("Arial", marked ? "B" : "", 8);
            if (marked)
                doc.setTextColor(200, 0, 0);
            const std::string& text = c < table.rows[r].size() ? table.rows[r][c] : std::string();
            const double width = table.columns[c].width * scale;
            // A text wider than its cell is cut rather than run into the next one.
            std::string shown = text;
            while (!shown.empty() && doc.stringWidth(shown) > width - 2 * doc.cellMargin())
                popLastCharacter(shown);
            doc.cell(width, kRowHeight, shown, "1", 0, table.columns[c].align, false);
            if (marked)
                doc.setTextColor(0, 0, 0);
        }
        doc.newLine(kRowHeight);
    }
    doc.newLine(2);
}

} // namespace report
