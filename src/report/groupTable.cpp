/*
 * Draws the event table of one fibre measured at several wavelengths and supplies the texts that
 * go with it. Drawing starts with layoutFor, which turns the wavelengths into a list of columns,
 * scales them to the page and picks text sizes; the header and each row then walk that same list,
 * so cells line up by sharing it. The document's font and text colour are state that passes from
 * step to step: text is measured in whatever font is set, so each helper sets its font before
 * fitting and puts the row font and black back afterwards.
 */
#include "report/groupTable.h"

#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {

std::string wavelengthLabel(int nm)
{
    return std::to_string(nm) + " nm";
}

// Type and Result are drawn by cell functions of their own in drawGroupTable; the other kinds get
// their text from valueText.
enum class Kind { Number, Type, Position, Loss, Reflectance, Bend, Result };

struct Column {
    Kind kind;
    std::string header;  // a column of its own: on both lines
    std::string bottom;  // under a spanning header: the wavelength
    double nominalWidth; // mm, before scaling to the usable width
    pdf::Align align;
    std::size_t wavelength = 0; // loss and reflectance: the index of its wavelength
};

constexpr double kHeaderLine = 5;   // mm: each line of the header
constexpr double kHeaderPoints = 9; // bold
constexpr char kLossHeader[] = "Loss [dB]";
constexpr char kReflectanceHeader[] = "Reflectance [dB]";

// The loss columns must stay side by side, and so must the reflectance columns, because drawHeader
// draws one spanning cell from the first of each group. With two wavelengths and results the
// nominal widths add up to 9 + 40 + 22 + 4 * 15 + 10 + 13 = 154.
std::vector<Column> columns(const GroupTable& table, bool withResults)
{
    std::vector<Column> out = {{Kind::Number, "No.", "", 9, pdf::Align::Center},
                               {Kind::Type, "Type", "", 40, pdf::Align::Left},
                               {Kind::Position, "Position [m]", "", 22, pdf::Align::Right}};
    for (std::size_t i = 0; i < table.wavelengths.size(); ++i)
        out.push_back({Kind::Loss, "", wavelengthLabel(table.wavelengths[i]), 15, pdf::Align::Right, i});
    for (std::size_t i = 0; i < table.wavelengths.size(); ++i)
        out.push_back({Kind::Reflectance, "", wavelengthLabel(table.wavelengths[i]), 15, pdf::Align::Right, i});
    out.push_back({Kind::Bend, "Bend", "", 10, pdf::Align::Center});
    if (withResults)
        out.push_back({Kind::Result, "Result", "", 13, pdf::Align::Center});
    return out;
}

struct Layout {
    std::vector<Column> cols;
    double scale = 1;        // mm on the page per nominal mm
    double rowPoints = 10;   // the rows' text: smaller when many wavelengths narrow the values' columns
    double headerPoints = 9; // the header's
};

// Leaves the bold header font set in the document, so the caller has to set a font again before it
// draws.
Layout layoutFor(pdf::Document& doc, const GroupTable& table, bool withResults)
{
    Layout l{columns(table, withResults)};
    double total = 0;
    for (const auto& column : l.cols)
        total += column.nominalWidth;
    // The columns fill the room between the margins exactly, so each further wavelength narrows
    // all of them.
    l.scale = (doc.pageWidth() - doc.leftMargin() - doc.rightMargin()) / total;
    // The widest value a loss or reflectance cell holds, whole.
    doc.setFont(pdf::FontStyle::Regular, kRowPoints);
    // The 15 is the nominal width that columns() gives a loss or reflectance column; the two must
    // change together. The text has the cell's margin on both sides.
    const double valueRoom = 15 * l.scale - 2 * doc.cellMargin();
    const double needed = doc.stringWidth("-88.88 *");
    // Text width grows in proportion to the point size, so the ratio of room to need gives the
    // size that fits. Doubling, flooring and halving rounds it down to a half point, never up past
    // the room.
    if (needed > valueRoom)
        l.rowPoints = std::floor(kRowPoints * valueRoom / needed * 2) / 2;
    doc.setFont(pdf::FontStyle::Bold, kHeaderPoints);
    double headerPoints = kHeaderPoints;
    // One size serves the whole header, so the tightest column decides. A text 15 mm wide at 9
    // points in 12 mm of room gives 7.2, floored to 7. The spanning titles are not measured here;
    // drawHeader fits them to their span.
    for (const auto& column : l.cols) {
        const std::string& text = column.header.empty() ? column.bottom : column.header;
        const double room = column.nominalWidth * l.scale - 2 * doc.cellMargin();
        const double width = doc.stringWidth(text);
        if (width > room)
            headerPoints = std::min(headerPoints, std::floor(kHeaderPoints * room / width * 2) / 2);
    }
    l.headerPoints = headerPoints;
    return l;
}

// The header on two lines: the columns of their own over both, "Loss [dB]" and
// "Reflectance [dB]" each over its wavelengths' columns.
void drawHeader(pdf::Document& doc, const Layout& l)
{
    doc.setFont(pdf::FontStyle::Bold, l.headerPoints);
    doc.setTextColor(255, 255, 255);
    doc.setFillColor(0, 0, 0);
    // Measures in the current font, so it may be called only after the header font is set.
    const auto fitted = [&](const std::string& text, double width) {
        return fitOnOneLine(doc, text, width - 2 * doc.cellMargin());
    };
    const double x0 = doc.x();
    const double y0 = doc.y();
    double x = x0;
    for (std::size_t i = 0; i < l.cols.size(); ++i) {
        const Column& column = l.cols[i];
        const double width = column.nominalWidth * l.scale;
        if (column.kind == Kind::Loss || column.kind == Kind::Reflectance) {
            // Index 0 marks the first column of a group, and the title over the whole group is
            // drawn once, from there.
            if (column.wavelength == 0) {
                double span = 0;
                // Sums the columns of this kind only, so loss and reflectance get separate spans.
                for (const auto& c : l.cols)
                    span += c.kind == column.kind ? c.nominalWidth * l.scale : 0;
                doc.setXY(x, y0);
                doc.cell(span, kHeaderLine, fitted(column.kind == Kind::Loss ? kLossHeader : kReflectanceHeader, span),
                         pdf::Border::All, pdf::Next::Right, pdf::Align::Center, true);
            }
            // Drawing the span has moved the position, so each cell is placed from x and y0 rather
            // than from where the last one ended.
            doc.setXY(x, y0 + kHeaderLine);
            doc.cell(width, kHeaderLine, fitted(column.bottom, width), pdf::Border::All, pdf::Next::Right,
                     pdf::Align::Center, true);
        } else {
            doc.setXY(x, y0);
            doc.cell(width, 2 * kHeaderLine, fitted(column.header, width), pdf::Border::All, pdf::Next::Right,
                     pdf::Align::Center, true);
        }
        x += width;
    }
    // Back to the top left corner, then down by both lines: the cells end at different heights, so
    // the last one cannot tell where the rows begin.
    doc.setXY(x0, y0);
    doc.newLine(2 * kHeaderLine);
    doc.setFont(pdf::FontStyle::Regular, l.rowPoints);
    doc.setTextColor(0, 0, 0);
}

// The loss that names the event's kind (a gainer), from the wavelength that shows it first.
double shownLoss(const GroupRow& row)
{
    for (const auto& loss : row.LossdB)
        if (loss)
            return *loss;
    // No wavelength has a loss; eventTypeWord does not read zero as a gain.
    return 0;
}

std::string valueText(const Column& column, const GroupRow& row)
{
    switch (column.kind) {
    case Kind::Number:
        return std::to_string(row.No);
    case Kind::Position:
        return formatFixed2(row.PositionM);
    case Kind::Loss:
        // The index is checked before use, so a row with too few values gives an empty cell.
        return column.wavelength < row.LossdB.size() ? lossCell(row.Type, row.LossdB[column.wavelength])
                                                     : std::string();
    case Kind::Reflectance: {
        if (column.wavelength >= row.ReflectdB.size() || !row.ReflectdB[column.wavelength])
            return {};
        const double value = *row.ReflectdB[column.wavelength];
        // The second argument flags a reflectance above 0 dB; drawGroupTable applies the same test
        // to decide on its note.
        return reflectanceCell(value, value > 0);
    }
    case Kind::Bend:
        return row.bend ? "bend" : "";
    case Kind::Type:
    case Kind::Result:
        break;
    }
    return {};
}

// A value cell, in red bold where its value failed.
void drawValue(pdf::Document& doc, const Column& column, const GroupRow& row, const EventResult& failed, double width,
               double points)
{
    // The result is one per row, not per wavelength, so a failed loss marks every loss cell of the
    // row that has text.
    const bool marked = (column.kind == Kind::Loss && failed.lossFails) ||
                        (column.kind == Kind::Reflectance && failed.reflectanceFails);
    const std::string text = valueText(column, row);
    // The bold font is set before the text is fitted, since bold text may be wider.
    if (marked && !text.empty()) {
        doc.setFont(pdf::FontStyle::Bold, points);
        doc.setTextColor(200, 0, 0);
    }
    doc.cell(width, kEventRowHeight, fitOnOneLine(doc, text, width - 2 * doc.cellMargin()), pdf::Border::All,
             pdf::Next::Right, column.align, false);
    doc.setFont(pdf::FontStyle::Regular, points);
    doc.setTextColor(0, 0, 0);
}

} // namespace

std::string bendNote(int shorter, int longer, double threshold)
{
    return "macrobend: loss at " + wavelengthLabel(longer) + " exceeds " + wavelengthLabel(shorter) + " by \u2265 " +
           formatFixed2(threshold) + " dB";
}

void drawGroupTable(pdf::Document& doc, const GroupTable& table, bool withResults, double tail)
{
    const Layout layout = layoutFor(doc, table, withResults);
    // The header never stands alone at the foot of a page.
    keepTogether(doc, 2 * kHeaderLine + (table.rows.empty() ? 0 : kEventRowHeight));
    drawHeader(doc, layout);
    const TableBreak breaks{2 * kHeaderLine, kEventRowHeight, tail};
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const GroupRow& row = table.rows[r];
        // A row needs one loss slot per wavelength, empty or not; a row with another count is not
        // drawn.
        if (row.LossdB.size() != table.wavelengths.size())
            continue;
        if (breakBeforeRow(doc, breaks, table.rows.size() - r, r > 0))
            drawHeader(doc, layout); // the list continues under its header
        // An unjudged row gets a default result, in which nothing failed, so no value is marked.
        const EventResult failed = row.Result.value_or(EventResult{});
        for (const Column& column : layout.cols) {
            const double width = column.nominalWidth * layout.scale;
            if (column.kind == Kind::Type) {
                // drawTypeCell takes a single trace's row, so one is put together from this row's
                // type and its first known loss.
                EventRow shown{row.No, row.Type, row.PositionM, shownLoss(row), {}};
                drawTypeCell(doc, width, shown);
                // The rows' size may be smaller than the usual one, so it is set again for the
                // cells that follow.
                doc.setFont(pdf::FontStyle::Regular, layout.rowPoints);
                continue;
            }
            if (column.kind == Kind::Result) {
                drawResultCell(doc, width, kEventRowHeight, row.Result);
                continue;
            }
            drawValue(doc, column, row, failed, width, layout.rowPoints);
        }
        doc.newLine(doc.lastCellHeight());
    }
    const auto implausible = [](const GroupRow& r) {
        return std::any_of(r.ReflectdB.begin(), r.ReflectdB.end(), [](const auto& v) { return v && *v > 0; });
    };
    if (std::any_of(table.rows.begin(), table.rows.end(), implausible))
        drawImplausibleReflectanceNote(doc);
    // The bend notes are printed only when some row is marked as a bend, even if the table carries
    // notes.
    if (std::any_of(table.rows.begin(), table.rows.end(), [](const GroupRow& r) { return r.bend; })) {
        constexpr double kNoteHeight = 4.5;
        for (const std::string& note : table.bendNotes) {
            keepTogether(doc, kNoteHeight);
            doc.setFont(pdf::FontStyle::Regular, 8);
            doc.cell(0, kNoteHeight, note, pdf::Border::None, pdf::Next::NextLine, pdf::Align::Left, false);
        }
    }
    // The table may have used smaller text; what is drawn next starts from the usual row font.
    doc.setFont(pdf::FontStyle::Regular, kRowPoints);
}

std::vector<KV> groupLinkPairs(const GroupTable& table)
{
    // Four pairs per wavelength, in the order of the links; the wavelength in each label keeps
    // them apart.
    std::vector<KV> pairs;
    for (const WavelengthLink& link : table.links) {
        const std::string nm = wavelengthLabel(link.wavelength);
        pairs.push_back({"Link Length " + nm, withUnit(link.fiberLength, "m")});
        pairs.push_back({"Loss " + nm, withUnit(link.totalLoss, "dB")});
        pairs.push_back({"ORL " + nm, withUnit(link.orl, "dB")});
        pairs.push_back({"Attenuation " + nm, averageAttenuation(link.totalLoss, link.fiberLength)});
    }
    return pairs;
}

// The views point into the table's own strings, so the table must outlive the result and stay
// unchanged while it is used.
std::vector<std::string_view> groupTexts(const GroupTable& table)
{
    std::vector<std::string_view> texts;
    for (const GroupRow& row : table.rows)
        texts.push_back(row.Type);
    for (const std::string& note : table.bendNotes)
        texts.push_back(note);
    return texts;
}

} // namespace report
