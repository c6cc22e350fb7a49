#include "report/report.h"

#include "log/log.h"
#include "pdf/winAnsi.h"
#include "png/pngEncoder.h"
#include "report/eventType.h"
#include "sor/fiberEnd.h"
#include "text/utf8.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

namespace report {

using pdf::Document;
namespace {

constexpr double kEpsilon = 1e-9;
constexpr double kHalfHundredth = 0.005; // what rounds to 0.00
constexpr double kLabelHeight = 4;       // mm, the label line above a value box
constexpr double kLabelPoints = 8;       // the label, bold
constexpr double kValuePoints = 10;      // the value in its box
constexpr double kRowGap = 1;            // mm between rows of boxes
constexpr double kGridColumnGap = 6;     // mm between the info grid's two columns
constexpr double kKVColumnGap = 4;       // mm between key-value columns
constexpr double kGreyedText = 150;      // grey level of rows that are no part of the link

double usableWidth(const Document& doc)
{
    return doc.pageWidth() - doc.leftMargin() - doc.rightMargin();
}

double valueLineHeight(const Document& doc)
{
    return 1.2 * doc.fontSizeMm();
}

double usableWidthOf(const Document& doc)
{
    return doc.pageWidth() - doc.leftMargin() - doc.rightMargin();
}

// Document metadata strings are limited in length (64 KiB as UTF-16); our own
// bound keeps a title far below that.
constexpr std::size_t kMaxMetadataTitle = 1000;

std::string atMostCharacters(const std::string& text, std::size_t count)
{
    const std::string_view kept = text::firstCharacters(text, count);
    return kept.size() == text.size() ? text : std::string(kept) + "\u2026";
}

// A block of height h at y would cross the page-break line, and it would fit on a
// fresh page: then it moves whole, so that nothing of it is drawn on the old page.
bool shouldMoveToNewPage(const Document& doc, double y, double h)
{
    return doc.autoPageBreak() && y + h > doc.pageBreakTrigger() + kEpsilon && y > doc.topMargin() + kEpsilon &&
           doc.topMargin() + h <= doc.pageBreakTrigger() + kEpsilon;
}

} // namespace

// A section (its header and all it holds) is never split across pages.
bool keepTogether(Document& doc, double h)
{
    if (!shouldMoveToNewPage(doc, doc.y(), h))
        return false;
    doc.addPage();
    return true;
}

bool breakBeforeRow(Document& doc, const TableBreak& table, std::size_t remaining, bool rowsAbove)
{
    if (shouldMoveToNewPage(doc, doc.y(), table.rowHeight)) {
        doc.addPage();
        return true;
    }
    // The last rows carry what follows the table onto the next page rather than
    // leave it there alone.
    const double rows = static_cast<double>(remaining) * table.rowHeight;
    if (table.tail > 0 && rowsAbove && remaining <= kRowsBeforeTail && doc.autoPageBreak() &&
        doc.y() + rows + table.tail > doc.pageBreakTrigger() + kEpsilon &&
        doc.topMargin() + table.headerHeight + rows + table.tail <= doc.pageBreakTrigger() + kEpsilon) {
        doc.addPage();
        return true;
    }
    return false;
}

namespace {

constexpr double kSectionGap = 2;     // mm above a section's title
constexpr double kSectionLine = 6;    // mm, the title's line
constexpr double kSectionPoints = 12; // the title, bold
constexpr double kSectionHeaderHeight = kSectionGap + kSectionLine;

// One row of boxes at the given x positions and widths, sharing their top edge;
// leaves the position at the left margin 1 mm below the tallest box.
void drawBoxRow(Document& doc, const std::vector<const KV*>& boxes, const std::vector<double>& xs,
                const std::vector<double>& widths)
{
    double y0 = doc.y();
    double rowHeight = 0;
    for (std::size_t j = 0; j < boxes.size(); ++j)
        rowHeight = std::max(rowHeight, labeledBoxHeight(doc, boxes[j]->Value, widths[j]));
    if (shouldMoveToNewPage(doc, y0, rowHeight)) {
        doc.addPage();
        y0 = doc.topMargin();
    }
    if (!doc.autoPageBreak() || y0 + rowHeight <= doc.pageBreakTrigger() + kEpsilon) {
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            doc.setY(y0);
            doc.setX(xs[j]);
            drawLabeledBox(doc, boxes[j]->Label, boxes[j]->Value, widths[j]);
        }
        doc.setY(y0 + rowHeight + kRowGap);
        return;
    }
    // Taller than a page: side by side the boxes would run over the same page
    // break, so each box follows the previous one, in its own column.
    doc.setY(y0);
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        doc.setX(xs[j]);
        const double h = drawLabeledBox(doc, boxes[j]->Label, boxes[j]->Value, widths[j]);
        doc.setY(doc.y() + h + kRowGap);
    }
}

void drawBoxRow(Document& doc, const std::vector<const KV*>& boxes, const std::vector<double>& xs, double width)
{
    drawBoxRow(doc, boxes, xs, std::vector<double>(boxes.size(), width));
}

// The x positions and widths of a grid row of `count` boxes in `columns` columns; the
// last box of a shorter row spans the columns left over.
void gridRow(const Document& doc, std::size_t count, std::size_t columns, std::vector<double>& xs,
             std::vector<double>& widths)
{
    const double u = usableWidthOf(doc);
    const double c = (u - static_cast<double>(columns - 1) * kGridColumnGap) / static_cast<double>(columns);
    xs.clear();
    widths.clear();
    for (std::size_t j = 0; j < count; ++j) {
        xs.push_back(doc.leftMargin() + static_cast<double>(j) * (c + kGridColumnGap));
        widths.push_back(j + 1 == count ? doc.leftMargin() + u - xs.back() : c);
    }
}

} // namespace

std::string fitOnOneLine(const Document& doc, const std::string& text, double width)
{
    if (doc.stringWidth(text) <= width)
        return text;
    static const std::string ellipsis = "\u2026";
    const std::vector<std::size_t> starts = text::characterStarts(text);
    const auto prefix = [&](std::size_t count) {
        return text.substr(0, count < starts.size() ? starts[count] : text.size());
    };
    // The longest prefix that fits with the ellipsis, by bisection over the characters.
    std::size_t low = 0;
    std::size_t high = starts.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (doc.stringWidth(prefix(mid) + ellipsis) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    const std::string cut = prefix(low);
    return cut + ellipsis;
}

void drawSectionHeader(Document& doc, const std::string& text)
{
    doc.newLine(kSectionGap);
    doc.setFont(pdf::FontStyle::Bold, kSectionPoints);
    doc.cell(0, kSectionLine, text, pdf::Border::None, pdf::Next::NextLine, pdf::Align::Left, false);
    doc.setFont(pdf::FontStyle::Regular, kValuePoints);
}

double labeledBoxHeight(Document& doc, const std::string& value, double width)
{
    doc.setFont(pdf::FontStyle::Regular, kValuePoints);
    const std::size_t lines = std::max<std::size_t>(1, doc.lineCount(value, width));
    return kLabelHeight + static_cast<double>(lines) * valueLineHeight(doc);
}

double drawLabeledBox(Document& doc, const std::string& label, const std::string& value, double width)
{
    double x0 = doc.x();
    double y0 = doc.y();
    const double height = labeledBoxHeight(doc, value, width);
    if (shouldMoveToNewPage(doc, y0, height)) {
        doc.addPage();
        y0 = doc.topMargin();
    }
    const int pagesBefore = doc.pageCount();
    doc.setXY(x0, y0);
    doc.setFont(pdf::FontStyle::Bold, kLabelPoints);
    doc.cell(width, kLabelHeight, fitOnOneLine(doc, label + ":", width - 2 * doc.cellMargin()), pdf::Border::None,
             pdf::Next::Right, pdf::Align::Left, false);
    doc.newLine(kLabelHeight);
    doc.setFont(pdf::FontStyle::Regular, kValuePoints);
    doc.setX(x0);
    doc.multiCell(width, valueLineHeight(doc), value, pdf::Border::All, pdf::Align::Left, false);
    if (doc.pageCount() != pagesBefore) {
        // A box taller than a page ran over a page break: its top is taken as lying
        // `height` above where it ended, so that whoever places the next block below
        // it does not draw over it.
        y0 = doc.y() - height;
    }
    doc.setY(y0);
    doc.setX(x0);
    return height;
}

void drawInfoGrid(Document& doc, const std::vector<std::vector<KV>>& rows)
{
    const double u = usableWidth(doc);
    const double lm = doc.leftMargin();
    for (const auto& row : rows) {
        if (row.empty())
            continue;
        if (row.size() == 1) {
            drawBoxRow(doc, {&row[0]}, {doc.x()}, u);
            continue;
        }
        const double c = (u - kGridColumnGap) / 2;
        drawBoxRow(doc, {&row[0], &row[1]}, {lm, lm + c + kGridColumnGap}, c);
    }
}

void drawBoxGrid(Document& doc, const std::vector<std::vector<KV>>& rows, std::size_t columns)
{
    columns = std::max<std::size_t>(1, columns);
    std::vector<double> xs;
    std::vector<double> widths;
    for (const auto& row : rows) {
        std::vector<const KV*> boxes;
        for (std::size_t j = 0; j < row.size() && j < columns; ++j)
            boxes.push_back(&row[j]);
        if (boxes.empty())
            continue;
        gridRow(doc, boxes.size(), columns, xs, widths);
        drawBoxRow(doc, boxes, xs, widths);
    }
}

double boxGridHeight(Document& doc, const std::vector<std::vector<KV>>& rows, std::size_t columns)
{
    columns = std::max<std::size_t>(1, columns);
    std::vector<double> xs;
    std::vector<double> widths;
    double h = 0;
    for (const auto& row : rows) {
        const std::size_t count = std::min(row.size(), columns);
        if (count == 0)
            continue;
        gridRow(doc, count, columns, xs, widths);
        double tallest = 0;
        for (std::size_t j = 0; j < count; ++j)
            tallest = std::max(tallest, labeledBoxHeight(doc, row[j].Value, widths[j]));
        h += tallest + kRowGap;
    }
    return h;
}

void drawKVColumns(Document& doc, const std::vector<KV>& pairs, int columns)
{
    const std::size_t k = static_cast<std::size_t>(std::max(1, columns));
    const double u = usableWidth(doc);
    const double lm = doc.leftMargin();
    const double c = (u - static_cast<double>(k - 1) * kKVColumnGap) / static_cast<double>(k);
    for (std::size_t first = 0; first < pairs.size(); first += k) {
        std::vector<const KV*> boxes;
        std::vector<double> xs;
        for (std::size_t j = 0; j < k && first + j < pairs.size(); ++j) {
            boxes.push_back(&pairs[first + j]);
            xs.push_back(lm + static_cast<double>(j) * (c + kKVColumnGap));
        }
        drawBoxRow(doc, boxes, xs, c);
    }
}

std::string formatFixed2(double value)
{
    if (!std::isfinite(value))
        return {};
    // A value that rounds to nothing is no gain or loss worth a sign.
    if (std::abs(value) < kHalfHundredth)
        value = 0;
    std::array<char, 400> buffer{}; // enough for the largest double in fixed notation
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    return std::string(buffer.data(), result.ptr);
}

namespace {

struct EventColumn {
    const char* header;
    double nominalWidth; // mm, before scaling to the usable width
    pdf::Align align;
};
constexpr std::array<EventColumn, 5> kEventColumns = {{
    {"No.", 12, pdf::Align::Center},
    {"Type", 57, pdf::Align::Left}, // "End of fibre (saturated)" and its code
    {"Position [m]", 28, pdf::Align::Right},
    {"Loss [dB]", 42, pdf::Align::Right},
    {"Reflectance [dB]", 42, pdf::Align::Right},
}};
// The same columns narrowed for a sixth, the result against a profile.
constexpr std::array<EventColumn, 6> kJudgedEventColumns = {{
    {"No.", 10, pdf::Align::Center},
    {"Type", 50, pdf::Align::Left},
    {"Position [m]", 26, pdf::Align::Right},
    {"Loss [dB]", 38, pdf::Align::Right},
    {"Reflectance [dB]", 38, pdf::Align::Right},
    {"Result", 19, pdf::Align::Center},
}};
constexpr std::size_t kTypeColumn = 1;
constexpr std::size_t kLossColumn = 3;
constexpr std::size_t kReflectanceColumn = 4;
constexpr std::size_t kResultColumn = 5;
constexpr double kTypeCodePoints = 7; // the stored code beside the type's words
constexpr double kEventColumnsTotal = 181;
constexpr std::string_view kImplausibleReflectanceNote =
    "* Stored above 0 dB, which no reflection can be: not plausible, left out of every worst value and verdict.";

std::span<const EventColumn> eventColumns(bool withResults)
{
    if (withResults)
        return kJudgedEventColumns;
    return kEventColumns;
}

void drawEventHeader(Document& doc, double scale, std::span<const EventColumn> columns)
{
    // The header's size is the largest up to 11 points at which every title fits its column.
    double points = 11;
    const auto fits = [&] {
        doc.setFont(pdf::FontStyle::Bold, points);
        return std::all_of(columns.begin(), columns.end(), [&](const EventColumn& c) {
            return doc.stringWidth(c.header) + 2 * doc.cellMargin() <= c.nominalWidth * scale;
        });
    };
    while (points > 8 && !fits())
        points -= 0.5;
    doc.setTextColor(255, 255, 255);
    for (const auto& column : columns)
        doc.cell(column.nominalWidth * scale, kEventHeaderHeight, column.header, pdf::Border::All, pdf::Next::Right,
                 pdf::Align::Center, true);
    doc.newLine(doc.lastCellHeight());
    doc.setFont(pdf::FontStyle::Regular, kRowPoints);
    doc.setTextColor(0, 0, 0);
}

// A value cell, in red bold when the value failed its limit.
void drawValueCell(Document& doc, double width, const std::string& text, pdf::Align align, bool failed)
{
    if (failed) {
        doc.setFont(pdf::FontStyle::Bold, kRowPoints);
        doc.setTextColor(200, 0, 0);
    }
    doc.cell(width, kEventRowHeight, text, pdf::Border::All, pdf::Next::Right, align, false);
    if (failed) {
        doc.setFont(pdf::FontStyle::Regular, kRowPoints);
        doc.setTextColor(0, 0, 0);
    }
}

} // namespace

namespace {

std::string_view placeWord(RowPlace place)
{
    switch (place) {
    case RowPlace::LaunchCord:
        return kLaunchCordWord;
    case RowPlace::ReceiveCord:
        return kReceiveCordWord;
    case RowPlace::AfterEnd:
        return kAfterEndWord;
    case RowPlace::Link:
        break;
    }
    return {};
}

} // namespace

bool isGreyed(const EventRow& event)
{
    return event.Ghost || event.Place != RowPlace::Link;
}

std::string rowWord(const EventRow& event)
{
    if (event.Place != RowPlace::Link)
        return std::string(placeWord(event.Place));
    if (event.Ghost)
        return std::string(kGhostWord);
    return eventTypeWord(event.Type, event.InsLossdB);
}

std::string lossCell(std::string_view typeCode, std::optional<double> lossdB)
{
    if (!lossdB || sor::isEndOfFiber(typeCode))
        return {};
    return formatFixed2(*lossdB);
}

void drawTypeCell(Document& doc, double width, const EventRow& event)
{
    const double x0 = doc.x();
    const double y0 = doc.y();
    const double inner = width - 2 * doc.cellMargin();
    doc.cell(width, kEventRowHeight, "", pdf::Border::All, pdf::Next::Right, pdf::Align::Left, false);
    const double next = doc.x();
    const std::string word = std::string(rowWord(event));
    doc.setXY(x0, y0);
    if (word.empty()) {
        doc.cell(width, kEventRowHeight, fitOnOneLine(doc, event.Type, inner), pdf::Border::None, pdf::Next::Right,
                 pdf::Align::Left, false);
    } else {
        const std::string shown = fitOnOneLine(doc, word, inner);
        doc.cell(doc.stringWidth(shown) + 2 * doc.cellMargin(), kEventRowHeight, shown, pdf::Border::None,
                 pdf::Next::Right, pdf::Align::Left, false);
        doc.setFont(pdf::FontStyle::Regular, kTypeCodePoints);
        doc.setTextColor(90, 90, 90);
        const double room = x0 + width - doc.x();
        if (room > 2 * doc.cellMargin() && !event.Type.empty())
            doc.cell(room, kEventRowHeight, fitOnOneLine(doc, event.Type, room - 2 * doc.cellMargin()),
                     pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);
        doc.setFont(pdf::FontStyle::Regular, kRowPoints);
        doc.setTextColor(0, 0, 0);
    }
    doc.setXY(next, y0);
    if (isGreyed(event))
        doc.setTextColor(kGreyedText, kGreyedText, kGreyedText);
}

std::string reflectanceCell(const std::optional<double>& reflectance, bool implausible)
{
    std::string text = reflectance ? formatFixed2(*reflectance) : std::string();
    if (!text.empty() && implausible)
        text = (*reflectance > 0 ? "+" : "") + text + " *";
    return text;
}

void drawImplausibleReflectanceNote(Document& doc)
{
    constexpr double kFootnoteHeight = 4.5;
    if (shouldMoveToNewPage(doc, doc.y(), kFootnoteHeight))
        doc.addPage();
    doc.setFont(pdf::FontStyle::Regular, 8);
    doc.cell(0, kFootnoteHeight, kImplausibleReflectanceNote, pdf::Border::None, pdf::Next::NextLine, pdf::Align::Left,
             false);
    doc.setFont(pdf::FontStyle::Regular, 10);
}

void drawResultCell(Document& doc, double width, double height, const std::optional<EventResult>& result)
{
    const double points = doc.fontSizePt();
    const bool bold = doc.fontBold();
    if (result && !result->pass) {
        doc.setFont(pdf::FontStyle::Bold, points);
        doc.setTextColor(200, 0, 0);
    }
    doc.cell(width, height, result ? (result->pass ? "pass" : "fail") : "", pdf::Border::All, pdf::Next::Right,
             pdf::Align::Center, false);
    doc.setFont(bold ? pdf::FontStyle::Bold : pdf::FontStyle::Regular, points);
    doc.setTextColor(0, 0, 0);
}

void drawEventTable(Document& doc, const std::vector<EventRow>& events, bool withResults, double tail)
{
    const std::span<const EventColumn> columns = eventColumns(withResults);
    const double scale = usableWidth(doc) / kEventColumnsTotal;
    // The header never stands alone at the foot of a page.
    keepTogether(doc, kEventHeaderHeight + (events.empty() ? 0 : kEventRowHeight));
    drawEventHeader(doc, scale, columns);
    const TableBreak breaks{kEventHeaderHeight, kEventRowHeight, tail};
    for (std::size_t r = 0; r < events.size(); ++r) {
        const EventRow& event = events[r];
        if (breakBeforeRow(doc, breaks, events.size() - r, r > 0))
            drawEventHeader(doc, scale, columns); // the list continues under its header
        const std::string reflectance = reflectanceCell(event.ReflectdB, event.ReflectImplausible);
        const std::array<std::string, 5> texts = {std::to_string(event.No), event.Type, formatFixed2(event.PositionM),
                                                  lossCell(event.Type, event.InsLossdB), reflectance};
        const std::optional<EventResult> judged = isGreyed(event) ? std::nullopt : event.Result;
        const EventResult result = judged.value_or(EventResult{});
        // A ghost, the cords and what follows the end are listed greyed: no part of the link.
        if (isGreyed(event))
            doc.setTextColor(kGreyedText, kGreyedText, kGreyedText);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double width = columns[i].nominalWidth * scale;
            if (i == kTypeColumn)
                drawTypeCell(doc, width, event);
            else if (i == kResultColumn)
                drawResultCell(doc, width, kEventRowHeight, judged);
            else
                drawValueCell(doc, width, texts[i], columns[i].align,
                              (i == kLossColumn && result.lossFails) ||
                                  (i == kReflectanceColumn && result.reflectanceFails));
        }
        doc.newLine(doc.lastCellHeight());
        doc.setTextColor(0, 0, 0);
    }
    if (std::any_of(events.begin(), events.end(),
                    [](const EventRow& e) { return e.ReflectdB && e.ReflectImplausible; }))
        drawImplausibleReflectanceNote(doc);
}

namespace {

constexpr double kVerdictPadding = 1.5;     // mm inside the box's frame
constexpr double kVerdictProfilePoints = 8; // "Profile: ..."
constexpr double kVerdictReasonPoints = 10; // the verdict itself
constexpr double kVerdictGapBelow = 1;      // mm under the box

std::vector<std::string> cutLines(Document& doc, const std::string& text, double width)
{
    std::vector<std::string> lines = doc.splitLines(text, width);
    if (lines.size() > kVerdictLines) {
        lines.resize(kVerdictLines);
        lines.back() = fitOnOneLine(doc, lines.back() + " \u2026", width - 2 * doc.cellMargin());
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

// The verdict's lines as the box prints them in cells `width` wide: wrapped, at most
// kVerdictLines. A failed verdict names as many of its first failures as fit, then
// "and N more: see the table"; a reason without failures is cut with "…".
std::vector<std::string> verdictLines(Document& doc, const PageVerdict& verdict, double width)
{
    doc.setFont(pdf::FontStyle::Bold, kVerdictReasonPoints);
    const std::vector<std::string>& failures = verdict.failures;
    if (failures.empty())
        return cutLines(doc, verdict.reason, width);
    for (std::size_t named = failures.size(); named >= 1; --named) {
        std::string text = "FAIL: " + failures.front();
        for (std::size_t i = 1; i < named; ++i)
            text += "; " + failures[i];
        if (named < failures.size())
            text += "; and " + std::to_string(failures.size() - named) + " more: see the table";
        std::vector<std::string> lines = doc.splitLines(text, width);
        if (lines.size() <= kVerdictLines || named == 1)
            return lines.size() <= kVerdictLines ? lines : cutLines(doc, text, width);
    }
    return cutLines(doc, verdict.reason, width);
}

double profileLineHeight(Document& doc)
{
    doc.setFont(pdf::FontStyle::Regular, kVerdictProfilePoints);
    return 1.2 * doc.fontSizeMm();
}

} // namespace

double verdictBoxHeight(Document& doc, const PageVerdict& verdict)
{
    const double inner = usableWidth(doc) - 2 * kVerdictPadding;
    const std::size_t lines = verdictLines(doc, verdict, inner).size();
    const double reasonLine = 1.2 * doc.fontSizeMm();
    return profileLineHeight(doc) + static_cast<double>(lines) * reasonLine + 2 * kVerdictPadding + kVerdictGapBelow;
}

void drawVerdictBox(Document& doc, const PageVerdict& verdict)
{
    const double height = verdictBoxHeight(doc, verdict);
    keepTogether(doc, height);
    const double x0 = doc.leftMargin();
    const double y0 = doc.y();
    const double width = usableWidth(doc);
    const double inner = width - 2 * kVerdictPadding;
    const bool autoBreak = doc.autoPageBreak();
    // The box is placed whole above; inside it nothing may start another page.
    doc.setAutoPageBreak(false, doc.pageHeight() - doc.pageBreakTrigger());
    doc.setXY(x0, y0);
    doc.cell(width, height - kVerdictGapBelow, "", pdf::Border::All, pdf::Next::Right, pdf::Align::Left, false);

    const double profileLine = profileLineHeight(doc);
    doc.setTextColor(90, 90, 90);
    doc.setXY(x0 + kVerdictPadding, y0 + kVerdictPadding);
    doc.cell(inner, profileLine, fitOnOneLine(doc, "Profile: " + verdict.profile, inner - 2 * doc.cellMargin()),
             pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);

    const std::vector<std::string> lines = verdictLines(doc, verdict, inner);
    if (verdict.pass)
        doc.setTextColor(0, 128, 0);
    else
        doc.setTextColor(200, 0, 0);
    const double reasonLine = 1.2 * doc.fontSizeMm();
    double y = y0 + kVerdictPadding + profileLine;
    for (const std::string& line : lines) {
        doc.setXY(x0 + kVerdictPadding, y);
        doc.cell(inner, reasonLine, line, pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);
        y += reasonLine;
    }
    doc.setTextColor(0, 0, 0);
    doc.setFont(pdf::FontStyle::Regular, 11);
    doc.setAutoPageBreak(autoBreak, doc.pageHeight() - doc.pageBreakTrigger());
    doc.setXY(x0, y0 + height);
}

EncodedImage encodeForPage(const QImage& image)
{
    EncodedImage encoded;
    if (image.isNull())
        return encoded;
    // libharu turns a PNG alpha channel into a second, soft-mask image that costs as
    // much again to embed; on the white page the image composited over white looks
    // the same.
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    encoded.png = png::encodePng(opaque);
    encoded.width = image.width();
    encoded.height = image.height();
    return encoded;
}

void addPngImage(Document& doc, const std::string& key, const EncodedImage& image, double width, double maxHeight)
{
    if (image.png.isEmpty())
        return;
    const double u = usableWidth(doc);
    if (width <= 0 || width > u)
        width = u;
    const double iw = image.width;
    const double ih = image.height;
    if (iw <= 0 || ih <= 0)
        return;
    double height = width / iw * ih;
    if (height > maxHeight && maxHeight > 0) {
        height = maxHeight;
        width = maxHeight / ih * iw;
    }
    double y = doc.y();
    // Placing an image never breaks the page by itself; one that would cross the
    // break line starts the next page instead of running off this one.
    if (shouldMoveToNewPage(doc, y, height)) {
        doc.addPage();
        y = doc.topMargin();
    }
    const double x = doc.leftMargin() + (u - width) / 2;
    if (!doc.registerPngImage(key, image.png))
        return;
    doc.placeImage(key, x, y, width, 0);
    doc.setY(y);
    doc.newLine(height + 2);
}

void addImageFromImage(Document& doc, const QImage& image, double width, double maxHeight)
{
    addPngImage(doc, "curve", encodeForPage(image), width, maxHeight);
}

std::vector<std::string_view> pageTexts(const ReportPage& page)
{
    const ReportTexts& t = page.texts;
    std::vector<std::string_view> texts;
#define TRACELUME_ADD(name) texts.push_back(t.name);
    TRACELUME_REPORT_TEXTS(TRACELUME_ADD)
#undef TRACELUME_ADD
    for (const auto& e : page.events)
        texts.push_back(e.Type);
    texts.push_back(page.footer.fileName);
    texts.push_back(page.footer.instrument);
    texts.push_back(page.footer.operatorName);
    texts.push_back(page.eventsNote);
    texts.push_back(page.spanNote);
    if (page.group) {
        const auto own = groupTexts(*page.group);
        texts.insert(texts.end(), own.begin(), own.end());
    }
    if (page.pair) {
        const auto pair = pairTexts(*page.pair);
        texts.insert(texts.end(), pair.begin(), pair.end());
    }
    if (page.verdict) {
        texts.push_back(page.verdict->reason);
        texts.push_back(page.verdict->profile);
    }
    return texts;
}

void chooseFonts(Document& doc, const std::vector<std::string_view>& texts)
{
    if (std::all_of(texts.begin(), texts.end(), [](std::string_view t) { return pdf::fitsWinAnsi(t); }))
        return;
    if (auto error = doc.useUnicodeFonts())
        logging::logLine(*error + "; characters outside Windows-1252 print as \"?\"");
}

void startReportDocument(Document& doc, const std::string& title)
{
    doc.setMargins(12, kTitleLineBottom, 12);
    doc.setAutoPageBreak(true, 12);
    doc.addPage();
    doc.setProducer("Tracelume");
    doc.setTitle(atMostCharacters(title, kMaxMetadataTitle));
    doc.setAuthor("Tracelume");
    doc.setCreationDate(QDateTime::currentDateTime());
}

void drawTitle(Document& doc, const std::string& text)
{
    // Title, centred on the page whatever its width.
    doc.setFont(pdf::FontStyle::Bold, 28);
    const std::string title = fitOnOneLine(doc, text, usableWidth(doc));
    const double titleWidth = doc.stringWidth(title);
    doc.setY(10);
    doc.setX((doc.pageWidth() - titleWidth) / 2);
    if (!title.empty())
        doc.cell(titleWidth, 12, title, pdf::Border::None, pdf::Next::Right, pdf::Align::Center, false);
    doc.setY(kTitleLineBottom);
}

namespace {

constexpr double kTitleTop = 10;      // mm: the title line's top
constexpr double kTitleHeight = 12;   // mm
constexpr double kHeaderGap = 4;      // mm between the logo, the title and the company
constexpr double kCompanyPoints = 10; // the company's name, bold
constexpr double kAddressPoints = 8;
constexpr double kCompanyMaxWidth = 70; // mm: a longer name or address is cut with "…"

} // namespace

void drawPageHeader(Document& doc, const std::string& title, const CompanyHeader& company)
{
    if (company.name.empty() && company.address.empty() && company.logo.png.isEmpty()) {
        drawTitle(doc, title);
        return;
    }
    const double lm = doc.leftMargin();
    const double right = doc.pageWidth() - doc.rightMargin();
    double left = lm;
    if (!company.logo.png.isEmpty() && company.logo.width > 0 && company.logo.height > 0 &&
        doc.registerPngImage(std::string(kLogoImageKey), company.logo.png)) {
        // Scaled into the box: its height, or narrower than kLogoMaxWidth.
        double h = kLogoHeight;
        double w = h * company.logo.width / company.logo.height;
        if (w > kLogoMaxWidth) {
            w = kLogoMaxWidth;
            h = w * company.logo.height / company.logo.width;
        }
        doc.placeImage(std::string(kLogoImageKey), lm, kTitleTop + (kTitleHeight - h) / 2, w, h);
        left = lm + w + kHeaderGap;
    }
    double companyLeft = right;
    if (!company.name.empty() || !company.address.empty()) {
        doc.setFont(pdf::FontStyle::Bold, kCompanyPoints);
        const std::string name = fitOnOneLine(doc, company.name, kCompanyMaxWidth);
        const double nameWidth = doc.stringWidth(name);
        doc.setFont(pdf::FontStyle::Regular, kAddressPoints);
        const std::string address = fitOnOneLine(doc, company.address, kCompanyMaxWidth);
        const double width = std::max(nameWidth, doc.stringWidth(address)) + 2 * doc.cellMargin();
        companyLeft = right - width;
        const double nameLine = 5;
        const double addressLine = 4;
        const double top = kTitleTop + (kTitleHeight - nameLine - (address.empty() ? 0 : addressLine)) / 2;
        doc.setFont(pdf::FontStyle::Bold, kCompanyPoints);
        doc.setXY(companyLeft, top);
        doc.cell(width, nameLine, name, pdf::Border::None, pdf::Next::Right, pdf::Align::Right, false);
        if (!address.empty()) {
            doc.setFont(pdf::FontStyle::Regular, kAddressPoints);
            doc.setXY(companyLeft, top + nameLine);
            doc.cell(width, addressLine, address, pdf::Border::None, pdf::Next::Right, pdf::Align::Right, false);
        }
        companyLeft -= kHeaderGap;
    }
    // The title centred on the page when it fits there beside the others, else centred
    // in the room between them.
    doc.setFont(pdf::FontStyle::Bold, 28);
    const std::string shown = fitOnOneLine(doc, title, std::max(0.0, companyLeft - left));
    const double width = doc.stringWidth(shown);
    double x = (doc.pageWidth() - width) / 2;
    if (x < left || x + width > companyLeft)
        x = left + (companyLeft - left - width) / 2;
    if (!shown.empty()) {
        doc.setXY(x, kTitleTop);
        doc.cell(width, kTitleHeight, shown, pdf::Border::None, pdf::Next::Right, pdf::Align::Center, false);
    }
    doc.setFont(pdf::FontStyle::Regular, kValuePoints);
    doc.setXY(lm, kTitleLineBottom);
}

LogoResult loadLogo(const std::string& path)
{
    LogoResult result;
    const QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    const QFileInfo info(name);
    if (!info.isFile()) {
        result.error = path + ": the logo cannot be read: no such file";
        return result;
    }
    if (info.size() > kLogoMaxBytes) {
        result.error = path + ": the logo is larger than " + std::to_string(kLogoMaxBytes >> 20) +
                       " MB: give a smaller PNG or JPEG";
        return result;
    }
    QImageReader reader(name);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg") {
        result.error = path + ": the logo is not a PNG or JPEG image";
        return result;
    }
    const QSize size = reader.size();
    if (size.width() > kLogoMaxSide || size.height() > kLogoMaxSide) {
        result.error = path + ": the logo is " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                       " pixels, more than " + std::to_string(kLogoMaxSide) + " a side: give a smaller one";
        return result;
    }
    const QImage image = reader.read();
    if (image.isNull() || image.width() > kLogoMaxSide || image.height() > kLogoMaxSide) {
        result.error = path + ": the logo cannot be read: " + reader.errorString().toStdString();
        return result;
    }
    result.logo = encodeForPage(image);
    if (result.logo.png.isEmpty())
        result.error = path + ": the logo cannot be encoded for the page";
    return result;
}

std::string averageAttenuation(std::optional<double> totalLossDb, std::optional<double> fiberLengthM)
{
    if (!totalLossDb || !fiberLengthM || !std::isfinite(*totalLossDb) || !std::isfinite(*fiberLengthM) ||
        *fiberLengthM <= 0)
        return {};
    // The loss and the length as the page prints them, two decimals: the attenuation
    // agrees with the boxes beside it.
    const auto printed = [](double value) { return std::round(value * 100) / 100; };
    const double metres = printed(*fiberLengthM);
    if (metres <= 0)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.3f dB/km", printed(*totalLossDb) / (metres / 1000));
    return text;
}

std::string fiberAttenuationText(const ReportPage& page)
{
    if (!page.fiberAttenuation || !std::isfinite(*page.fiberAttenuation))
        return averageAttenuation(page.totalLossDb, page.fiberLengthM);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f dB/km", *page.fiberAttenuation);
    return text;
}

std::string withUnit(std::optional<double> value, const char* unit)
{
    if (!value || !std::isfinite(*value))
        return {};
    // As the form prints the trace's values, so that every box reads alike.
    return QString::asprintf("%.2f %s", *value, unit).toStdString();
}

namespace {

// The height addPngImage takes for the image at the full width, capped at maxHeight.
double imageHeight(const Document& doc, const EncodedImage& image, double maxHeight)
{
    if (image.png.isEmpty() || image.width <= 0 || image.height <= 0)
        return 0;
    return std::min(usableWidth(doc) / image.width * image.height, maxHeight) + 2;
}

} // namespace

namespace {

// "2026-01-02" and "03:04": the record time's own digits; no time-zone conversion.
std::pair<std::string, std::string> dateAndTime(const QDateTime& recordTime)
{
    if (!recordTime.isValid())
        return {};
    const QDate date = recordTime.date();
    const QTime time = recordTime.time();
    char day[32];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d", time.hour(), time.minute());
    return {day, clock};
}

// Two sections side by side on one band: their titles on one line, their boxes in
// `leftColumns` and `rightColumns` columns of one width, the rows of both sharing
// their tops. Moves to a new page whole when the band would straddle the break.
// Returns the height the band takes; with `heightOnly` it draws nothing.
double drawSectionsSideBySide(Document& doc, const std::string& leftTitle, const std::vector<KV>& left,
                              std::size_t leftColumns, const std::string& rightTitle, const std::vector<KV>& right,
                              std::size_t rightColumns, bool heightOnly = false)
{
    const std::size_t columns = leftColumns + rightColumns;
    const double u = usableWidthOf(doc);
    const double c = (u - static_cast<double>(columns - 1) * kGridColumnGap) / static_cast<double>(columns);
    const double lm = doc.leftMargin();
    const double rightX = lm + static_cast<double>(leftColumns) * (c + kGridColumnGap);
    const std::size_t leftRows = (left.size() + leftColumns - 1) / leftColumns;
    const std::size_t rightRows = (right.size() + rightColumns - 1) / rightColumns;
    const std::size_t rows = std::max(leftRows, rightRows);
    const auto rowBoxes = [&](std::size_t r, std::vector<const KV*>& boxes, std::vector<double>& xs) {
        boxes.clear();
        xs.clear();
        for (std::size_t j = 0; j < leftColumns && r * leftColumns + j < left.size(); ++j) {
            boxes.push_back(&left[r * leftColumns + j]);
            xs.push_back(lm + static_cast<double>(j) * (c + kGridColumnGap));
        }
        for (std::size_t j = 0; j < rightColumns && r * rightColumns + j < right.size(); ++j) {
            boxes.push_back(&right[r * rightColumns + j]);
            xs.push_back(rightX + static_cast<double>(j) * (c + kGridColumnGap));
        }
    };
    std::vector<const KV*> boxes;
    std::vector<double> xs;
    double height = kSectionHeaderHeight;
    for (std::size_t r = 0; r < rows; ++r) {
        rowBoxes(r, boxes, xs);
        double tallest = 0;
        for (const KV* box : boxes)
            tallest = std::max(tallest, labeledBoxHeight(doc, box->Value, c));
        height += tallest + kRowGap;
    }
    if (heightOnly)
        return height;
    keepTogether(doc, height);
    doc.newLine(kSectionGap);
    const double y = doc.y();
    doc.setFont(pdf::FontStyle::Bold, kSectionPoints);
    doc.setXY(lm, y);
    doc.cell(rightX - lm, kSectionLine, leftTitle, pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);
    doc.setXY(rightX, y);
    doc.cell(lm + u - rightX, kSectionLine, rightTitle, pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);
    doc.setXY(lm, y + kSectionLine);
    doc.setFont(pdf::FontStyle::Regular, kValuePoints);
    for (std::size_t r = 0; r < rows; ++r) {
        rowBoxes(r, boxes, xs);
        drawBoxRow(doc, boxes, xs, c);
    }
    return height;
}

constexpr double kSignatureGap = 2;        // mm above the block
constexpr double kSignatureHeight = 10;    // mm: the label line and room to sign
constexpr double kSignatureLabelGap = 0.5; // mm between a label and its value

// Who tested, the report's date and a line to sign, in three columns.
void drawSignatureBlock(Document& doc, const std::string& tester, const QDate& reportDate)
{
    keepTogether(doc, kSignatureGap + kSignatureHeight);
    doc.newLine(kSignatureGap);
    const double u = usableWidthOf(doc);
    const double lm = doc.leftMargin();
    const double c = (u - 2 * kGridColumnGap) / 3;
    const double y = doc.y();
    const std::string date =
        reportDate.isValid()
            ? QString::asprintf("%04d-%02d-%02d", reportDate.year(), reportDate.month(), reportDate.day()).toStdString()
            : std::string();
    const std::pair<const char*, std::string> parts[] = {
        {kSignatureTesterLabel, tester}, {kSignatureDateLabel, date}, {kSignatureSignLabel, ""}};
    for (std::size_t j = 0; j < 3; ++j) {
        const double x = lm + static_cast<double>(j) * (c + kGridColumnGap);
        doc.setXY(x, y);
        doc.setFont(pdf::FontStyle::Bold, kLabelPoints);
        doc.cell(c, kLabelHeight, std::string(parts[j].first) + ":", pdf::Border::None, pdf::Next::Right,
                 pdf::Align::Left, false);
        doc.setFont(pdf::FontStyle::Regular, kValuePoints);
        doc.setXY(x, y + kLabelHeight + kSignatureLabelGap);
        // The line under the value, or under the room to sign.
        doc.cell(c, kSignatureHeight - kLabelHeight - kSignatureLabelGap,
                 fitOnOneLine(doc, parts[j].second, c - 2 * doc.cellMargin()), pdf::Border::Bottom, pdf::Next::Right,
                 pdf::Align::Left, false);
    }
    doc.setXY(lm, y + kSignatureHeight);
}

} // namespace

namespace {

// The "Fiber Link" section's values: the link's length, loss (marked when measured on
// the trace), ORL (marked when implausible) and fibre attenuation; a pair's means with
// each direction's values beside them.
std::vector<KV> linkValues(const ReportPage& page, const std::string& testDate, const std::string& testTime)
{
    const ReportTexts& t = page.texts;
    const std::string length = t.fiberLength.empty() ? std::string() : t.fiberLength + " m";
    const std::string loss = page.lossMeasured && !t.totalLoss.empty()
                                 ? t.totalLoss + " (" + std::string(kMeasuredOnTrace) + ")"
                                 : t.totalLoss;
    const std::string orl =
        page.orlImplausible && !t.orl.empty() ? t.orl + " (" + std::string(kImplausibleOrl) + ")" : t.orl;
    std::vector<KV> link = {
        {"Test Date", testDate},
        {"Test Time", testTime},
        {"Link Length", length},
        {"Loss", loss},
        {"ORL", orl},
        {"Fibre attenuation", fiberAttenuationText(page)},
    };
    if (page.pair) {
        // The means of both directions, each direction's values beside them.
        const PairSection& pair = *page.pair;
        link = {
            {"Test Date", testDate},
            {"Test Time", testTime},
            {"Fibre attenuation", fiberAttenuationText(page)},
            {"Link Length (mean)", length},
            {"Length A\u2192B / B\u2192A", directionValues(pair.fiberLengthAB, pair.fiberLengthBA, "m")},
            {"Length difference", lengthDifference(pair)},
            {"Loss (mean)", loss},
            {"Loss A\u2192B / B\u2192A", directionValues(pair.totalLossAB, pair.totalLossBA, "dB")},
            {"ORL (A\u2192B)", orl},
        };
    }
    return link;
}

// Under the event list: where the events come from, and where the link lies between the cords.
std::string pageNote(const ReportPage& page)
{
    return page.eventsNote + (page.eventsNote.empty() || page.spanNote.empty() ? "" : " ") + page.spanNote;
}

} // namespace

PageSpan drawReportPage(Document& doc, const ReportPage& page, const std::string& imageKey)
{
    const ReportTexts& t = page.texts;
    PageSpan span;
    span.first = doc.pageCount();
    span.title = t.title;
    span.footer = page.footer;
    const std::vector<EventRow>& events = page.events;

    drawPageHeader(doc, t.title, page.company);

    drawBoxGrid(
        doc,
        {
            {{"Project", t.project}, {"Customer", t.customer}, {"Cable ID", t.cableId}, {"Fiber No.", t.fiberNo}},
            {{"Tester", t.tester},
             {"Contact Info", t.contact},
             {"Test location", t.locationStart},
             {"Fiber end pos", t.locationEnd}},
        },
        4);
    drawBoxGrid(doc, {{{"Fiber Type", t.fiberType}, {"Remarks", t.remarks}}}, 2);
    doc.newLine(1);
    if (page.verdict)
        drawVerdictBox(doc, *page.verdict);

    keepTogether(doc, kSectionHeaderHeight + imageHeight(doc, page.plot, kPagePlotHeight));
    drawSectionHeader(doc, "Curve Trace");
    addPngImage(doc, imageKey, page.plot, 0, kPagePlotHeight);
    // The link map's strip (kLinkMapHeight), between the plot and the event list; the
    // page's height budget keeps room for it.
    if (page.linkMap)
        drawLinkMap(doc, *page.linkMap);

    const std::vector<KV> parameters = {{"Laser Wavelength", t.wavelength + " nm"},
                                        {"IOR", t.ior},
                                        {"Pulse width", t.pulseWidth.empty() ? std::string() : t.pulseWidth + " ns"},
                                        {"Scan Range", t.scanRange.empty() ? std::string() : t.scanRange + " m"}};
    const auto [testDate, testTime] = dateAndTime(page.recordTime);
    const std::vector<KV> link = linkValues(page, testDate, testTime);
    // One fibre at several wavelengths: the parameters on one row, then the date and
    // each wavelength's link on rows of four (a pair's link on rows of three).
    std::vector<std::vector<KV>> groupLink;
    if (page.group) {
        groupLink = {{{"Test Date", testDate}, {"Test Time", testTime}}};
        const std::vector<KV> perWavelength = groupLinkPairs(*page.group);
        for (std::size_t first = 0; first < perWavelength.size(); first += 4)
            groupLink.emplace_back(perWavelength.begin() + static_cast<std::ptrdiff_t>(first),
                                   perWavelength.begin() +
                                       static_cast<std::ptrdiff_t>(std::min(first + 4, perWavelength.size())));
    }
    // A pair's link boxes hold both directions' values: three columns of the full width.
    if (page.pair)
        for (std::size_t first = 0; first < link.size(); first += 3)
            groupLink.emplace_back(link.begin() + static_cast<std::ptrdiff_t>(first),
                                   link.begin() + static_cast<std::ptrdiff_t>(std::min(first + 3, link.size())));
    const std::size_t linkColumns = page.pair ? 3 : 4;
    const auto drawLink = [&](bool heightOnly) {
        if (!page.group && !page.pair)
            return drawSectionsSideBySide(doc, "Parameter", parameters, 2, "Fiber Link", link, 3, heightOnly);
        const double parameterHeight = kSectionHeaderHeight + boxGridHeight(doc, {parameters}, 4);
        const double linkHeight = kSectionHeaderHeight + boxGridHeight(doc, groupLink, linkColumns);
        if (!heightOnly) {
            keepTogether(doc, parameterHeight);
            drawSectionHeader(doc, "Parameter");
            drawBoxGrid(doc, {parameters}, 4);
            keepTogether(doc, linkHeight);
            drawSectionHeader(doc, "Fiber Link");
            drawBoxGrid(doc, groupLink, linkColumns);
        }
        return parameterHeight + linkHeight;
    };
    constexpr double kNotePoints = 8;
    doc.setFont(pdf::FontStyle::Regular, kNotePoints);
    // Where the events come from, and where the link lies between the cords.
    const std::string note = pageNote(page);
    const double noteHeight =
        note.empty() ? 0 : 1 + static_cast<double>(doc.lineCount(note, usableWidth(doc))) * 1.2 * doc.fontSizeMm();
    // What follows the table's last rows on their page.
    const double tail = noteHeight + drawLink(true) + kSignatureGap + kSignatureHeight;

    // The list may run over pages (the tables repeat their header there); its title
    // stays with the header and the first row.
    if (page.pair) {
        keepTogether(doc, kSectionHeaderHeight + pairTableStartHeight(*page.pair));
        drawSectionHeader(doc, "Event List");
        drawPairEventTable(doc, *page.pair, page.verdict.has_value(), tail);
    } else {
        keepTogether(doc, kSectionHeaderHeight + kEventHeaderHeight + (events.empty() ? 0 : kEventRowHeight));
        drawSectionHeader(doc, "Event List");
        if (page.group)
            drawGroupTable(doc, *page.group, page.verdict.has_value(), tail);
        else
            drawEventTable(doc, events, page.verdict.has_value(), tail);
    }
    if (!note.empty()) {
        doc.setFont(pdf::FontStyle::Regular, kNotePoints);
        doc.newLine(1);
        doc.multiCell(usableWidth(doc), 1.2 * doc.fontSizeMm(), note);
        doc.setFont(pdf::FontStyle::Regular, kValuePoints);
    }
    drawLink(false);
    drawSignatureBlock(doc, t.tester, page.reportDate);
    span.last = doc.pageCount();
    return span;
}

std::optional<std::string> writeReportPage(const std::string& outputPath, const ReportPage& page)
{
    Document doc;
    chooseFonts(doc, pageTexts(page));
    startReportDocument(doc, page.texts.title);
    drawPageFrames(doc, {drawReportPage(doc, page, "curve")});
    return doc.writeFile(outputPath);
}

std::optional<std::string> RenderPDF(const std::string& outputPath, const ReportTexts& texts, const QImage& plot,
                                     const std::vector<EventRow>& events, const QDateTime& recordTime)
{
    return writeReportPage(outputPath, ReportPage{texts,
                                                  encodeForPage(plot),
                                                  events,
                                                  recordTime,
                                                  PageFooter{},
                                                  {},
                                                  {},
                                                  {},
                                                  std::nullopt,
                                                  std::nullopt,
                                                  std::nullopt});
}

} // namespace report
