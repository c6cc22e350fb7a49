/*
 * Checks the PDF writer through what callers can observe: the lines a text is split into, the
 * drawing position, the operators and metadata in the finished bytes, and the files on disk. Most
 * tests start from the same page and font, draw something, and then read the position or search
 * the output as text. Errors are kept in the document, so several tests make one fail and check
 * that later calls and the target file are not affected. The image tests extract the picture again
 * with an outside tool and compare it pixel by pixel.
 */
#include "pdf/document.h"

#include "png/pngEncoder.h"
#include "support/pdfTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

namespace {

constexpr double kTolerance = 1e-6;

// Leaves the position at the top left margin, (12, 12), and sets 11 pt, which the widths and
// positions expected below rely on. Tests that need another size set it afterwards.
void setUpPage(pdf::Document& doc)
{
    doc.setMargins(12, 12, 12);
    doc.setAutoPageBreak(true, 12);
    doc.addPage();
    doc.setFont(pdf::FontStyle::Regular, 11);
}

struct SplitCase {
    const char* name;
    std::string text;
    double width; // mm
    std::vector<std::string> lines;
};

// Has no state of its own and exists to carry the SplitCase parameter.
class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

// Helvetica 11 pt: "a" is 556/1000 em, a space 278/1000 em; a 30 mm box leaves 28 mm,
// which holds twelve "a" (25.89 mm) but not thirteen (28.05 mm).
TEST_P(SplitLinesTest, SplitsLikeTheMultiLineCell)
{
    pdf::Document doc;
    setUpPage(doc);
    // Both calls get the same text and width, so the count used for planning a layout cannot drift
    // from the lines really printed.
    EXPECT_EQ(doc.splitLines(GetParam().text, GetParam().width), GetParam().lines);
    EXPECT_EQ(doc.lineCount(GetParam().text, GetParam().width), GetParam().lines.size());
}

// For the wrap at a space, "aaaa aaaa" is 18.34 mm wide, and a third word would make it 28.05 mm,
// just over the 28 mm available. The space at the break is dropped. A box of 2.5 mm leaves 0.5 mm,
// less than one "a" of 2.16 mm, yet each line must still take one character or the splitting would
// not end. The names become test names, so they hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    testing::Values(SplitCase{"Empty", "", 30, {}}, SplitCase{"OnlyLineFeeds", "\n\n", 30, {}},
                    SplitCase{"OneLine", "aaaa", 30, {"aaaa"}},
                    SplitCase{"InnerLineFeedsKeepEmptyLine", "aa\n\nbb", 30, {"aa", "", "bb"}},
                    SplitCase{"TrailingLineFeedsDropped", "aa\n\n\n", 30, {"aa"}},
                    SplitCase{"CarriageReturnsIgnored", "aa\r\nbb\r", 30, {"aa", "bb"}},
                    SplitCase{"WrapsAtLastSpace", "aaaa aaaa aaaa aaaa", 30, {"aaaa aaaa", "aaaa aaaa"}},
                    SplitCase{"WrapsAtTab", "aaaaaaaa\taaaaaaaa", 30, {"aaaaaaaa", "aaaaaaaa"}},
                    SplitCase{"LongWordBrokenBetweenCharacters",
                              std::string(30, 'a'),
                              30,
                              {std::string(12, 'a'), std::string(12, 'a'), std::string(6, 'a')}},
                    // Widths come from the converted text: two UTF-8 bytes per "ä" must not count twice.
                    SplitCase{"MeasuresConvertedText", "äääääääääääää", 30, {"ääääääääääää", "ä"}},
                    SplitCase{"BoxNarrowerThanOneCharacter", "ab", 2.5, {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentCell, MovesThePositionByLineMode)
{
    pdf::Document doc;
    setUpPage(doc);
    doc.setXY(20, 30);
    // By default the position moves to the right edge of the cell, 20 + 40 = 60, and stays on the
    // same line.
    doc.cell(40, 5, "x");
    EXPECT_NEAR(doc.x(), 60, kTolerance);
    EXPECT_NEAR(doc.y(), 30, kTolerance);
    // A width of 0 reaches to the right margin. NextLine returns to the left margin and goes down
    // by the height, 30 + 6 = 36.
    doc.cell(0, 6, "to the margin", pdf::Border::None, pdf::Next::NextLine);
    EXPECT_NEAR(doc.x(), 12, kTolerance);
    EXPECT_NEAR(doc.y(), 36, kTolerance);
    EXPECT_NEAR(doc.lastCellHeight(), 6, kTolerance);
    doc.setX(50);
    // Below goes down by the height, 36 + 4 = 40, and returns to the x where the cell began.
    doc.cell(10, 4, "", pdf::Border::None, pdf::Next::Below);
    EXPECT_NEAR(doc.x(), 50, kTolerance);
    EXPECT_NEAR(doc.y(), 40, kTolerance);
}

// The sides a border asks for, as drawing operators: a frame is one rectangle, any
// other sides are lines; a multi-line cell gives every line its left and right sides,
// the first line its top and the last its bottom.
TEST(DocumentCell, BordersDrawTheSidesAskedFor)
{
    const std::string threeLines = "aaaa aaaa aaaa aaaa aaaa aaaa"; // two words a line at 30 mm
    // A framed cell of three lines needs two sides for each line plus one top and one bottom, 3 *
    // 2 + 2 = 8 lines, and no rectangle. With one line that line is both first and last, so it
    // gets all four.
    const struct {
        const char* name;
        std::function<void(pdf::Document&)> draw;
        std::size_t rectangles;
        std::size_t lines;
    } cases[] = {
        {"framed cell", [](pdf::Document& d) { d.cell(30, 5, "x", pdf::Border::All); }, 1, 0},
        {"top only", [](pdf::Document& d) { d.cell(30, 5, "x", pdf::Border::Top); }, 0, 1},
        {"left and right", [](pdf::Document& d) { d.cell(30, 5, "x", pdf::Border::Left | pdf::Border::Right); }, 0, 2},
        {"no border", [](pdf::Document& d) { d.cell(30, 5, "x"); }, 0, 0},
        {"framed three lines", [&](pdf::Document& d) { d.multiCell(30, 5, threeLines, pdf::Border::All); }, 0,
         3 * 2 + 2},
        {"framed one line", [](pdf::Document& d) { d.multiCell(30, 5, "aaaa", pdf::Border::All); }, 0, 4},
        {"bottom of three lines", [&](pdf::Document& d) { d.multiCell(30, 5, threeLines, pdf::Border::Bottom); }, 0, 1},
    };
    // Operators are counted together with the space before them and the line feed after them, so
    // that letters inside other words do not match.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        // Compression would hide the page's operators, and the search below reads them as plain
        // text.
        doc.setCompression(false);
        setUpPage(doc);
        c.draw(doc);
        QByteArray bytes;
        ASSERT_EQ(doc.toBytes(bytes), std::nullopt) << c.name;
        const std::string pdf = bytes.toStdString();
        EXPECT_EQ(count(pdf, " re\n"), c.rectangles) << c.name;
        EXPECT_EQ(count(pdf, " l\n"), c.lines) << c.name;
    }
}

// Shapes as drawing operators: a line is stroked, a polygon closed and painted as asked,
// a circle four curves; a polygon of two points draws nothing.
TEST(DocumentShapes, DrawTheOperatorsAskedFor)
{
    using P = pdf::Document::Point;
    using Paint = pdf::Document::Paint;
    // The first point of a polygon is a move and "h" draws the closing side, so n points give n -
    // 1 line operators: 2 for the triangle and 3 for the square. Where a closed shape is expected,
    // the "h" is part of the searched text.
    const struct {
        const char* name;
        std::function<void(pdf::Document&)> draw;
        std::size_t lines;
        std::size_t curves;
        const char* paint; // the painting operator expected; nullptr: none
    } cases[] = {
        {"line",
         [](pdf::Document& d) {
             d.line({20, 30}, {40, 30});
         },
         1, 0, "\nS\n"},
        {"filled triangle",
         [](pdf::Document& d) {
             d.polygon({P{20, 30}, P{24, 30}, P{22, 27}}, Paint::Fill);
         },
         2, 0, "h\nf\n"},
        {"outlined square",
         [](pdf::Document& d) {
             d.polygon({P{20, 30}, P{24, 30}, P{24, 34}, P{20, 34}}, Paint::Stroke);
         },
         3, 0, "h\nS\n"},
        {"painted circle",
         [](pdf::Document& d) {
             d.circle({30, 30}, 2, Paint::FillStroke);
         },
         0, 4, "\nB\n"},
        {"two points",
         [](pdf::Document& d) {
             d.polygon({P{20, 30}, P{24, 30}}, Paint::Fill);
         },
         0, 0, nullptr},
    };
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        doc.setCompression(false);
        // Each case gets its own document, so operators from one shape cannot add to the counts of
        // the next.
        setUpPage(doc);
        c.draw(doc);
        QByteArray bytes;
        ASSERT_EQ(doc.toBytes(bytes), std::nullopt) << c.name;
        const std::string pdf = bytes.toStdString();
        EXPECT_EQ(count(pdf, " l\n"), c.lines) << c.name;
        EXPECT_EQ(count(pdf, " c\n"), c.curves) << c.name;
        // With no paint expected, not even a move may be written, which shows that no path was
        // begun.
        if (c.paint != nullptr)
            EXPECT_NE(pdf.find(c.paint), std::string::npos) << c.name;
        else
            EXPECT_EQ(count(pdf, " m\n"), 0U) << c.name;
    }
}

TEST(DocumentCell, BreaksThePageBeforeCrossingTheBreakLineAndKeepsX)
{
    pdf::Document doc;
    setUpPage(doc);
    EXPECT_NEAR(doc.pageBreakTrigger(), 297 - 12, 0.01);
    doc.setXY(40, 279); // 279 + 6 = 285 touches the line: still fits
    doc.cell(10, 6, "fits");
    EXPECT_EQ(doc.pageCount(), 1);
    // 280 + 6 = 286 passes the line at 285, so the cell moves to a new page. It keeps its x of 40,
    // which gives 50 after the cell, and y starts again at the top margin.
    doc.setXY(40, 280);
    doc.cell(10, 6, "moves");
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_NEAR(doc.x(), 50, kTolerance);
    EXPECT_NEAR(doc.y(), 12, kTolerance);
}

TEST(DocumentText, WidthsUseTheCoreFontMetrics)
{
    pdf::Document doc;
    setUpPage(doc);
    // Widths are in thousandths of the font size in points and are converted to millimetres with
    // 25.4 / 72. Four characters of 556 at 10 pt are 22.24 pt, about 7.85 mm.
    doc.setFont(pdf::FontStyle::Regular, 10);
    // Helvetica: "a" 556, "ä" 556, "€" 556 per 1000 em; a missing character prints "?" (556).
    EXPECT_NEAR(doc.stringWidth("aä€中"), 4 * 556 * 10 / 1000.0 * 25.4 / 72, kTolerance);
    doc.setFont(pdf::FontStyle::Bold, 10);
    EXPECT_NEAR(doc.stringWidth("W"), 944 * 10 / 1000.0 * 25.4 / 72, kTolerance);
}

TEST(DocumentText, UnicodeFontsPrintWhatTheFontHasAtItsWidths)
{
    pdf::Document doc;
    setUpPage(doc);
    // The Unicode fonts may be missing on the machine, and the reason is then shown with the
    // skipped test.
    if (const auto error = doc.useUnicodeFonts())
        GTEST_SKIP() << *error;
    doc.setFont(pdf::FontStyle::Regular, 10);
    // Liberation Sans has Helvetica's widths ("a", "€" 556; bold "W" 944, which comes out
    // of its 2048 units per em as 943) and Cyrillic; no CJK, and no font prints a
    // control character.
    EXPECT_EQ(doc.splitLines("aЖ€中\x01", 0), std::vector<std::string>{"aЖ€??"});
    EXPECT_NEAR(doc.stringWidth("a€"), 2 * 556 * 10 / 1000.0 * 25.4 / 72, kTolerance);
    // No exact width is expected here. A positive one shows that the letter has a glyph to
    // measure.
    EXPECT_GT(doc.stringWidth("Ж"), 0);
    doc.setFont(pdf::FontStyle::Bold, 10);
    EXPECT_NEAR(doc.stringWidth("W"), 943 * 10 / 1000.0 * 25.4 / 72, kTolerance);
}

TEST(DocumentErrors, KeepsTheFirstErrorAndWritesNothing)
{
    pdf::Document doc;
    setUpPage(doc);
    // The first failure is a picture that is not a PNG. The call returns false and the document
    // keeps the reason.
    EXPECT_FALSE(doc.registerPngImage("curve", QByteArray("not a png image")));
    ASSERT_TRUE(doc.error().has_value());
    // Copied before the next calls, so that a changed message could be noticed.
    const std::string first = *doc.error();
    doc.placeImage("missing", 0, 0, 10, 0); // would be a second error
    // Without the error, NextLine would have moved y from 12 to 17.
    doc.cell(10, 5, "ignored", pdf::Border::None, pdf::Next::NextLine);
    EXPECT_EQ(*doc.error(), first);
    EXPECT_NEAR(doc.y(), 12, kTolerance) << "drawing after an error does nothing";

    const std::string path = pdftest::tempPath("failed.pdf");
    // writeFile returns the stored error instead of trying to write, so no file appears.
    EXPECT_EQ(doc.writeFile(path), first);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DocumentWrite, FailedWriteKeepsTheEarlierFile)
{
    const std::string path = pdftest::tempPath("report.pdf");
    {
        pdf::Document doc;
        setUpPage(doc);
        doc.cell(0, 10, "first report", pdf::Border::None, pdf::Next::NextLine);
        ASSERT_EQ(doc.writeFile(path), std::nullopt);
    }
    // The size of the good report stands for its contents: the broken document must not have
    // touched it.
    const auto before = std::filesystem::file_size(path);
    pdf::Document broken;
    setUpPage(broken);
    // Puts the document into the error state directly, with no need to provoke a real fault.
    broken.fail("PDF writer: simulated failure");
    EXPECT_EQ(broken.writeFile(path), "PDF writer: simulated failure");
    EXPECT_EQ(std::filesystem::file_size(path), before);
    // The folder must hold the report and nothing else, which works as long as no other file is
    // put beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left beside the report";
}

TEST(DocumentWrite, UncreatableTargetReturnsTheReason)
{
    // A plain file used as a parent folder makes the path impossible to create even for root, whom
    // permissions would not stop. The second path fails because its folder is missing.
    const std::string blocker = pdftest::tempPath("plain-file");
    std::ofstream(blocker) << "x";
    for (const std::string& path : {blocker + "/report.pdf", std::string("/nonexistent-tracelume-dir/report.pdf")}) {
        pdf::Document doc;
        setUpPage(doc);
        const auto error = doc.writeFile(path);
        ASSERT_TRUE(error.has_value()) << path;
        EXPECT_NE(error->find("cannot create " + path + ": "), std::string::npos) << *error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(DocumentMetadata, ProducerPlainTitleAndAuthorUtf16)
{
    pdf::Document doc;
    setUpPage(doc);
    // The title mixes ASCII, a Latin-1 letter and the euro sign, which is 20AC in UTF-16. The
    // author is plain ASCII and is still written as UTF-16, two bytes for each letter after the
    // FEFF mark.
    doc.setTitle("Prüf€");
    doc.setAuthor("Tracelume");
    QByteArray bytes;
    ASSERT_EQ(doc.toBytes(bytes), std::nullopt);
    const std::string pdfText = bytes.toStdString();
    EXPECT_NE(pdfText.find("/Producer (Tracelume)"), std::string::npos);
    // UTF-16BE with byte-order mark: P r ü f €
    EXPECT_NE(pdfText.find("/Title <FEFF0050007200FC006620AC>"), std::string::npos);
    EXPECT_NE(pdfText.find("/Author <FEFF00540072006100630065006C0075006D0065>"), std::string::npos);
}

TEST(DocumentMetadata, TextsOutsideTheBasicPlaneOrMalformedBecomeReplacementCharacters)
{
    // The metadata and the Unicode fonts need the same encoder, so the result has to be the same
    // whether or not the fonts registered it first.
    for (const bool unicodeFirst : {false, true}) {
        SCOPED_TRACE(unicodeFirst ? "Unicode fonts first" : "core fonts");
        pdf::Document doc;
        setUpPage(doc);
        if (unicodeFirst)
            doc.useUnicodeFonts(); // registers the same UTF-8 encoder the metadata needs
        // The length of 10 is given because the text holds a NUL: 1 byte for "A", 4 for the emoji,
        // 2 for "Ж", then the stray byte, the NUL and "z". The emoji, the stray byte and the NUL
        // each become one FFFD, and the letters after them must survive.
        doc.setTitle(std::string("A\xF0\x9F\x98\x80\xD0\x96\xFF\0z", 10));
        doc.setAuthor("Ж");
        QByteArray bytes;
        ASSERT_EQ(doc.toBytes(bytes), std::nullopt);
        const std::string pdfText = bytes.toStdString();
        // A, U+1F600, Ж, a stray byte, NUL, z
        EXPECT_NE(pdfText.find("/Title <FEFF0041FFFD0416FFFDFFFD007A>"), std::string::npos);
        EXPECT_NE(pdfText.find("/Author <FEFF0416>"), std::string::npos);
    }
}

} // namespace

namespace {

// Uses Qt's own PNG writer, which can store grey, alpha and palette images, so the reader also
// meets files that png::encodePng did not make.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small picture with every kind of row: flat, gradients, a diagonal.
QImage testPicture()
{
    // The width of 97 is not a multiple of four, so QImage pads each row of an 8-bit version. Code
    // that took the padding for pixels would shift the picture.
    QImage image(97, 41, QImage::Format_RGB32);
    // The colour parts stay within a byte: x * 2 reaches 192, y * 6 reaches 240, and 255 - x goes
    // down to 159. The flat rows win over the diagonal, which therefore starts at row 5.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           y < 5    ? qRgb(255, 255, 255)
                           : x == y ? qRgb(241, 90, 96)
                                    : qRgb(x * 2, y * 6, 255 - x));
    return image;
}

} // namespace

TEST(DocumentImages, PixelsComeOutOfThePdfAsTheyWentIn)
{
    if (!pdftest::haveTool("pdfimages"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const QImage picture = testPicture();
    // RGB and grey rows can be taken over as they are, while alpha and palette images have to be
    // unpacked and written anew. The palette case expects the reduced picture, because the
    // conversion to 256 colours already changes pixels before the PDF is involved.
    const struct {
        const char* name;
        QByteArray png;
        QImage expected;
        bool copied; // the PNG's compressed rows go into the file as they are
    } cases[] = {
        {"RGB, as the plot is encoded", png::encodePng(picture), picture, true},
        {"grey", pngOf(picture.convertToFormat(QImage::Format_Grayscale8)),
         picture.convertToFormat(QImage::Format_Grayscale8), true},
        {"with an alpha channel", pngOf(picture.convertToFormat(QImage::Format_ARGB32)), picture, false},
        {"with a palette", pngOf(picture.convertToFormat(QImage::Format_Indexed8)),
         picture.convertToFormat(QImage::Format_Indexed8), false},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        setUpPage(doc);
        ASSERT_TRUE(doc.registerPngImage("picture", c.png)) << c.name;
        doc.placeImage("picture", 20, 20, 100, 0);
        const std::string path = pdftest::tempPath("image.pdf");
        ASSERT_EQ(doc.writeFile(path), std::nullopt) << c.name;

        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The predictor entry tells a PDF reader that the rows still carry PNG filters, so its
        // presence shows that the compressed rows were copied.
        EXPECT_EQ(file.readAll().contains("/Predictor 15"), c.copied) << c.name;
        const std::string prefix = pdftest::tempPath("extracted");
        // pdfimages numbers its output from 000, so the first picture is the prefix followed by
        // "-000.png". The quotes keep paths with spaces in one piece.
        ASSERT_TRUE(pdftest::runTool("pdfimages -png '" + path + "' '" + prefix + "'").has_value());
        const QImage extracted(QString::fromStdString(prefix + "-000.png"));
        // The sizes must match before the loop below may read the same coordinates from both
        // pictures.
        ASSERT_EQ(extracted.size(), c.expected.size()) << c.name;
        // Both sides are brought to one pixel format, so grey and palette pictures are compared by
        // colour and not by how they are stored.
        const QImage want = c.expected.convertToFormat(QImage::Format_RGB32);
        const QImage got = extracted.convertToFormat(QImage::Format_RGB32);
        // Counting gives one message per picture instead of one for each wrong pixel.
        int different = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                different += want.pixel(x, y) != got.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(different, 0) << c.name;
    }
}

TEST(DocumentImages, ADamagedPngIsRefusedNotCopied)
{
    QByteArray png = png::encodePng(testPicture());
    // Finds the chunk's type. Its data begins four bytes later, so the byte changed below, at
    // offset 10, is the seventh of the compressed data. The XOR with 0x55 changes it whatever its
    // value was.
    const auto idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    png[idat + 10] = static_cast<char>(png[idat + 10] ^ 0x55); // the chunk's checksum no longer matches
    pdf::Document doc;
    setUpPage(doc);
    // RGB rows would normally be copied without being unpacked, so the damage has to be noticed
    // when the picture is registered.
    EXPECT_FALSE(doc.registerPngImage("picture", png));
    EXPECT_TRUE(doc.error().has_value());
}
