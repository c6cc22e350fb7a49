/*
 * Draws the event table of a fibre measured from both ends and builds the short texts that compare
 * the two directions. The table scales one column list to the page, prints the header and then the
 * rows, repeating the header after a page break, and ends with the one-sided footnote and the
 * warnings. The helpers share state through the document: the header leaves the regular font and
 * black text that the rows start from, and a cell printed in red returns to them.
 */
#include "report/pairTable.h"

#include "report/report.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace report {

namespace {

constexpr int kCordGrey = 150; // the grey of rows that are no part of the link

struct Column {
    const char* header;
    double nominalWidth; // mm, before scaling to the usable width
    pdf::Align align;
};
// The nominal widths add up to 197 mm, or 181 without the result, and only their proportions
// matter: 186 mm of usable width scales a 27 mm column to about 25.5 mm.
constexpr std::array<Column, 8> kColumns = {{
    {"No.", 10, pdf::Align::Center},
    {"Type", 37, pdf::Align::Left},
    {"Position [m]", 24, pdf::Align::Right},
    {"Loss A\u2192B [dB]", 27, pdf::Align::Right},
    {"Loss B\u2192A [dB]", 27, pdf::Align::Right},
    {"Average [dB]", 27, pdf::Align::Right},
    {"Reflectance [dB]", 29, pdf::Align::Right},
    {"Result", 16, pdf::Align::Center},
}};
// Both the index of the last column and the number of columns left without it, so Result has to
// stay last.
constexpr std::size_t kResultColumn = 7;
constexpr double kHeaderHeight = kEventHeaderHeight; // mm
constexpr double kRowHeight = kEventRowHeight;       // mm
constexpr double kHeaderPoints = 9;
constexpr double kNotePoints = 8;
constexpr double kNoteLine = 3.8; // mm, a line of the notes
constexpr std::string_view kOneSidedMark = " \u2020";
constexpr std::string_view kOneSidedNote = "\u2020 Seen from one end only: the other end counts 0 dB there, so the "
                                           "average is half the loss measured.";
constexpr std::string_view kWarningsTitle = "Warnings";

double usableWidth(const pdf::Document& doc)
{
    return doc.pageWidth() - doc.leftMargin() - doc.rightMargin();
}

std::size_t columnCount(bool withResults)
{
    return withResults ? kColumns.size() : kResultColumn;
}

double columnsTotal(bool withResults)
{
    double total = 0;
    for (std::size_t i = 0; i < columnCount(withResults); ++i)
        total += kColumns[i].nominalWidth;
    return total;
}

void drawHeader(pdf::Document& doc, double scale, bool withResults)
{
    doc.setFont(pdf::FontStyle::Bold, kHeaderPoints);
    doc.setTextColor(255, 255, 255);
    doc.setFillColor(0, 0, 0);
    for (std::size_t i = 0; i < columnCount(withResults); ++i)
        doc.cell(kColumns[i].nominalWidth * scale, kHeaderHeight, kColumns[i].header, pdf::Border::All,
                 pdf::Next::Right, pdf::Align::Center, true);
    doc.newLine(kHeaderHeight);
    doc.setFont(pdf::FontStyle::Regular, kRowPoints);
    doc.setTextColor(0, 0, 0);
}

// A missing or non-finite value prints as an empty cell, and one under half a hundredth loses its
// sign: -0.004 gives 0.00.
std::string value(const std::optional<double>& dB)
{
    return dB ? formatFixed2(*dB) : std::string();
}

// Starts a new page when `h` would cross the page-break line below the position.
bool breakBefore(pdf::Document& doc, double h)
{
    if (doc.y() + h <= doc.pageBreakTrigger())
        return false;
    doc.addPage();
    return true;
}

// A cell of a row, in red bold when its value failed.
void drawCell(pdf::Document& doc, double width, const std::string& text, pdf::Align align, bool failed)
{
    if (failed) {
        doc.setFont(pdf::FontStyle::Bold, kRowPoints);
        doc.setTextColor(200, 0, 0);
    }
    doc.cell(width, kRowHeight, fitOnOneLine(doc, text, width - 2 * doc.cellMargin()), pdf::Border::All,
             pdf::Next::Right, align, false);
    if (failed) {
        doc.setFont(pdf::FontStyle::Regular, kRowPoints);
        doc.setTextColor(0, 0, 0);
    }
}

} // namespace

// drawReportPage keeps this height together with the section's title, so the title stays with the
// header and the first row. An empty list needs the header alone.
double pairTableStartHeight(const PairSection& pair)
{
    return kHeaderHeight + (pair.events.empty() ? 0 : kRowHeight);
}

namespace {

// One row of the pair table at the position, its failed values in red; a row on a cord greyed.
void drawPairRow(pdf::Document& doc, const PairEventRow& row, double scale, bool withResults)
{
    // The end's "loss" is the fall into the noise: no loss of the link.
    const auto loss = [&row](const std::optional<double>& dB) { return row.fiberEnd ? std::string() : value(dB); };
    // Gives the cells flags to read on an unjudged row too; drawResultCell still gets the
    // optional, so it can leave its cell blank.
    const EventResult failed = row.result.value_or(EventResult{});
    // An event on a cord is listed greyed, its place in the type's.
    const bool onCord = !row.place.empty();
    if (onCord)
        doc.setTextColor(kCordGrey, kCordGrey, kCordGrey);
    // One text for each column before Result, in the order of kColumns. A column added or moved
    // there also changes this list and the indices 5 and 6 below.
    const std::array<std::string, 7> texts = {std::to_string(row.No),
                                              (onCord ? row.place : row.type) +
                                                  (row.oneSided ? std::string(kOneSidedMark) : ""),
                                              formatFixed2(row.positionM),
                                              loss(row.lossAB),
                                              loss(row.lossBA),
                                              loss(row.loss),
                                              value(row.reflectance)};
    for (std::size_t i = 0; i < columnCount(withResults); ++i) {
        const double width = kColumns[i].nominalWidth * scale;
        // Handled before texts is read: it holds 7 entries, so index 7 would lie past its end.
        if (i == kResultColumn) {
            drawResultCell(doc, width, kRowHeight, row.result);
            continue;
        }
        // Only the average (5) and the reflectance (6) can turn red; the two one-way losses stay
        // plain.
        drawCell(doc, width, texts[i], kColumns[i].align,
                 (i == 5 && failed.lossFails) || (i == 6 && failed.reflectanceFails));
    }
    if (onCord)
        doc.setTextColor(0, 0, 0);
}

} // namespace

void drawPairEventTable(pdf::Document& doc, const PairSection& pair, bool withResults, double tail)
{
    const double scale = usableWidth(doc) / columnsTotal(withResults);
    // Moves on before the header is drawn, so that the header does not end a page without its
    // first row.
    breakBefore(doc, pairTableStartHeight(pair));
    drawHeader(doc, scale, withResults);
    const TableBreak breaks{kHeaderHeight, kRowHeight, tail};
    for (std::size_t r = 0; r < pair.events.size(); ++r) {
        const PairEventRow& row = pair.events[r];
        // The count includes this row: 10 rows at r = 7 leave 3. On the first row the last
        // argument is false, which turns off the rule that carries the last rows over to join the
        // tail.
        if (breakBeforeRow(doc, breaks, pair.events.size() - r, r > 0))
            drawHeader(doc, scale, withResults); // the table continues under its header
        drawPairRow(doc, row, scale, withResults);
        doc.newLine(kRowHeight);
    }
    doc.setFont(pdf::FontStyle::Regular, kNotePoints);
    if (std::any_of(pair.events.begin(), pair.events.end(), [](const PairEventRow& e) { return e.oneSided; })) {
        breakBefore(doc, kNoteLine);
        doc.multiCell(usableWidth(doc), kNoteLine, std::string(kOneSidedNote));
    }
    if (!pair.warnings.empty()) {
        doc.newLine(1);
        // Room for the title and one line of the first warning, 7.6 mm, so the title is not left
        // alone at the foot of a page.
        breakBefore(doc, 2 * kNoteLine);
        doc.setFont(pdf::FontStyle::Bold, kNotePoints);
        doc.cell(0, kNoteLine, std::string(kWarningsTitle) + ":", pdf::Border::None, pdf::Next::NextLine,
                 pdf::Align::Left, false);
        doc.setFont(pdf::FontStyle::Regular, kNotePoints);
        for (const std::string& warning : pair.warnings)
            doc.multiCell(usableWidth(doc), kNoteLine, "\u2022 " + warning);
    }
    doc.setFont(pdf::FontStyle::Regular, 11);
}

// The views point into pair and the constants above, so pair must outlive their use.
std::vector<std::string_view> pairTexts(const PairSection& pair)
{
    std::vector<std::string_view> texts;
    texts.reserve(kColumns.size() + pair.events.size() + pair.warnings.size() + 2);
    // The arrow in two headers is outside Windows-1252, so a pair page calls for the Unicode fonts
    // even when its own texts are plain.
    for (const auto& column : kColumns)
        texts.emplace_back(column.header);
    for (const PairEventRow& row : pair.events)
        texts.push_back(row.type);
    texts.insert(texts.end(), pair.warnings.begin(), pair.warnings.end());
    texts.push_back(kOneSidedMark);
    texts.push_back(kOneSidedNote);
    return texts;
}

std::string lengthDifference(const PairSection& pair)
{
    if (!pair.fiberLengthAB || !pair.fiberLengthBA)
        return {};
    return formatFixed2(std::abs(*pair.fiberLengthAB - *pair.fiberLengthBA)) + " m";
}

std::string directionValues(const std::optional<double>& ab, const std::optional<double>& ba, const std::string& unit)
{
    if (!ab && !ba)
        return {};
    // A missing direction keeps its place: 3 dB from A and nothing from B give "3.00 dB / –".
    const auto shown = [&unit](const std::optional<double>& v) {
        return v ? formatFixed2(*v) + " " + unit : std::string("\u2013");
    };
    return shown(ab) + " / " + shown(ba);
}

} // namespace report
