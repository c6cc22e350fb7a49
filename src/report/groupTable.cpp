#include "report/groupTable.h"

#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {

struct Column {
    std::string header;
    double nominalWidth; // mm, before scaling to the usable width
    pdf::Align align;
};

std::string wavelengthLabel(int nm)
{
    return std::to_string(nm) + " nm";
}

std::vector<Column> columns(const GroupTable& table)
{
    std::vector<Column> out = {
        {"No.", 12, pdf::Align::Center}, {"Type", 46, pdf::Align::Left}, {"Position [m]", 28, pdf::Align::Right}};
    for (const int nm : table.wavelengths)
        out.push_back({"Loss " + wavelengthLabel(nm) + " [dB]", 34, pdf::Align::Right});
    out.push_back({"Reflection loss [dB]", 40, pdf::Align::Right});
    out.push_back({"", 12, pdf::Align::Center});
    return out;
}

// The header in bold 11 pt like the single trace's, smaller where a wavelength's
// longer header would not fit its column otherwise.
double headerPoints(pdf::Document& doc, const std::vector<Column>& cols, double scale)
{
    constexpr double kLargest = 11;
    constexpr double kSmallest = 7;
    double points = kLargest;
    doc.setFont(pdf::FontStyle::Bold, kLargest);
    for (const auto& column : cols) {
        const double room = column.nominalWidth * scale - 2 * doc.cellMargin();
        const double width = doc.stringWidth(column.header);
        if (width > room)
            points = std::min(points, kLargest * room / width);
    }
    return std::max(kSmallest, std::floor(points * 2) / 2);
}

void drawHeader(pdf::Document& doc, const std::vector<Column>& cols, double scale, double points)
{
    doc.setFont(pdf::FontStyle::Bold, points);
    doc.setTextColor(255, 255, 255);
    for (const auto& column : cols) {
        const double width = column.nominalWidth * scale;
        doc.cell(width, kEventHeaderHeight, fitOnOneLine(doc, column.header, width - 2 * doc.cellMargin()),
                 pdf::Border::All, pdf::Next::Right, pdf::Align::Center, true);
    }
    doc.newLine(doc.lastCellHeight());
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

void drawGroupTable(pdf::Document& doc, const GroupTable& table)
{
    const std::vector<Column> cols = columns(table);
    double total = 0;
    for (const auto& column : cols)
        total += column.nominalWidth;
    const double scale = (doc.pageWidth() - doc.leftMargin() - doc.rightMargin()) / total;
    // The header never stands alone at the foot of a page.
    keepTogether(doc, kEventHeaderHeight + (table.rows.empty() ? 0 : kEventRowHeight));
    const double points = headerPoints(doc, cols, scale);
    drawHeader(doc, cols, scale, points);
    for (const GroupRow& row : table.rows) {
        if (row.LossdB.size() != table.wavelengths.size())
            continue;
        if (keepTogether(doc, kEventRowHeight))
            drawHeader(doc, cols, scale, points); // the list continues under its header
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
