#pragma once

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// libharu's handles, kept out of this header
// (pages, fonts and images are all dictionaries there).
struct _HPDF_Doc_Rec;
struct _HPDF_Dict_Rec;

namespace pdf {

// The sides of a cell that are drawn; All frames it.
enum class Border : unsigned {
    None = 0,
    Left = 1,
    Top = 2,
    Right = 4,
    Bottom = 8,
    All = Left | Top | Right | Bottom,
};
constexpr Border operator|(Border a, Border b)
{
    return static_cast<Border>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr Border operator&(Border a, Border b)
{
    return static_cast<Border>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool hasSide(Border border, Border side)
{
    return (border & side) != Border::None;
}

// Where a cell's text lies, inside the cell's inner margin.
enum class Align { Left, Center, Right };

// Where the position goes after a cell: right of it, to the left margin of the next
// line, or below it at the same x.
enum class Next { Right, NextLine, Below };

enum class FontStyle { Regular, Bold };

// A thin layer over libharu with the operations the report is built from:
// an A4 portrait page measured in millimetres from the top-left corner (y grows
// downwards), a current position, margins, cells and multi-line cells, an
// automatic page break, colours, PNG images placed by key, metadata and writing.
//
// Texts are UTF-8. By default they are printed in the core fonts through
// WinAnsiEncoding, and widths and line splitting work on the same converted bytes.
// After useUnicodeFonts() they are printed in an embedded TrueType font with
// Helvetica's metrics, measured and split by character with that font's widths.
//
// The first error met (from libharu or from this layer) is kept; every later
// drawing operation does nothing and writeFile returns that error.
class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Page geometry, millimetres.
    double pageWidth() const { return pageWidth_; }
    double pageHeight() const { return pageHeight_; }
    double leftMargin() const { return leftMargin_; }
    double topMargin() const { return topMargin_; }
    double rightMargin() const { return rightMargin_; }
    // The page-break line: page height minus the bottom margin.
    double pageBreakTrigger() const { return pageHeight_ - bottomMargin_; }
    bool autoPageBreak() const { return autoPageBreak_; }
    void setMargins(double left, double top, double right);
    void setAutoPageBreak(bool on, double bottomMargin);

    void addPage();
    int pageCount() const { return pageCount_; }
    // Makes page `number` (1 to pageCount) current again, to draw on it once later pages
    // exist (a footer that counts them all); the position moves to its top-left margins.
    void goToPage(int number);

    // Current position. setY also moves x to the left margin; setX changes x only.
    double x() const { return x_; }
    double y() const { return y_; }
    void setX(double x) { x_ = x; }
    void setY(double y);
    void setXY(double x, double y);
    // Moves x to the left margin and y down by h.
    void newLine(double h);

    // Switches from the core Helvetica to Liberation Sans (Helvetica's metrics),
    // found through fontconfig and embedded, so that every character the font has
    // is printed; only characters it lacks become "?". Call before drawing text. On
    // an error (no such font) the core fonts stay and nothing else changes.
    std::optional<std::string> useUnicodeFonts();
    bool unicodeFonts() const { return unicode_; }

    // Helvetica (or its Unicode stand-in), regular or bold. Size in points.
    void setFont(FontStyle style, double sizePt);
    double fontSizePt() const { return fontSizePt_; }
    double fontSizeMm() const;
    bool fontBold() const { return bold_; }

    // Width of a UTF-8 text in the current font, millimetres.
    double stringWidth(std::string_view utf8) const;

    void setTextColor(int r, int g, int b);
    void setFillColor(int r, int g, int b);
    void setDrawColor(int r, int g, int b);
    void setLineWidth(double mm);

    // One line of text in a box of width w (0 = to the right margin) and height h,
    // with the 1 mm inner margin; `fill` paints the box in the fill colour first.
    void cell(double w, double h, std::string_view text, Border border = Border::None, Next next = Next::Right,
              Align align = Align::Left, bool fill = false);

    // The lines of splitLines(text, w), one per h (one empty line when there are
    // none), the border drawn around them as a whole. Leaves x at the left margin below.
    void multiCell(double w, double h, std::string_view text, Border border = Border::None, Align align = Align::Left,
                   bool fill = false);

    // The lines a multi-line cell of width w draws for text in the current font:
    // breaks at spaces, tabs and line feeds once a line would exceed w minus the two
    // inner margins; a word wider than that is broken between characters; carriage
    // returns are ignored and trailing line feeds dropped; "" gives no lines.
    // Returned as UTF-8 (characters the font lacks are already "?").
    std::vector<std::string> splitLines(std::string_view utf8, double w) const;
    std::size_t lineCount(std::string_view utf8, double w) const;

    // Shapes at page positions (mm), in the draw colour and line width, filled in the
    // fill colour; they neither move the position nor break the page.
    struct Point {
        double x = 0;
        double y = 0;
    };
    enum class Paint { Stroke, Fill, FillStroke };
    void line(Point from, Point to);
    // Closed through its first point; fewer than three points draw nothing.
    void polygon(const std::vector<Point>& points, Paint paint);
    void circle(Point centre, double radius, Paint paint);

    double lastCellHeight() const { return lastH_; }
    double cellMargin() const { return cellMargin_; }

    // Registers PNG bytes under a key, once per key; a second call with the same key
    // keeps the first image. Returns false (and keeps the error) for bytes that are
    // not a whole, undamaged PNG. An 8-bit grey or RGB PNG goes into the file with its
    // compressed rows as they are; other kinds are decoded and compressed again.
    bool registerPngImage(const std::string& key, const QByteArray& png);
    // Places a registered image with its top-left corner at (x, y); w or h of 0
    // follows from the aspect ratio. Neither moves the position nor breaks the page.
    void placeImage(const std::string& key, double x, double y, double w, double h);

    void setProducer(std::string_view text);
    void setTitle(std::string_view utf8);
    void setAuthor(std::string_view utf8);
    void setCreationDate(const QDateTime& when);

    // Uncompressed content streams let a test read the drawing operators.
    void setCompression(bool on);

    const std::optional<std::string>& error() const { return error_; }
    void fail(std::string message);

    // The whole document as PDF bytes, or the kept error.
    std::optional<std::string> toBytes(QByteArray& out);
    // Writes the document to a temporary file beside path and renames it over path
    // when complete, so that a failure leaves an earlier file as it was.
    std::optional<std::string> writeFile(const std::string& path);

    // libharu's error callback.
    void onLibError(unsigned long errorNo, unsigned long detailNo);

private:
    struct FontMetrics {
        _HPDF_Dict_Rec* font = nullptr;
        std::array<double, 256> widths{}; // glyph advance per byte, 1/1000 em
    };
    const FontMetrics& currentFont() const { return bold_ ? boldFont_ : regularFont_; }
    // The text as the current fonts print it: WinAnsi bytes for the core fonts, UTF-8
    // with "?" for what the font lacks for the Unicode fonts; and back to UTF-8.
    std::string encode(std::string_view utf8) const;
    std::string decode(std::string_view encoded) const;
    // Bytes of the character at i of an encoded text, and its advance in 1/1000 em.
    std::size_t unitLength(std::string_view encoded, std::size_t i) const;
    double unitWidth(std::string_view encoded, std::size_t i, std::size_t length) const;
    double encodedWidth(std::string_view encoded) const;
    // `sides` are drawn as lines, a frame as one rectangle.
    void cellEncoded(double w, double h, const std::string& text, Border sides, bool frame, Next next, Align align,
                     bool fill);
    std::vector<std::string> splitEncoded(std::string_view winAnsi, double w) const;
    void loadFont(FontMetrics& metrics, const char* name);
    _HPDF_Dict_Rec* loadTrueTypeFont(const std::string& path);
    void applyPageState();
    void useFill(const std::array<int, 3>& rgb);
    // Ends the path built with the painting operator; the fill colour is set before the path.
    void paintPath(Paint paint);
    void drawBorder(double x, double y, double w, double h, Border sides);
    // key: libharu's HPDF_InfoType.
    void setUnicodeInfo(int key, std::string_view utf8);
    // Registers libharu's UTF-8 encoder, once; false on an error.
    bool useUtfEncodings();
    double toPdfY(double yMm) const;
    bool ok() const { return !error_.has_value(); }

    _HPDF_Doc_Rec* doc_ = nullptr;
    _HPDF_Dict_Rec* page_ = nullptr;
    std::vector<_HPDF_Dict_Rec*> pages_;
    int pageCount_ = 0;

    double pageWidth_ = 0;
    double pageHeight_ = 0;
    double leftMargin_ = 10;
    double topMargin_ = 10;
    double rightMargin_ = 10;
    double bottomMargin_ = 20;
    bool autoPageBreak_ = true;
    double cellMargin_ = 1.0;
    double lineWidth_ = 0.2;

    double x_ = 0;
    double y_ = 0;
    double lastH_ = 0;

    FontMetrics regularFont_;
    FontMetrics boldFont_;
    bool unicode_ = false;
    bool utfEncodings_ = false;
    bool bold_ = false;
    double fontSizePt_ = 12;
    // What is set on the current page, so that unchanged state is not repeated.
    bool pageFontBold_ = false;
    double pageFontSize_ = 0;
    std::array<int, 3> pageFill_{-1, -1, -1};

    std::array<int, 3> textColor_{0, 0, 0};
    std::array<int, 3> fillColor_{0, 0, 0};
    std::array<int, 3> drawColor_{0, 0, 0};

    std::map<std::string, _HPDF_Dict_Rec*> images_;
    std::optional<std::string> error_;
};

} // namespace pdf
