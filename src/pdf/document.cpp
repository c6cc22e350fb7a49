/*
 * Builds an A4 PDF through libharu from calls that give positions in millimetres from the top left
 * corner, converting them to points counted from the bottom. Text arrives as UTF-8, is encoded for
 * the active fonts, and is then measured, wrapped and drawn in that encoded form. Cells are drawn
 * at a cursor (x_, y_) that they move on, adding a page when one does not fit; before the first
 * addPage nothing is drawn. The first error is kept, drawing after it does nothing, and toBytes or
 * writeFile returns it, so a caller may draw without checking and look at the end.
 */
#include "pdf/document.h"

#include "outfile/outputFile.h"
#include "pdf/hpdfPassThrough.h"
#include "pdf/winAnsi.h"
#include "text/codePage.h"
#include "text/utf8.h"

#include <QSaveFile>

// Only libharu's public interface here; what it lacks is in hpdfPassThrough.cpp.
#include <hpdf.h>

#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <zlib.h>

namespace pdf {
namespace {

// An inch is 72 points or 25.4 mm, so 10 mm are about 28.35 points. Layout values stay in
// millimetres and are multiplied by this only where they are handed to libharu.
constexpr double kPtPerMm = 72.0 / 25.4;
// A4 portrait in points, as the page is declared in the file.
constexpr double kA4WidthPt = 595.28;
constexpr double kA4HeightPt = 841.89;
// Positions are sums of millimetre values; this absorbs their rounding.
constexpr double kEpsilon = 1e-9;

// libharu calls this with the pointer given to HPDF_New, which is the Document itself. A Document
// must therefore stay at one address for as long as its doc_ lives.
void HPDF_STDCALL libErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* user)
{
    static_cast<Document*>(user)->onLibError(errorNo, detailNo);
}

// Codes without a wording of their own share the default text; onLibError prints the number beside
// it, so they can still be told apart.
const char* libErrorName(unsigned long errorNo)
{
    switch (errorNo) {
    case HPDF_FAILD_TO_ALLOC_MEM:
        return "out of memory";
    case HPDF_FILE_IO_ERROR:
        return "file input/output error";
    case HPDF_FILE_OPEN_ERROR:
        return "cannot open file";
    case HPDF_INVALID_DATE_TIME:
        return "invalid date";
    case HPDF_INVALID_IMAGE:
        return "invalid image";
    case HPDF_INVALID_PNG_IMAGE:
        return "invalid PNG image";
    case HPDF_LIBPNG_ERROR:
        return "cannot decode PNG image";
    case HPDF_PAGE_INVALID_SIZE:
        return "invalid page size";
    case HPDF_UNSUPPORTED_FUNC:
        return "unsupported operation";
    default:
        return "internal error";
    }
}

// One face of the embedded font: its file and the characters of the Basic
// Multilingual Plane it has a glyph for (fontconfig reads the font's character map).
struct UnicodeFace {
    // Empty when the exact face was not found; useUnicodeFonts tests this and not the coverage.
    std::string file;
    // One bit per code point, 8 KiB a face, so that encode can test a character without going back
    // to fontconfig.
    std::bitset<0x10000> covers;
};

// Liberation Sans has Helvetica's advance widths, so a report laid out for the core
// font keeps its line breaks. Another family that fontconfig might substitute would
// not, so only this one is taken.
UnicodeFace liberationSans(const char* style)
{
    constexpr char kFamily[] = "Liberation Sans";
    UnicodeFace face;
    // A configuration of its own, not fontconfig's current one, so destroying it below affects no
    // other user of the library in the process.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return face;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The match is the nearest font fontconfig has, which may be quite another family. That is why
    // the family and style it reports are compared with those asked for before anything is taken
    // from it.
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* family = nullptr;
        FcChar8* foundStyle = nullptr;
        FcChar8* path = nullptr;
        FcCharSet* characters = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(match, FC_STYLE, 0, &foundStyle) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(family)) == kFamily &&
            std::string_view(reinterpret_cast<const char*>(foundStyle)) == style) {
            // The strings and the character set belong to `match`, so the path is copied and the
            // coverage read out before the pattern is destroyed.
            face.file = reinterpret_cast<const char*>(path);
            for (FcChar32 c = 0; c < face.covers.size(); ++c)
                face.covers[c] = FcCharSetHasChar(characters, c) != FcFalse;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return face;
}

struct UnicodeFaces {
    UnicodeFace regular;
    UnicodeFace bold;
};

// The font search and the 65536 coverage tests for each face run once in the process, on the first
// call, and every document shares the result. A font installed later is not noticed until the
// program starts again.
const UnicodeFaces& unicodeFaces()
{
    static const UnicodeFaces faces{liberationSans("Regular"), liberationSans("Bold")};
    return faces;
}

// A PNG whose pixel data a PDF image can carry as it is: 8-bit grey or RGB, no
// palette, no transparency, not interlaced. Its IDAT chunks together are one zlib
// stream of rows with PNG filter bytes, which a FlateDecode filter with PNG
// predictors reads unchanged; so the image costs a copy, not a decode and a second
// compression.
struct PassThroughPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colours = 0; // 1 grey, 3 RGB
    QByteArray data; // the IDAT chunks' contents, in order
};

// Reads the bytes as unsigned first, since a plain char of 0x80 or more could be negative and
// spread its sign over the higher bits. The bytes 00 00 01 2C give 300.
std::uint32_t bigEndian32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// What a PNG's chunks say about it: damaged (truncated, a checksum that does not
// match, no header or end), fit to be carried as it is, or of another kind.
enum class PngKind { Damaged, PassThrough, Other };

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
PngKind scanPng(const QByteArray& png, PassThroughPng& image)
{
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 8 || std::memcmp(png.constData(), kSignature, 8) != 0)
        return PngKind::Damaged;
    const char* at = png.constData() + 8;
    const char* const end = png.constData() + png.size();
    bool header = false;
    bool plain = true;
    // A chunk takes at least 12 bytes: four each for length, type and checksum. With fewer left
    // the loop ends without having met IEND, which means Damaged.
    while (end - at >= 12) {
        const std::uint32_t length = bigEndian32(at);
        const std::string_view type(at + 4, 4);
        // Must come before the checksum, which reads `length` bytes. With 20 bytes left the data
        // may be at most 8 long; comparing lengths avoids forming a pointer beyond the buffer.
        if (length > static_cast<std::uint64_t>(end - at - 12))
            return PngKind::Damaged;
        const char* data = at + 8;
        // A PNG checksum covers the four type bytes and the data but not the length field, hence
        // the start at `at + 4` and the size of `length + 4`.
        const auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(at + 4), length + 4);
        if (crc != bigEndian32(data + length))
            return PngKind::Damaged;
        // Moves to the next chunk already here; the branches below read this one through `data`.
        at = data + length + 4;
        if (!header) {
            // IHDR: width, height, bit depth, colour type, compression, filter, interlace.
            if (type != "IHDR" || length != 13)
                return PngKind::Damaged;
            image.width = bigEndian32(data);
            image.height = bigEndian32(data + 4);
            const int depth = static_cast<unsigned char>(data[8]);
            const int colourType = static_cast<unsigned char>(data[9]);
            // PNG limits both dimensions to 31 bits. Colour type 0 is grey and 2 is RGB; the three
            // zeros are the standard compression, the standard filter method and no interlacing.
            // An image that fails this is not damaged, only left to libharu's decoder, so the scan
            // goes on to check the remaining chunks.
            plain = image.width > 0 && image.height > 0 && image.width <= 0x7fffffffU && image.height <= 0x7fffffffU &&
                    depth == 8 && (colourType == 0 || colourType == 2) && data[10] == 0 && data[11] == 0 &&
                    data[12] == 0;
            image.colours = colourType == 2 ? 3 : 1;
            header = true;
        } else if (type == "IDAT") {
            // A PNG may cut its zlib stream anywhere into several IDAT chunks, so the pieces are
            // joined without anything between them.
            image.data.append(data, static_cast<qsizetype>(length));
        } else if (type == "IEND") {
            if (image.data.isEmpty())
                return PngKind::Damaged;
            return plain ? PngKind::PassThrough : PngKind::Other;
        } else if (type == "PLTE" || type == "tRNS") {
            // tRNS makes a colour transparent, and PLTE may stand in an RGB file as a suggested
            // palette. Either one sends the image to the decoder even if its header looked plain.
            plain = false;
        }
    }
    return PngKind::Damaged;
}

} // namespace

// Leaves a document without pages, with the core fonts loaded and compression on. If libharu
// cannot create its document, doc_ stays null and the recorded error makes the other methods
// return before they use it.
Document::Document()
{
    doc_ = HPDF_New(libErrorHandler, this);
    if (doc_ == nullptr) {
        fail("PDF writer: cannot create the document");
        return;
    }
    HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
    // The page size is kept in millimetres, about 210 by 297, for the layout arithmetic, while
    // addPage declares the page in points.
    pageWidth_ = kA4WidthPt / kPtPerMm;
    pageHeight_ = kA4HeightPt / kPtPerMm;
    loadFont(regularFont_, "Helvetica");
    loadFont(boldFont_, "Helvetica-Bold");
    // Also creates the information dictionary that the UTF-16 entries go into.
    setProducer("Tracelume");
}

Document::~Document()
{
    // Pages, fonts and images are handles into doc_ and are released with it, so none of them is
    // freed singly.
    if (doc_ != nullptr)
        HPDF_Free(doc_);
}

// The path by which a failed libharu call becomes the document's error, which is why many calls
// here do not look at the returned status. The message is cut to the buffer if it should ever be
// longer.
void Document::onLibError(unsigned long errorNo, unsigned long detailNo)
{
    char text[128];
    std::snprintf(text, sizeof text, "PDF writer: %s (error 0x%04lX, detail %lu)", libErrorName(errorNo), errorNo,
                  detailNo);
    fail(text);
}

void Document::fail(std::string message)
{
    // Only the first message is kept: what fails afterwards is often a consequence and would hide
    // the cause. It also lets callers add a general message after a libharu call, since a more
    // exact one from onLibError is already in place.
    if (!error_)
        error_ = std::move(message);
}

void Document::loadFont(FontMetrics& metrics, const char* name)
{
    if (!ok())
        return;
    metrics.font = HPDF_GetFont(doc_, name, "WinAnsiEncoding");
    if (metrics.font == nullptr) {
        fail(std::string("PDF writer: cannot load font ") + name);
        return;
    }
    // Takes each byte's width in 1/1000 of the font size once, so measuring text in a core font is
    // a table lookup. Entry 0 is not set here.
    for (int b = 1; b < 256; ++b) {
        const auto byte = static_cast<HPDF_BYTE>(b);
        metrics.widths[static_cast<std::size_t>(b)] = HPDF_Font_TextWidth(metrics.font, &byte, 1).width;
    }
}

// Embeds the font (HPDF_TRUE) and opens it with the UTF-8 encoder, so useUtfEncodings must have
// succeeded before.
HPDF_Font Document::loadTrueTypeFont(const std::string& path)
{
    const char* name = HPDF_LoadTTFontFromFile(doc_, path.c_str(), HPDF_TRUE);
    return name == nullptr ? nullptr : HPDF_GetFont(doc_, name, "UTF-8");
}

bool Document::useUtfEncodings()
{
    // libharu refuses a second registration of the same encoder.
    if (!utfEncodings_)
        utfEncodings_ = HPDF_UseUTFEncodings(doc_) == HPDF_OK;
    return utfEncodings_;
}

// Switches from the core fonts to embedded Liberation Sans. Text encoded before the switch does
// not suit the fonts after it, so nothing encoded may be kept across this call. A returned reason
// is not an error of the document, except when the document had already failed on entry.
std::optional<std::string> Document::useUnicodeFonts()
{
    if (!ok())
        return error_;
    if (unicode_)
        return std::nullopt;
    const UnicodeFaces& faces = unicodeFaces();
    if (faces.regular.file.empty() || faces.bold.file.empty())
        return std::string("PDF writer: fontconfig finds no Liberation Sans Regular and Bold");
    HPDF_Font regular = nullptr;
    HPDF_Font bold = nullptr;
    if (useUtfEncodings())
        regular = loadTrueTypeFont(faces.regular.file);
    if (regular != nullptr)
        bold = loadTrueTypeFont(faces.bold.file);
    // Both faces are loaded before either is taken over, so a failure on the bold one cannot leave
    // the document with one face of each kind.
    if (regular == nullptr || bold == nullptr) {
        // The core fonts are still there; the document goes on with them.
        std::string why = error_.value_or("PDF writer: cannot load Liberation Sans");
        // Both records have to go: error_ would stop the methods here, and libharu's own error
        // state would make its later calls fail.
        error_.reset();
        HPDF_ResetError(doc_);
        return why;
    }
    regularFont_.font = regular;
    boldFont_.font = bold;
    unicode_ = true;
    // The current page still has a core font selected. Size 0 makes the next cell select the font
    // again even if its size and weight are unchanged.
    pageFontSize_ = 0;
    return std::nullopt;
}

// Gives text in the form the active fonts read: one byte per character for the core fonts, UTF-8
// for the embedded ones. In the second case "é" keeps its two bytes, while U+1F600 lies outside
// the coverage table and its four bytes become a single "?".
std::string Document::encode(std::string_view utf8) const
{
    if (!unicode_)
        return toWinAnsi(utf8);
    // Both faces cover the same characters; the regular one decides.
    const std::bitset<0x10000>& covers = unicodeFaces().regular.covers;
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t cp = 0;
        const std::size_t len = text::decodeUtf8(utf8, cp);
        // A length of 0 marks a malformed sequence. Only one byte is skipped, so a valid character
        // right after it is still found.
        if (len == 0) {
            out += '?';
            utf8.remove_prefix(1);
            continue;
        }
        // Line feeds, tabs and carriage returns steer the line splitting; other control
        // characters print as "?" (a NUL would end the text inside libharu).
        const bool steering = cp == '\n' || cp == '\t' || cp == '\r';
        if (steering || (!isControl(cp) && cp < covers.size() && covers[cp]))
            out.append(utf8.substr(0, len));
        else
            out += '?';
        utf8.remove_prefix(len);
    }
    return out;
}

std::string Document::decode(std::string_view encoded) const
{
    return unicode_ ? std::string(encoded) : fromWinAnsi(encoded);
}

// How many bytes the character at `i` takes. It is never 0, even for malformed UTF-8, because the
// loops in encodedWidth and splitEncoded advance by it.
std::size_t Document::unitLength(std::string_view encoded, std::size_t i) const
{
    if (!unicode_)
        return 1;
    char32_t cp = 0;
    const std::size_t len = text::decodeUtf8(encoded.substr(i), cp);
    return len == 0 ? 1 : len;
}

// Width in 1/1000 of the font size, for the current style. The embedded fonts are asked by code
// point because the tables filled by loadFont hold the core fonts' widths.
double Document::unitWidth(std::string_view encoded, std::size_t i, std::size_t length) const
{
    if (!unicode_)
        return currentFont().widths[static_cast<unsigned char>(encoded[i])];
    char32_t cp = 0;
    if (text::decodeUtf8(encoded.substr(i, length), cp) == 0 || cp > 0xFFFF)
        return 0;
    return HPDF_Font_GetUnicodeWidth(currentFont().font, static_cast<HPDF_UNICODE>(cp));
}

// Leaves the cursor where it is: the left and top margins show at the next page or line start. The
// right margin counts at once for a cell of width 0.
void Document::setMargins(double left, double top, double right)
{
    leftMargin_ = left;
    topMargin_ = top;
    rightMargin_ = right;
}

void Document::setAutoPageBreak(bool on, double bottomMargin)
{
    autoPageBreak_ = on;
    bottomMargin_ = bottomMargin;
}

// Appends a page at the end of the document and puts the cursor at its top left margin. Fonts and
// colours set earlier carry over, through applyPageState and the next drawing calls.
void Document::addPage()
{
    if (!ok())
        return;
    page_ = HPDF_AddPage(doc_);
    if (page_ == nullptr) {
        fail("PDF writer: cannot add a page");
        return;
    }
    HPDF_Page_SetWidth(page_, kA4WidthPt);
    HPDF_Page_SetHeight(page_, kA4HeightPt);
    pages_.push_back(page_);
    ++pageCount_;
    x_ = leftMargin_;
    y_ = topMargin_;
    applyPageState();
}

// Pages count from 1 in the order they were added. A number out of range fails the whole document,
// not just this call. An automatic break while on an earlier page still appends a new last page;
// it does not move on to the following one.
void Document::goToPage(int number)
{
    if (!ok())
        return;
    if (number < 1 || number > pageCount_) {
        fail("PDF writer: there is no page " + std::to_string(number));
        return;
    }
    page_ = pages_[static_cast<std::size_t>(number - 1)];
    x_ = leftMargin_;
    y_ = topMargin_;
    applyPageState();
}

// Each page has its own graphics state in the PDF, so what was sent to the previous page says
// nothing about this one. Size 0 and colour -1 match no usable setting and force the font and fill
// to be sent on next use. Nothing tracks the line width and stroke colour per page, so they are
// sent right away.
void Document::applyPageState()
{
    pageFontSize_ = 0;
    pageFill_ = {-1, -1, -1};
    HPDF_Page_SetLineWidth(page_, lineWidth_ * kPtPerMm);
    HPDF_Page_SetRGBStroke(page_, static_cast<float>(drawColor_[0]) / 255.0f,
                           static_cast<float>(drawColor_[1]) / 255.0f, static_cast<float>(drawColor_[2]) / 255.0f);
}

void Document::setY(double y)
{
    x_ = leftMargin_;
    y_ = y;
}

void Document::setXY(double x, double y)
{
    // setY also returns x to the left margin, so x has to be set after it.
    setY(y);
    x_ = x;
}

// Moves the cursor only. If that takes it below the page's limit, the next cell starts the new
// page.
void Document::newLine(double h)
{
    x_ = leftMargin_;
    y_ += h;
}

// Takes effect for measuring at once, but reaches the page only when cellEncoded next draws text,
// so it may be called before there is a page.
void Document::setFont(FontStyle style, double sizePt)
{
    bold_ = style == FontStyle::Bold;
    fontSizePt_ = sizePt;
}

double Document::fontSizeMm() const
{
    return fontSizePt_ / kPtPerMm;
}

double Document::encodedWidth(std::string_view encoded) const
{
    double sum = 0;
    for (std::size_t i = 0; i < encoded.size();) {
        const std::size_t len = unitLength(encoded, i);
        sum += unitWidth(encoded, i, len);
        i += len;
    }
    // The sum is in 1/1000 of the font size. At 12 pt (4.233 mm) a sum of 2000 gives 8.47 mm.
    return sum * fontSizeMm() / 1000.0;
}

double Document::stringWidth(std::string_view utf8) const
{
    return encodedWidth(encode(utf8));
}

void Document::setTextColor(int r, int g, int b)
{
    textColor_ = {r, g, b};
}

void Document::setFillColor(int r, int g, int b)
{
    fillColor_ = {r, g, b};
}

void Document::setDrawColor(int r, int g, int b)
{
    drawColor_ = {r, g, b};
    // Before the first page the colour is only remembered, and applyPageState sends it later.
    if (page_ != nullptr && ok())
        HPDF_Page_SetRGBStroke(page_, static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                               static_cast<float>(b) / 255.0f);
}

void Document::setLineWidth(double mm)
{
    lineWidth_ = mm;
    if (page_ != nullptr && ok())
        HPDF_Page_SetLineWidth(page_, mm * kPtPerMm);
}

// PDF paints text and filled shapes with the same fill colour, so the text and fill colours are
// kept apart and whichever is needed is sent just before drawing. Skipping an unchanged colour
// keeps runs of similar cells small. It must not be called while a path is open.
void Document::useFill(const std::array<int, 3>& rgb)
{
    if (pageFill_ != rgb) {
        HPDF_Page_SetRGBFill(page_, static_cast<float>(rgb[0]) / 255.0f, static_cast<float>(rgb[1]) / 255.0f,
                             static_cast<float>(rgb[2]) / 255.0f);
        pageFill_ = rgb;
    }
}

// Turns a distance from the top into PDF's height above the bottom edge: 0 mm gives 841.89 points,
// the full page height 0.
double Document::toPdfY(double yMm) const
{
    return (pageHeight_ - yMm) * kPtPerMm;
}

// Draws the chosen sides as separate lines and strokes them together. At least one side must be
// set, because libharu reports an error when asked to stroke without a path; cellEncoded checks
// for that.
void Document::drawBorder(double x, double y, double w, double h, Border sides)
{
    const double k = kPtPerMm;
    const double left = x * k;
    const double right = (x + w) * k;
    const double top = toPdfY(y);
    const double bottom = toPdfY(y + h);
    auto line = [&](double x1, double y1, double x2, double y2) {
        HPDF_Page_MoveTo(page_, x1, y1);
        HPDF_Page_LineTo(page_, x2, y2);
    };
    if (hasSide(sides, Border::Left))
        line(left, top, left, bottom);
    if (hasSide(sides, Border::Top))
        line(left, top, right, top);
    if (hasSide(sides, Border::Right))
        line(right, top, right, bottom);
    if (hasSide(sides, Border::Bottom))
        line(left, bottom, right, bottom);
    HPDF_Page_Stroke(page_);
}

// Ends the path that the caller has just built. Until this call libharu accepts only path
// operations on the page.
void Document::paintPath(Paint paint)
{
    if (paint == Paint::Stroke)
        HPDF_Page_Stroke(page_);
    else if (paint == Paint::Fill)
        HPDF_Page_Fill(page_);
    else
        HPDF_Page_FillStroke(page_);
}

void Document::line(Point from, Point to)
{
    if (!ok() || page_ == nullptr)
        return;
    HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(from.x * kPtPerMm), static_cast<HPDF_REAL>(toPdfY(from.y)));
    HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(to.x * kPtPerMm), static_cast<HPDF_REAL>(toPdfY(to.y)));
    HPDF_Page_Stroke(page_);
}

void Document::polygon(const std::vector<Point>& points, Paint paint)
{
    if (!ok() || page_ == nullptr || points.size() < 3)
        return;
    // A colour cannot be set while a path is being built.
    if (paint != Paint::Stroke)
        useFill(fillColor_);
    HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(points.front().x * kPtPerMm),
                     static_cast<HPDF_REAL>(toPdfY(points.front().y)));
    for (std::size_t i = 1; i < points.size(); ++i)
        HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(points[i].x * kPtPerMm),
                         static_cast<HPDF_REAL>(toPdfY(points[i].y)));
    // Draws the edge from the last point back to the first, which a stroke would otherwise leave
    // out.
    HPDF_Page_ClosePath(page_);
    paintPath(paint);
}

void Document::circle(Point centre, double radius, Paint paint)
{
    // Written as a negation so that a radius that is not a number is turned away too.
    if (!ok() || page_ == nullptr || !(radius > 0))
        return;
    if (paint != Paint::Stroke)
        useFill(fillColor_);
    HPDF_Page_Circle(page_, static_cast<HPDF_REAL>(centre.x * kPtPerMm), static_cast<HPDF_REAL>(toPdfY(centre.y)),
                     static_cast<HPDF_REAL>(radius * kPtPerMm));
    paintPath(paint);
}

void Document::cell(double w, double h, std::string_view text, Border border, Next next, Align align, bool fill)
{
    // A full border becomes one rectangle, which can be filled and stroked in one go; a partial
    // one goes on as single sides. Never both, so no edge is drawn twice.
    const bool frame = border == Border::All;
    cellEncoded(w, h, encode(text), frame ? Border::None : border, frame, next, align, fill);
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
void Document::cellEncoded(double w, double h, const std::string& text, Border sides, bool frame, Next next,
                           Align align, bool fill)
{
    if (!ok() || page_ == nullptr)
        return;
    // A fresh page gains nothing from another break, so a cell taller than the page
    // is drawn where it is.
    if (autoPageBreak_ && y_ + h > pageBreakTrigger() + kEpsilon && y_ > topMargin_ + kEpsilon) {
        // addPage moves x to the left margin; restoring it keeps a cell in its column when a table
        // row breaks.
        const double keepX = x_;
        addPage();
        if (!ok())
            return;
        x_ = keepX;
    }
    // Width 0 means up to the right margin from the current x, so it is worked out after the break
    // has settled x.
    if (w == 0)
        w = pageWidth_ - rightMargin_ - x_;
    const double k = kPtPerMm;
    if (fill || frame) {
        if (fill)
            useFill(fillColor_);
        // PDF places a rectangle by its lower left corner, which is y_ + h when measured from the
        // top.
        HPDF_Page_Rectangle(page_, x_ * k, toPdfY(y_ + h), w * k, h * k);
        if (fill && frame)
            HPDF_Page_FillStroke(page_);
        else if (fill)
            HPDF_Page_Fill(page_);
        else
            HPDF_Page_Stroke(page_);
    }
    // Drawn after the background, which would otherwise cover the inner half of the lines.
    if (sides != Border::None)
        drawBorder(x_, y_, w, h, sides);
    if (!text.empty()) {
        // Distance from the cell's left edge to the text. With w = 40, a margin of 1 and text 15
        // wide, it is 1 for left, 24 for right and 12.5 for centred. Text wider than the cell is
        // not clipped; when centred it sticks out equally on both sides.
        double dx = cellMargin_;
        if (align == Align::Right)
            dx = w - cellMargin_ - encodedWidth(text);
        else if (align == Align::Center)
            dx = (w - encodedWidth(text)) / 2;
        // Selects the font only if this page does not have it already. Both size and weight are
        // compared, since a change of either needs a new selection.
        if (pageFontSize_ != fontSizePt_ || pageFontBold_ != bold_) {
            HPDF_Page_SetFontAndSize(page_, currentFont().font, static_cast<HPDF_REAL>(fontSizePt_));
            pageFontSize_ = fontSizePt_;
            pageFontBold_ = bold_;
        }
        useFill(textColor_);
        HPDF_Page_BeginText(page_);
        // The text is placed by its baseline, set 0.3 of the font size below the cell's middle so
        // that capitals look centred. In a cell 10 high at 12 pt that is 5 + 1.27 = 6.27 mm below
        // the top.
        HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>((x_ + dx) * k),
                          static_cast<HPDF_REAL>(toPdfY(y_ + 0.5 * h + 0.3 * fontSizeMm())), text.c_str());
        HPDF_Page_EndText(page_);
    }
    lastH_ = h;
    if (next == Next::NextLine) {
        x_ = leftMargin_;
        y_ += h;
    } else if (next == Next::Below) {
        y_ += h;
    } else {
        x_ += w;
    }
}

// Breaks encoded text at line feeds and, where a line grows too wide, at its last space or tab,
// which is dropped. With room for four characters of equal width, "aa bb cc" gives "aa", "bb" and
// "cc". Empty lines inside the text are kept, those at its end are not, and text with nothing else
// gives no lines at all.
std::vector<std::string> Document::splitEncoded(std::string_view encoded, double w) const
{
    std::string text;
    text.reserve(encoded.size());
    for (char c : encoded)
        if (c != '\r')
            text += c;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    if (w == 0)
        w = pageWidth_ - rightMargin_ - x_;
    // The limit is converted once to the unit of unitWidth, so the loop only adds widths. For 50
    // mm between the cell margins at 12 pt it is about 11811.
    const double maxWidth = (w - 2 * cellMargin_) * 1000.0 / fontSizeMm(); // in 1/1000 em
    constexpr std::size_t kNone = std::string::npos;
    const std::size_t n = text.size();
    std::size_t start = 0;
    std::size_t lastSpace = kNone;
    std::size_t i = 0;
    double width = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            lines.push_back(text.substr(start, i - start));
            ++i;
            start = i;
            lastSpace = kNone;
            width = 0;
            continue;
        }
        // Noted before the width test, so a space that itself goes over the limit is where the
        // line ends.
        if (c == ' ' || c == '\t')
            lastSpace = i;
        const std::size_t length = unitLength(text, i);
        width += unitWidth(text, i, length);
        if (width > maxWidth) {
            if (lastSpace != kNone) {
                lines.push_back(text.substr(start, lastSpace - start));
                // Goes back to just after the space; the characters of the unfinished word are
                // measured again as the start of the next line.
                i = lastSpace + 1;
            } else {
                // Without this step a box narrower than one character would never advance and the
                // loop would not end. Otherwise the character that did not fit is left for the
                // next line.
                if (i == start)
                    i += length; // a single character wider than the box still takes a line
                lines.push_back(text.substr(start, i - start));
            }
            start = i;
            lastSpace = kNone;
            width = 0;
        } else {
            i += length;
        }
    }
    // `start` equals n when the last break consumed a space at the very end; no empty line is
    // added then.
    if (start < n)
        lines.push_back(text.substr(start));
    return lines;
}

// Wraps the encoded form, as multiCell does, so the breaks agree with what is drawn at the same
// width, position and font. Characters that encode replaced stay replaced in the result.
std::vector<std::string> Document::splitLines(std::string_view utf8, double w) const
{
    auto lines = splitEncoded(encode(utf8), w);
    for (auto& line : lines)
        line = decode(line);
    return lines;
}

// Gives 0 for empty text, although multiCell still draws one row for it.
std::size_t Document::lineCount(std::string_view utf8, double w) const
{
    return splitEncoded(encode(utf8), w).size();
}

// Draws the wrapped text as a stack of cells, each `h` high. Every row makes its own page-break
// test in cellEncoded, so a long paragraph runs on over the next page. The cursor ends at the left
// margin below the last row.
void Document::multiCell(double w, double h, std::string_view text, Border border, Align align, bool fill)
{
    if (!ok())
        return;
    if (w == 0)
        w = pageWidth_ - rightMargin_ - x_;
    auto lines = splitEncoded(encode(text), w);
    // Empty text still takes one row, so its background and border appear and the cursor moves
    // down.
    if (lines.empty())
        lines.emplace_back();
    // Each line draws its share of the border: the sides, the top on the first line
    // and the bottom on the last.
    const Border sides = border & (Border::Left | Border::Right);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Border own = sides;
        if (i == 0)
            own = own | (border & Border::Top);
        if (i + 1 == lines.size())
            own = own | (border & Border::Bottom);
        // `frame` stays false even for a full border, as a rectangle around each row would draw
        // lines between them.
        cellEncoded(w, h, lines[i], own, false, Next::Below, align, fill);
    }
    x_ = leftMargin_;
}

// Reads the image once under `key` for any number of placeImage calls. A key already known returns
// true without looking at `png`, so different bytes need a different key.
bool Document::registerPngImage(const std::string& key, const QByteArray& png)
{
    if (!ok())
        return false;
    if (images_.count(key) != 0)
        return true;
    // Damaged bytes never reach libharu's PNG reader, which aborts the program on some.
    PassThroughPng direct;
    const PngKind kind = scanPng(png, direct);
    HPDF_Image image = nullptr;
    if (kind == PngKind::PassThrough)
        image = passThroughImage(doc_, direct.width, direct.height, direct.colours, direct.data.constData(),
                                 static_cast<std::size_t>(direct.data.size()));
    // Without the pass-through (another libharu at run time) libharu decodes the PNG.
    if (image == nullptr && ok() && kind != PngKind::Damaged)
        image = HPDF_LoadPngImageFromMem(doc_, reinterpret_cast<const HPDF_BYTE*>(png.constData()),
                                         static_cast<HPDF_UINT>(png.size()));
    if (image == nullptr) {
        fail("PDF writer: cannot read the PNG image " + key);
        return false;
    }
    images_[key] = image;
    return true;
}

// Draws a registered image with its upper left corner at x, y. It neither moves the cursor nor
// starts a new page, so the caller has to see that it fits.
void Document::placeImage(const std::string& key, double x, double y, double w, double h)
{
    if (!ok() || page_ == nullptr)
        return;
    const auto found = images_.find(key);
    if (found == images_.end()) {
        fail("PDF writer: no image registered under " + key);
        return;
    }
    const double iw = HPDF_Image_GetWidth(found->second);
    const double ih = HPDF_Image_GetHeight(found->second);
    if (iw <= 0 || ih <= 0)
        return;
    // A size of 0 or less is derived from the rest. An image of 192 by 96 pixels with neither
    // given becomes 50.8 by 25.4 mm; with only h = 10 it becomes 20 wide. The width is settled
    // first because the height may be computed from it.
    if (w <= 0 && h <= 0)
        w = iw * 25.4 / 96.0; // pixels at 96 dots per inch
    if (w <= 0)
        w = h * iw / ih;
    if (h <= 0)
        h = w * ih / iw;
    const double k = kPtPerMm;
    HPDF_Page_DrawImage(page_, found->second, static_cast<HPDF_REAL>(x * k), static_cast<HPDF_REAL>(toPdfY(y + h)),
                        static_cast<HPDF_REAL>(w * k), static_cast<HPDF_REAL>(h * k));
}

void Document::setProducer(std::string_view text)
{
    if (!ok())
        return;
    // The copy adds the closing NUL that libharu needs and a string_view need not have.
    HPDF_SetInfoAttr(doc_, HPDF_INFO_PRODUCER, std::string(text).c_str());
}

void Document::setUnicodeInfo(int key, std::string_view utf8)
{
    if (!ok())
        return;
    // libharu writes a string made under an encoder as UTF-16BE with its byte-order
    // mark, each byte or sequence read through that encoder. The core fonts' WinAnsi
    // encoder is loaded already; the UTF-8 one costs each document a large table, so
    // it is taken only for characters outside Windows-1252. It reads only well-formed
    // UTF-8 of the Basic Multilingual Plane and stops at a NUL, so anything else
    // becomes U+FFFD here.
    std::string winAnsi;
    std::string value;
    bool inWinAnsi = true;
    while (!utf8.empty()) {
        char32_t cp = 0;
        const std::size_t len = text::decodeUtf8(utf8, cp);
        if (len == 0 || cp == 0 || cp > 0xFFFF)
            cp = text::kReplacementCharacter;
        text::appendUtf8(value, cp);
        const auto byte = cp < 0x20 ? std::nullopt : text::codePageByte(text::Encoding::Windows1252, cp);
        inWinAnsi = inWinAnsi && byte.has_value();
        if (inWinAnsi)
            winAnsi += static_cast<char>(*byte);
        utf8.remove_prefix(len == 0 ? 1 : len);
    }
    if (inWinAnsi) {
        if (HPDF_SetCurrentEncoder(doc_, "WinAnsiEncoding") == HPDF_OK)
            HPDF_SetInfoAttr(doc_, static_cast<HPDF_InfoType>(key), winAnsi.c_str());
        return;
    }
    if (useUtfEncodings() && HPDF_SetCurrentEncoder(doc_, "UTF-8") == HPDF_OK)
        HPDF_SetInfoAttr(doc_, static_cast<HPDF_InfoType>(key), value.c_str());
}

void Document::setTitle(std::string_view utf8)
{
    setUnicodeInfo(HPDF_INFO_TITLE, utf8);
}

void Document::setAuthor(std::string_view utf8)
{
    setUnicodeInfo(HPDF_INFO_AUTHOR, utf8);
}

// Writes the local time together with its offset from UTC, as both the creation and the
// modification date.
void Document::setCreationDate(const QDateTime& when)
{
    if (!ok())
        return;
    const QDate d = when.date();
    const QTime t = when.time();
    const int offsetMinutes = when.offsetFromUtc() / 60;
    HPDF_Date date{};
    date.year = d.year();
    date.month = d.month();
    date.day = d.day();
    date.hour = t.hour();
    date.minutes = t.minute();
    date.seconds = t.second();
    // The sign is carried here alone, so hours and minutes are taken from the absolute value. An
    // offset of -3:30 is -210 minutes and gives '-', 3 and 30.
    date.ind = offsetMinutes == 0 ? 'Z' : (offsetMinutes > 0 ? '+' : '-');
    date.off_hour = std::abs(offsetMinutes) / 60;
    date.off_minutes = std::abs(offsetMinutes) % 60;
    HPDF_SetInfoDateAttr(doc_, HPDF_INFO_CREATION_DATE, date);
    HPDF_SetInfoDateAttr(doc_, HPDF_INFO_MOD_DATE, date);
}

// libharu applies the mode to a page's content when the page is created, so this has to come
// before addPage to affect that page.
void Document::setCompression(bool on)
{
    if (ok())
        HPDF_SetCompressionMode(doc_, on ? HPDF_COMP_ALL : HPDF_COMP_NONE);
}

// Returns the first error of the document's whole life, including one from a drawing call long
// before. `out` is to be used only when nothing is returned.
std::optional<std::string> Document::toBytes(QByteArray& out)
{
    if (!ok())
        return error_;
    if (HPDF_SaveToStream(doc_) != HPDF_OK) {
        fail("PDF writer: cannot serialise the document");
        return error_;
    }
    // `size` goes in as the number of bytes wanted and comes back as the number read, which the
    // second resize takes over.
    HPDF_UINT32 size = HPDF_GetStreamSize(doc_);
    out.resize(static_cast<qsizetype>(size));
    // Reading exactly the stream's size; asking for more reports an end-of-stream error.
    if (size > 0 && HPDF_ReadFromStream(doc_, reinterpret_cast<HPDF_BYTE*>(out.data()), &size) != HPDF_OK) {
        fail("PDF writer: cannot read the serialised document");
        return error_;
    }
    out.resize(static_cast<qsizetype>(size));
    return error_;
}

std::optional<std::string> Document::writeFile(const std::string& path)
{
    QByteArray bytes;
    // A document that failed earlier stops here, before anything is written, so an existing file
    // at `path` stays as it was.
    if (auto err = toBytes(bytes))
        return err;
    return outfile::writeAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace pdf
