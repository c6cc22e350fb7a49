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
constexpr std::array<Column, 7> kColumns = {{
    {"No.", 10, pdf::Align::Center},
    {"Type", 37, pdf::Align::Left},
    {"Position [m]", 24, pdf::Align::Right},
    {"Loss A\u2192B [dB]", 27, pdf::Align::Right},
    {"Loss B\u2192A [dB]", 27, pdf::Align::Right},
    {"Average [dB]", 27, pdf::Align::Right},
    {"Reflectance [dB]", 29, pdf::Align::Right},
}};
constexpr double kColumnsTotal = 181;
constexpr double kHeaderHeight = 7; // mm
constexpr double kRowHeight = 6;    // mm
constexpr double kHeaderPoints = 9;
constexpr double kRowPoints = 10;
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

void drawHeader(pdf::Document& doc, double scale)
{
    doc.setFont(pdf::FontStyle::Bold, kHeaderPoints);
    doc.setTextColor(255, 255, 255);
    doc.setFillColor(0, 0, 0);
    for (const auto& column : kColumns)
        doc.cell(column.nominalWidth * scale, kHeaderHeight, column.header, pdf::Border::All, pdf::Next::Right,
                 pdf::Align::Center, true);
    doc.newLine(kHeaderHeight);
    doc.setFont(pdf::FontStyle::Regular, kRowPoints);
    doc.setTextColor(0, 0, 0);
}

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

} // namespace

double pairTableStartHeight(const PairSection& pair)
{
    return kHeaderHeight + (pair.events.empty() ? 0 : kRowHeight);
}

void drawPairEventTable(pdf::Document& doc, const PairSection& pair)
{
    const double scale = usableWidth(doc) / kColumnsTotal;
    breakBefore(doc, pairTableStartHeight(pair));
    drawHeader(doc, scale);
    for (const PairEventRow& row : pair.events) {
        if (breakBefore(doc, kRowHeight))
            drawHeader(doc, scale); // the table continues under its header
        // An event on a cord is listed greyed, its place in the type's.
        const bool onCord = !row.place.empty();
        if (onCord)
            doc.setTextColor(kCordGrey, kCordGrey, kCordGrey);
        const std::array<std::string, 7> texts = {
            std::to_string(row.No),
            (onCord ? row.place : row.type) + (row.oneSided ? std::string(kOneSidedMark) : ""),
            formatFixed2(row.positionM),
            value(row.lossAB),
            value(row.lossBA),
            value(row.loss),
            value(row.reflectance)};
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            const double width = kColumns[i].nominalWidth * scale;
            doc.cell(width, kRowHeight, fitOnOneLine(doc, texts[i], width - 2 * doc.cellMargin()), pdf::Border::All,
                     pdf::Next::Right, kColumns[i].align, false);
        }
        if (onCord)
            doc.setTextColor(0, 0, 0);
        doc.newLine(kRowHeight);
    }
    doc.setFont(pdf::FontStyle::Regular, kNotePoints);
    if (std::any_of(pair.events.begin(), pair.events.end(), [](const PairEventRow& e) { return e.oneSided; })) {
        breakBefore(doc, kNoteLine);
        doc.multiCell(usableWidth(doc), kNoteLine, std::string(kOneSidedNote));
    }
    if (!pair.warnings.empty()) {
        doc.newLine(1);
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

std::vector<std::string_view> pairTexts(const PairSection& pair)
{
    std::vector<std::string_view> texts;
    texts.reserve(kColumns.size() + pair.events.size() + pair.warnings.size() + 2);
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
    const auto shown = [&unit](const std::optional<double>& v) {
        return v ? formatFixed2(*v) + " " + unit : std::string("\u2013");
    };
    return shown(ab) + " / " + shown(ba);
}

} // namespace report
