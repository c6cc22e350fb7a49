#pragma once

#include "pdf/document.h"
#include "report/eventResult.h"
#include "report/groupTable.h"
#include "report/linkMap.h"
#include "report/pageFrame.h"
#include "report/pairTable.h"
#include "report/reportTexts.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// Where an event lies against the link a customer signs for. Events off the link
// are listed greyed, typed by their place ("launch cord", "receive cord", "after the
// end"), and never judged.
enum class RowPlace { Link, LaunchCord, ReceiveCord, AfterEnd };

// One row of the report's event table.
struct EventRow {
    std::int64_t No = 0;             // the event's number
    std::string Type;                // the event's type code as read from the trace
    double PositionM = 0;            // distance from the start of the fiber, metres; NaN when unknown
    double InsLossdB = 0;            // the event's loss, dB
    std::optional<double> ReflectdB; // reflectance, dB; nullopt when the trace stores none
    bool ReflectImplausible = false; // stored above 0 dB: printed as stored, marked, with a footnote
    bool Ghost = false;              // a reflection of nothing: typed "ghost", greyed, never judged
    RowPlace Place = RowPlace::Link; // off the link: greyed, typed by its place, never judged
    std::optional<EventResult> Result =
        std::nullopt; // against the page's profile; nullopt: not judged (launch, end, beyond)
};

// A trace's verdict against an acceptance profile, as its page prints it.
struct PageVerdict {
    bool pass = true;
    std::string reason;  // "PASS", or "FAIL: splice loss at 2,169 m 0.32 dB > 0.30 dB; ..."
    std::string profile; // the profile's name as a reader knows it: "ISO/IEC 11801-1"
    // Each failure in words ("splice loss at 2,169 m 0.32 dB > 0.30 dB"): the box names
    // the first that fit; empty: the reason is printed as it is.
    std::vector<std::string> failures = {};
};

// A label (without trailing colon) and its value.
struct KV {
    std::string Label;
    std::string Value;
};

// Bold 14 pt header line; moves the position 11 mm down to the left margin and
// leaves the regular 11 pt font selected.
void drawSectionHeader(pdf::Document& doc, const std::string& text);

// The text as it fits `width` in the current font: whole, or cut at a character
// boundary and ended with "…".
std::string fitOnOneLine(const pdf::Document& doc, const std::string& text, double width);

// The label followed by ":" in bold 8 pt on a 4 mm line, and under it the value in
// regular 10 pt, framed, wrapped at the width. Returns the height drawn (5 mm plus
// the value's lines) and puts the position back at the box's top-left corner.
// A box that would straddle the page-break line moves whole to a new page first.
double drawLabeledBox(pdf::Document& doc, const std::string& label, const std::string& value, double width);

// The height drawLabeledBox would use for this value and width.
double labeledBoxHeight(pdf::Document& doc, const std::string& value, double width);

// Rows of one box over the full width or two boxes in columns 6 mm apart; rows are
// 1 mm apart and a row moves whole to a new page rather than straddle its break line.
void drawInfoGrid(pdf::Document& doc, const std::vector<std::vector<KV>>& rows);

// Rows of boxes in `columns` columns of one width, 6 mm apart; the last box of a row
// with fewer boxes spans the columns left over. Rows are 1 mm apart and move whole to
// a new page rather than straddle its break line.
void drawBoxGrid(pdf::Document& doc, const std::vector<std::vector<KV>>& rows, std::size_t columns);
// The height drawBoxGrid takes for these rows.
double boxGridHeight(pdf::Document& doc, const std::vector<std::vector<KV>>& rows, std::size_t columns);

// The pairs in order, `columns` per row, columns 4 mm apart, rows 1 mm apart.
void drawKVColumns(pdf::Document& doc, const std::vector<KV>& pairs, int columns);

// The five-column event table: a white-on-black header row 7 mm high, then one
// framed 6 mm row per event in list order. Rows that do not fit continue on a new
// page under the header drawn again. The type is printed in words (eventTypeWord)
// with the stored code small beside them. A value the trace does not hold (an
// unknown position, no reflectance) is an empty cell. An implausible reflectance
// is printed as stored with "*", explained by a footnote under the table.
// `withResults` adds a sixth column, "Result": each judged event's "pass" or
// "fail" (drawResultCell), its failed values in red bold.
// `tail` is the height of what follows the table (its notes, the link's sections, the
// signature): when it does not fit under the last rows, the last kRowsBeforeTail rows
// go to the next page with it, so that no page holds it alone.
void drawEventTable(pdf::Document& doc, const std::vector<EventRow>& events, bool withResults = false, double tail = 0);

// How a table breaks over pages: its header's and rows' heights (mm), and the height of
// what must follow its last rows on their page.
struct TableBreak {
    double headerHeight = 0;
    double rowHeight = 0;
    double tail = 0;
};
inline constexpr std::size_t kRowsBeforeTail = 3;
// Before a table's row, `remaining` rows from its end (this one included): starts a new
// page when the row would cross the break line, or when the last rows and the tail do
// not fit on this page and fit on a new one (only once a row is drawn above:
// `rowsAbove`). Returns whether it did; the caller then draws the header again.
bool breakBeforeRow(pdf::Document& doc, const TableBreak& table, std::size_t remaining, bool rowsAbove);

// One framed cell of a result column at the current position: "pass", "fail" in red
// bold, or empty for an event that was not judged. Moves right by its width.
void drawResultCell(pdf::Document& doc, double width, double height, const std::optional<EventResult>& result);

// The verdict in a framed box over the full width: "Profile: NAME" small on its first
// line, then the verdict in bold (green for a pass, red for a fail) on at most
// kVerdictLines lines: the first failures that fit, then "and N more: see the table"
// (a reason without failures is cut with "…"). Moves whole
// to a new page rather than straddle the page break; leaves the position at the left
// margin 2 mm under the box.
inline constexpr std::size_t kVerdictLines = 2;
void drawVerdictBox(pdf::Document& doc, const PageVerdict& verdict);
// The height drawVerdictBox takes, the 2 mm under it included.
double verdictBoxHeight(pdf::Document& doc, const PageVerdict& verdict);

// The event tables' header row and body rows, mm high, and the rows' text in points.
inline constexpr double kEventHeaderHeight = 7;
inline constexpr double kEventRowHeight = 5;
inline constexpr double kRowPoints = 10;

// Starts a new page when a block `height` mm high would straddle the page-break line
// below the position and fits on a fresh page; returns whether it did.
bool keepTogether(pdf::Document& doc, double height);

// An event table's framed Type cell at the position, kEventRowHeight high: the words
// (eventTypeWord), then the stored code small and grey beside them (cut with "…"
// where the cell ends); a code without words is printed alone. Moves right by `width`.
void drawTypeCell(pdf::Document& doc, double width, const EventRow& event);

// The Type column's words of a row: its place off the link ("launch cord", "receive
// cord", "after the end"), "ghost", or the words of its type code (eventTypeWord).
std::string rowWord(const EventRow& event);
// Whether the row is listed greyed and left unjudged: a ghost, or off the link.
bool isGreyed(const EventRow& event);
// A loss cell's text: two decimals; "" for none and for the end of the fibre, whose
// "loss" is the fall into the noise and no loss of the link.
std::string lossCell(std::string_view typeCode, std::optional<double> lossdB);

// A reflectance cell's text: two decimals, an implausible one as stored with "*".
std::string reflectanceCell(const std::optional<double>& reflectance, bool implausible);
// The footnote that explains the "*" of an implausible reflectance.
void drawImplausibleReflectanceNote(pdf::Document& doc);

// Fixed notation with two decimals, correctly rounded, "." as the point, no
// grouping; a value that rounds to zero prints "0.00", never "-0.00"; "" for a value
// that is not finite.
std::string formatFixed2(double value);

// Encodes the image as PNG, registers it under the key "curve" (once per document)
// and places it centred between the margins at the current y: width 0 or wider than
// the margins means the full width; the height follows the aspect ratio and is
// capped at maxHeight (> 0). Then moves down by the height plus 2 mm. An image that
// cannot be encoded or has no pixels is left out silently.
void addImageFromImage(pdf::Document& doc, const QImage& image, double width, double maxHeight);

// An image encoded for the page: PNG bytes and the size in pixels.
struct EncodedImage {
    QByteArray png;
    int width = 0;
    int height = 0;
};
// The image as an opaque PNG (transparency composited over white); empty for a null image.
EncodedImage encodeForPage(const QImage& image);
// Places an encoded image as addImageFromImage does, registered under `key`
// (one key per image in a document).
void addPngImage(pdf::Document& doc, const std::string& key, const EncodedImage& image, double width, double maxHeight);

// Who the report comes from, in the header beside the title: the logo at its left, the
// name and one address line at its right.
struct CompanyHeader {
    std::string name;
    std::string address;
    EncodedImage logo; // empty: none
};
// The logo is scaled into a box this high (narrower when wider than kLogoMaxWidth).
inline constexpr double kLogoHeight = 12;   // mm
inline constexpr double kLogoMaxWidth = 50; // mm
// One logo for every page of a document, registered under this key.
inline constexpr std::string_view kLogoImageKey = "logo";
// Our own bounds on a logo file: a letterhead's logo is far smaller, and a larger one
// would only make every report heavy.
inline constexpr qint64 kLogoMaxBytes = qint64{10} << 20; // 10 MiB
inline constexpr int kLogoMaxSide = 4096;                 // pixels

struct LogoResult {
    EncodedImage logo;
    std::optional<std::string> error; // names the file
};
// Reads a PNG or JPEG logo for the page header; a missing, unreadable, other or too
// large file (kLogoMaxBytes, kLogoMaxSide) is an error that names it.
LogoResult loadLogo(const std::string& path);

// The height kept free between the plot and the event list for the link map's strip.
inline constexpr double kLinkMapHeight = 28; // mm
// The plot's largest height on the page.
inline constexpr double kPagePlotHeight = 90; // mm

// The signature block's labels.
inline constexpr char kSignatureTesterLabel[] = "Tester";
inline constexpr char kSignatureDateLabel[] = "Date of report";
inline constexpr char kSignatureSignLabel[] = "Signature";

// Everything one trace's report page shows, the plot already encoded: pages
// can be prepared in parallel and laid out one after another.
struct ReportPage {
    ReportTexts texts;
    EncodedImage plot;
    std::vector<EventRow> events;
    QDateTime recordTime;
    PageFooter footer;
    std::string eventsNote; // under the event list: where the events come from, when not from the instrument
    // One fibre at several wavelengths: this table replaces `events`, and the link's
    // values are given per wavelength.
    std::optional<GroupTable> group = std::nullopt;
    // A fibre measured from both ends: its table in place of the event list, and each
    // direction's length and loss beside the means (texts.fiberLength, texts.totalLoss).
    std::optional<PairSection> pair;
    // Against a profile: the verdict box under the texts and the event table's result
    // column. Without one the page shows neither.
    std::optional<PageVerdict> verdict = std::nullopt;
    // The link's loss and length as measured, for its average attenuation; the texts
    // print them as given (a length typed in the form may be any text).
    std::optional<double> totalLossDb = std::nullopt;  // dB
    std::optional<double> fiberLengthM = std::nullopt; // m
    CompanyHeader company = {};                        // beside the title
    QDate reportDate = {}; // the signature block's date, the day the report was made; invalid: left empty
    // The fibre's own attenuation, fitted over its sections with the events left out
    // (dB/km): "Fibre attenuation". Without it the link's loss over its length.
    std::optional<double> fiberAttenuation = std::nullopt;
    bool lossMeasured = false;   // the loss was measured on the trace: the file holds none it can stand by
    bool orlImplausible = false; // the stored ORL cannot have been measured: printed with a mark, not judged
    std::string spanNote = {};   // where the link lies between the cords, when they are used
    // The link map between the plot and the event list (linkMap(page) builds it).
    std::optional<LinkMap> linkMap = std::nullopt;
};

// Every text of the page that comes from the form or the trace.
std::vector<std::string_view> pageTexts(const ReportPage& page);
// A document whose texts all fit Windows-1252 keeps the core fonts, exactly as
// reports have always been written; any other text embeds the Unicode font. Call
// before drawing. Should that font be missing, the core fonts stay (with "?" for
// what they lack) and a logger line says why.
void chooseFonts(pdf::Document& doc, const std::vector<std::string_view>& texts);

// Margins, page break, the first page and the metadata of a report document. Every
// page keeps the title line's height free at its top (kTitleLineBottom), so that a page
// that continues another repeats the title there (drawPageFrames).
void startReportDocument(pdf::Document& doc, const std::string& title);
inline constexpr double kTitleLineBottom = 24; // mm: where a page's content starts
// The report's title in bold 28 pt, centred, cut with "…" to fit the page, at the
// top of the current page; the position moves to kTitleLineBottom.
void drawTitle(pdf::Document& doc, const std::string& text);
// The title line of a report's first page: drawTitle's title, with the company's logo
// at its left and its name and address at its right when given; the title is then
// centred in the room between them (on the page when it fits there).
void drawPageHeader(pdf::Document& doc, const std::string& title, const CompanyHeader& company);
// One trace's report from the current page on (its events may continue on a new page);
// returns the pages it took, with its title and footer, for drawPageFrames.
PageSpan drawReportPage(pdf::Document& doc, const ReportPage& page, const std::string& imageKey);

// The loss measured on the trace, as the page marks it beside the value.
inline constexpr std::string_view kMeasuredOnTrace = "measured on the trace";
// A stored ORL that cannot have been measured, as the page marks it.
inline constexpr std::string_view kImplausibleOrl = "implausible, not judged";
// "Fibre attenuation": three decimals ("0.320 dB/km"), or the link's loss over its length
// where no fit is at hand; "" when neither is known.
std::string fiberAttenuationText(const ReportPage& page);

// The link's loss over its length in dB/km, three decimals
// ("0.504 dB/km"), of the two as the page prints them (two decimals); "" unless both
// are known and finite and the length is above zero.
std::string averageAttenuation(std::optional<double> totalLossDb, std::optional<double> fiberLengthM);

// A value as the page prints it: two decimals and the unit ("2.43 dB"), "" when unknown.
std::string withUnit(std::optional<double> value, const char* unit);

// Writes a report document of the one page, as RenderPDF does.
std::optional<std::string> writeReportPage(const std::string& outputPath, const ReportPage& page);

// Writes the one-page A4 report. Returns the error's text, or nullopt on success.
// recordTime is printed with the digits of its own time spec. The file is written
// beside the target and renamed over it, so that a failure leaves any earlier file
// untouched.
std::optional<std::string> RenderPDF(const std::string& outputPath, const ReportTexts& texts, const QImage& plot,
                                     const std::vector<EventRow>& events, const QDateTime& recordTime);

} // namespace report
