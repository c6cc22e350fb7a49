#include "report/report.h"

#include "log/log.h"
#include "pdf/winAnsi.h"
#include "png/pngEncoder.h"
#include "report/eventType.h"
#include "text/utf8.h"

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
constexpr double kLabelHeight = 5;   // mm, the label line above a value box
constexpr double kRowGap = 1;        // mm between rows of boxes
constexpr double kGridColumnGap = 6; // mm between the info grid's two columns
constexpr double kKVColumnGap = 4;   // mm between key-value columns
constexpr double kGreyedText = 150;  // grey level of rows that are no part of the link

double usableWidth(const Document& doc)
{
    return doc.pageWidth() - doc.leftMargin() - doc.rightMargin();
}

double valueLineHeight(const Document& doc)
{
    return 1.2 * doc.fontSizeMm();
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

namespace {

constexpr double kSectionHeaderHeight = 4 + 7; // the gap above it and its line

// One row of boxes of equal width at the given x positions, sharing their top edge;
// leaves the position at the left margin 1 mm below the tallest box.
void drawBoxRow(Document& doc, const std::vector<const KV*>& boxes, const std::vector<double>& xs, double width)
{
    double y0 = doc.y();
    double rowHeight = 0;
    for (const KV* box : boxes)
        rowHeight = std::max(rowHeight, labeledBoxHeight(doc, box->Value, width));
    if (shouldMoveToNewPage(doc, y0, rowHeight)) {
        doc.addPage();
        y0 = doc.topMargin();
    }
    if (!doc.autoPageBreak() || y0 + rowHeight <= doc.pageBreakTrigger() + kEpsilon) {
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            doc.setY(y0);
            doc.setX(xs[j]);
            drawLabeledBox(doc, boxes[j]->Label, boxes[j]->Value, width);
        }
        doc.setY(y0 + rowHeight + kRowGap);
        return;
    }
    // Taller than a page: side by side the boxes would run over the same page
    // break, so each box follows the previous one, in its own column.
    doc.setY(y0);
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        doc.setX(xs[j]);
        const double h = drawLabeledBox(doc, boxes[j]->Label, boxes[j]->Value, width);
        doc.setY(doc.y() + h + kRowGap);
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
    doc.newLine(4);
    doc.setFont(pdf::FontStyle::Bold, 14);
    doc.cell(0, 7, text, pdf::Border::None, pdf::Next::NextLine, pdf::Align::Left, false);
    doc.setFont(pdf::FontStyle::Regular, 11);
}

double labeledBoxHeight(Document& doc, const std::string& value, double width)
{
    doc.setFont(pdf::FontStyle::Regular, 11);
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
    doc.setFont(pdf::FontStyle::Bold, 10);
    doc.cell(width, kLabelHeight, label + ":", pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);
    doc.newLine(kLabelHeight);
    doc.setFont(pdf::FontStyle::Regular, 11);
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
    {"Insertion loss [dB]", 42, pdf::Align::Right},
    {"Reflection loss [dB]", 42, pdf::Align::Right},
}};
// The same columns narrowed for a sixth, the result against a profile.
constexpr std::array<EventColumn, 6> kJudgedEventColumns = {{
    {"No.", 10, pdf::Align::Center},
    {"Type", 50, pdf::Align::Left},
    {"Position [m]", 26, pdf::Align::Right},
    {"Insertion loss [dB]", 38, pdf::Align::Right},
    {"Reflection loss [dB]", 38, pdf::Align::Right},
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

void drawTypeCell(Document& doc, double width, const EventRow& event)
{
    const double x0 = doc.x();
    const double y0 = doc.y();
    const double inner = width - 2 * doc.cellMargin();
    doc.cell(width, kEventRowHeight, "", pdf::Border::All, pdf::Next::Right, pdf::Align::Left, false);
    const double next = doc.x();
    const std::string word = event.Ghost ? std::string(kGhostWord) : eventTypeWord(event.Type, event.InsLossdB);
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
    if (event.Ghost)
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

void drawEventTable(Document& doc, const std::vector<EventRow>& events, bool withResults)
{
    const std::span<const EventColumn> columns = eventColumns(withResults);
    const double scale = usableWidth(doc) / kEventColumnsTotal;
    // The header never stands alone at the foot of a page.
    keepTogether(doc, kEventHeaderHeight + (events.empty() ? 0 : kEventRowHeight));
    drawEventHeader(doc, scale, columns);
    for (const auto& event : events) {
        if (shouldMoveToNewPage(doc, doc.y(), kEventRowHeight)) {
            doc.addPage();
            drawEventHeader(doc, scale, columns); // the list continues under its header
        }
        const std::string reflectance = reflectanceCell(event.ReflectdB, event.ReflectImplausible);
        const std::array<std::string, 5> texts = {std::to_string(event.No), event.Type, formatFixed2(event.PositionM),
                                                  formatFixed2(event.InsLossdB), reflectance};
        const EventResult result = event.Result.value_or(EventResult{});
        // A ghost is listed greyed: no part of the link.
        if (event.Ghost)
            doc.setTextColor(kGreyedText, kGreyedText, kGreyedText);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double width = columns[i].nominalWidth * scale;
            if (i == kTypeColumn)
                drawTypeCell(doc, width, event);
            else if (i == kResultColumn)
                drawResultCell(doc, width, kEventRowHeight, event.Result);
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
constexpr double kVerdictProfilePoints = 9; // "Profile: ..."
constexpr double kVerdictReasonPoints = 11; // the verdict itself
constexpr double kVerdictGapBelow = 2;      // mm under the box

// The reason's lines as the box prints them in cells `width` wide: wrapped, at most
// kVerdictLines, the last cut with "…" when more remains.
std::vector<std::string> verdictLines(Document& doc, const std::string& reason, double width)
{
    doc.setFont(pdf::FontStyle::Bold, kVerdictReasonPoints);
    std::vector<std::string> lines = doc.splitLines(reason, width);
    if (lines.size() > kVerdictLines) {
        lines.resize(kVerdictLines);
        lines.back() = fitOnOneLine(doc, lines.back() + " \u2026", width - 2 * doc.cellMargin());
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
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
    const std::size_t lines = verdictLines(doc, verdict.reason, inner).size();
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

    const std::vector<std::string> lines = verdictLines(doc, verdict.reason, inner);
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

// The height drawKVColumns gives these pairs, gaps included.
double kvColumnsHeight(Document& doc, const std::vector<KV>& pairs, std::size_t columns)
{
    std::vector<std::vector<KV>> rows;
    for (std::size_t first = 0; first < pairs.size(); first += columns)
        rows.emplace_back(pairs.begin() + static_cast<std::ptrdiff_t>(first),
                          pairs.begin() + static_cast<std::ptrdiff_t>(std::min(first + columns, pairs.size())));
    const double u = usableWidth(doc);
    const double width = (u - static_cast<double>(columns - 1) * kKVColumnGap) / static_cast<double>(columns);
    double h = 0;
    for (const auto& row : rows) {
        double tallest = 0;
        for (const KV& box : row)
            tallest = std::max(tallest, labeledBoxHeight(doc, box.Value, width));
        h += tallest + kRowGap;
    }
    return h;
}

// The height addPngImage takes for the image at the full width, capped at maxHeight.
double imageHeight(const Document& doc, const EncodedImage& image, double maxHeight)
{
    if (image.png.isEmpty() || image.width <= 0 || image.height <= 0)
        return 0;
    return std::min(usableWidth(doc) / image.width * image.height, maxHeight) + 2;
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
    const QDateTime& recordTime = page.recordTime;

    drawTitle(doc, t.title);

    drawInfoGrid(doc, {
                          {{"Project", t.project}, {"Customer", t.customer}},
                          {{"Contact Info", t.contact}, {"Tester", t.tester}},
                          {{"Test location", t.locationStart}, {"Fiber end pos", t.locationEnd}},
                          {{"Fiber No.", t.fiberNo}, {"Fiber Type", t.fiberType}},
                          {{"Remarks", t.remarks}},
                      });
    doc.newLine(2);
    if (page.verdict)
        drawVerdictBox(doc, *page.verdict);

    constexpr double kPlotHeight = 90; // mm at most
    keepTogether(doc, kSectionHeaderHeight + imageHeight(doc, page.plot, kPlotHeight));
    drawSectionHeader(doc, "Curve Trace");
    addPngImage(doc, imageKey, page.plot, 0, kPlotHeight);
    if (page.linkMap)
        drawLinkMap(doc, *page.linkMap);

    // The list may run over pages (drawEventTable repeats its header there); its
    // title stays with the header and the first row.
    if (page.pair) {
        keepTogether(doc, kSectionHeaderHeight + pairTableStartHeight(*page.pair));
        drawSectionHeader(doc, "Event List");
        drawPairEventTable(doc, *page.pair);
    } else {
        keepTogether(doc, kSectionHeaderHeight + kEventHeaderHeight + (events.empty() ? 0 : kEventRowHeight));
        drawSectionHeader(doc, "Event List");
        if (page.group)
            drawGroupTable(doc, *page.group);
        else
            drawEventTable(doc, events, page.verdict.has_value());
    }
    for (const std::string* note : {&page.eventsNote, &page.spanNote}) {
        if (note->empty())
            continue;
        doc.setFont(pdf::FontStyle::Regular, 9);
        doc.newLine(1);
        doc.multiCell(usableWidth(doc), 1.2 * doc.fontSizeMm(), *note);
        doc.setFont(pdf::FontStyle::Regular, 11);
    }

    const std::vector<KV> parameters = {{"Laser Wavelength", t.wavelength + " nm"},
                                        {"IOR", t.ior},
                                        {"Pulse Range", t.pulseWidth.empty() ? std::string() : t.pulseWidth + " ns"},
                                        {"Scan Range", t.scanRange.empty() ? std::string() : t.scanRange + " m"}};
    keepTogether(doc, kSectionHeaderHeight + kvColumnsHeight(doc, parameters, 2));
    drawSectionHeader(doc, "Parameter");
    drawKVColumns(doc, parameters, 2);

    // The record time's own digits; no time-zone conversion.
    std::string testDate;
    std::string testTime;
    if (recordTime.isValid()) {
        const QDate date = recordTime.date();
        const QTime time = recordTime.time();
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
        testDate = text;
        std::snprintf(text, sizeof text, "%02d:%02d", time.hour(), time.minute());
        testTime = text;
    }
    if (page.group) {
        const std::vector<KV> when = {{"Test Date", testDate}, {"Test Time", testTime}};
        const std::vector<KV> perWavelength = groupLinkPairs(*page.group);
        keepTogether(doc,
                     kSectionHeaderHeight + kvColumnsHeight(doc, when, 2) + kvColumnsHeight(doc, perWavelength, 4));
        drawSectionHeader(doc, "Fiber Link");
        drawKVColumns(doc, when, 2);
        drawKVColumns(doc, perWavelength, 4);
        span.last = doc.pageCount();
        return span;
    }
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
    keepTogether(doc, kSectionHeaderHeight + kvColumnsHeight(doc, link, 3));
    drawSectionHeader(doc, "Fiber Link");
    drawKVColumns(doc, link, 3);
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
                                                  std::nullopt,
                                                  std::nullopt});
}

} // namespace report
