#include "report/groupTable.h"

#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {

struct Column {
    std::string header;  // on one line
    std::string top;     // on two: the upper line, for a loss column the one over them all ...
    std::string bottom;  // ... and the lower
    double nominalWidth; // mm, before scaling to the usable width
    pdf::Align align;
    bool loss = false;
};

std::string wavelengthLabel(int nm)
{
    return std::to_string(nm) + " nm";
}

// With the header on two lines a loss column needs room for its wavelength and its
// values only: narrower, so that the other columns keep room for theirs ("bend").
std::vector<Column> columns(const GroupTable& table, bool stacked)
{
    const double lossWidth = stacked ? 20 : 34;
    std::vector<Column> out = {{"No.", "No.", "", 12, pdf::Align::Center},
                               {"Type", "Type", "", 46, pdf::Align::Left},
                               {"Position [m]", "Position", "[m]", 28, pdf::Align::Right}};
    for (const int nm : table.wavelengths)
        out.push_back({"Loss " + wavelengthLabel(nm) + " [dB]", "Loss [dB]", wavelengthLabel(nm), lossWidth,
                       pdf::Align::Right, true});
    out.push_back({"Reflectance [dB]", "Reflectance", "[dB]", 40, pdf::Align::Right});
    out.push_back({"", "", "", 16, pdf::Align::Center});
    return out;
}

constexpr double kLargestHeader = 11; // points, as the single trace's
constexpr double kSmallestHeader = 7;
constexpr double kStackedRowHeight = 5; // mm: each line of a header on two lines

// The points at which every text fits its width (mm), at most the largest header's;
// below the smallest when one does not fit even there.
double fittingPoints(pdf::Document& doc, const std::vector<std::pair<std::string, double>>& texts)
{
    double points = kLargestHeader;
    doc.setFont(pdf::FontStyle::Bold, kLargestHeader);
    for (const auto& [text, width] : texts) {
        const double room = width - 2 * doc.cellMargin();
        const double needed = doc.stringWidth(text);
        if (needed > room)
            points = std::min(points, kLargestHeader * room / needed);
    }
    return std::floor(points * 2) / 2;
}

// The header in bold 11 pt like the single trace's, smaller where a wavelength's
// longer header would not fit its column otherwise; with many wavelengths, on two
// lines under one "Loss [dB]" over the loss columns, so that no header is cut.
struct Header {
    bool stacked = false;
    double points = kLargestHeader;
    double height() const { return stacked ? 2 * kStackedRowHeight : kEventHeaderHeight; }
};

// The columns laid out over the usable width.
struct Layout {
    std::vector<Column> cols;
    double scale = 1; // mm on the page per nominal mm
    Header header;
};

double scaleFor(const pdf::Document& doc, const std::vector<Column>& cols)
{
    double total = 0;
    for (const auto& column : cols)
        total += column.nominalWidth;
    return (doc.pageWidth() - doc.leftMargin() - doc.rightMargin()) / total;
}

Layout layoutFor(pdf::Document& doc, const GroupTable& table)
{
    Layout l{columns(table, false), 0, {}};
    l.scale = scaleFor(doc, l.cols);
    std::vector<std::pair<std::string, double>> oneLine;
    for (const auto& column : l.cols)
        oneLine.emplace_back(column.header, column.nominalWidth * l.scale);
    if (const double points = fittingPoints(doc, oneLine); points >= kSmallestHeader) {
        l.header = {false, points};
        return l;
    }
    l.cols = columns(table, true);
    l.scale = scaleFor(doc, l.cols);
    std::vector<std::pair<std::string, double>> twoLines;
    double lossWidth = 0;
    for (const auto& column : l.cols) {
        const double width = column.nominalWidth * l.scale;
        twoLines.emplace_back(column.bottom, width);
        if (column.loss)
            lossWidth += width;
        else
            twoLines.emplace_back(column.top, width);
    }
    twoLines.emplace_back("Loss [dB]", lossWidth);
    l.header = {true, std::max(kSmallestHeader, fittingPoints(doc, twoLines))};
    return l;
}

void drawHeader(pdf::Document& doc, const std::vector<Column>& cols, double scale, const Header& header)
{
    doc.setFont(pdf::FontStyle::Bold, header.points);
    doc.setTextColor(255, 255, 255);
    const auto fitted = [&](const std::string& text, double width) {
        return fitOnOneLine(doc, text, width - 2 * doc.cellMargin());
    };
    if (!header.stacked) {
        for (const auto& column : cols) {
            const double width = column.nominalWidth * scale;
            doc.cell(width, kEventHeaderHeight, fitted(column.header, width), pdf::Border::All, pdf::Next::Right,
                     pdf::Align::Center, true);
        }
        doc.newLine(doc.lastCellHeight());
    } else {
        const double x0 = doc.x();
        const double y0 = doc.y();
        const double row = kStackedRowHeight;
        double x = x0;
        bool spanned = false;
        for (const auto& column : cols) {
            const double width = column.nominalWidth * scale;
            if (column.loss) {
                if (!spanned) {
                    double span = 0;
                    for (const auto& c : cols)
                        span += c.loss ? c.nominalWidth * scale : 0;
                    doc.setXY(x, y0);
                    doc.cell(span, row, fitted("Loss [dB]", span), pdf::Border::All, pdf::Next::Right,
                             pdf::Align::Center, true);
                    spanned = true;
                }
                doc.setXY(x, y0 + row);
                doc.cell(width, row, fitted(column.bottom, width), pdf::Border::All, pdf::Next::Right,
                         pdf::Align::Center, true);
            } else {
                doc.setXY(x, y0);
                doc.cell(width, 2 * row, "", pdf::Border::All, pdf::Next::Right, pdf::Align::Center, true);
                doc.setXY(x, y0);
                doc.cell(width, row, fitted(column.top, width), pdf::Border::None, pdf::Next::Right, pdf::Align::Center,
                         false);
                doc.setXY(x, y0 + row);
                doc.cell(width, row, fitted(column.bottom, width), pdf::Border::None, pdf::Next::Right,
                         pdf::Align::Center, false);
            }
            x += width;
        }
        doc.setXY(x0, y0);
        doc.newLine(2 * row);
    }
    doc.setFont(pdf::FontStyle::Regular, kRowPoints);
    doc.setTextColor(0, 0, 0);
}

// The loss that names the event's kind (a gainer), from the wavelength that shows it first.
double shownLoss(const GroupRow& row)
{
    for (const auto& loss : row.LossdB)
        if (loss)
            return *loss;
    return 0;
}

} // namespace

std::string bendNote(int shorter, int longer, double threshold)
{
    return "macrobend: loss at " + wavelengthLabel(longer) + " exceeds " + wavelengthLabel(shorter) + " by \u2265 " +
           formatFixed2(threshold) + " dB";
}

void drawGroupTable(pdf::Document& doc, const GroupTable& table, [[maybe_unused]] bool withResults, double tail)
{
    const Layout layout = layoutFor(doc, table);
    const std::vector<Column>& cols = layout.cols;
    const double scale = layout.scale;
    const Header& header = layout.header;
    // The header never stands alone at the foot of a page.
    keepTogether(doc, header.height() + (table.rows.empty() ? 0 : kEventRowHeight));
    drawHeader(doc, cols, scale, header);
    const TableBreak breaks{header.height(), kEventRowHeight, tail};
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const GroupRow& row = table.rows[r];
        if (row.LossdB.size() != table.wavelengths.size())
            continue;
        if (breakBeforeRow(doc, breaks, table.rows.size() - r, r > 0))
            drawHeader(doc, cols, scale, header); // the list continues under its header
        std::vector<std::string> texts = {std::to_string(row.No), row.Type, formatFixed2(row.PositionM)};
        for (const auto& loss : row.LossdB)
            texts.push_back(loss ? formatFixed2(*loss) : std::string());
        texts.push_back(reflectanceCell(row.ReflectdB, row.ReflectImplausible));
        texts.push_back(row.bend ? "bend" : "");
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const double width = cols[i].nominalWidth * scale;
            if (i == 1)
                drawTypeCell(doc, width, EventRow{row.No, row.Type, row.PositionM, shownLoss(row), {}});
            else
                doc.cell(width, kEventRowHeight, texts[i], pdf::Border::All, pdf::Next::Right, cols[i].align, false);
        }
        doc.newLine(doc.lastCellHeight());
    }
    if (std::any_of(table.rows.begin(), table.rows.end(),
                    [](const GroupRow& r) { return r.ReflectdB && r.ReflectImplausible; }))
        drawImplausibleReflectanceNote(doc);
    if (std::any_of(table.rows.begin(), table.rows.end(), [](const GroupRow& r) { return r.bend; })) {
        constexpr double kNoteHeight = 4.5;
        for (const std::string& note : table.bendNotes) {
            keepTogether(doc, kNoteHeight);
            doc.setFont(pdf::FontStyle::Regular, 8);
            doc.cell(0, kNoteHeight, note, pdf::Border::None, pdf::Next::NextLine, pdf::Align::Left, false);
        }
        doc.setFont(pdf::FontStyle::Regular, kRowPoints);
    }
}

std::vector<KV> groupLinkPairs(const GroupTable& table)
{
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
