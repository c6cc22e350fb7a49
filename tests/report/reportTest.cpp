/*
 * Writes whole PDF reports to temporary files and reads them back with poppler's command-line
 * tools, so that the checks rest on what a PDF reader sees and not on the writer's own state.
 * Texts and events go through renderSample, RenderPDF or writeReportPage to a path; pdfinfo,
 * pdffonts, pdfimages and pdftotext then give the metadata, fonts, images and page texts, and
 * wordsOf gives each word's box. Positions are in millimetres from the page's top left, with y
 * growing downwards. Tests that run the tools call REQUIRE_POPPLER first and are skipped without
 * them.
 */
#include "report/report.h"

#include "support/pdfTestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace {

using pdftest::findWord;
using pdftest::Word;

constexpr double kPos = 0.3; // mm: poppler's boxes against our geometry
// A value line is 1.2 times the 10 pt font size, turned from points into millimetres: 12 * 25.4 /
// 72 = 4.233 mm. A grid row is therefore 4 + 4.233 + 1 = 9.233 mm.
constexpr double kLine = 1.2 * 10 * 25.4 / 72;
constexpr double kGridRow = 4 + kLine + 1; // a grid row of one-line values, with its gap
// poppler's top of the first label: its 4 mm cell starts at y = 24 mm, the baseline lies
// 2 mm + 0.3 x 8 pt below that, and the font's ascent is 0.718 em for Helvetica,
// 0.905 em for Liberation Sans.
double firstLabelTop(bool unicode)
{
    // With Helvetica this gives 26 - 0.418 * 8 * 0.3528 = 24.82 mm, with Liberation Sans 24.29 mm.
    // The label's baseline is the same in both; only the ascent differs, and by ten times the 0.05
    // mm the tests allow.
    return 24 + 2 + (0.3 - (unicode ? 0.905 : 0.718)) * 8 * 25.4 / 72;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so a helper function
// would only leave itself and the test would run on. In SetUp a skip also keeps the test body from
// running.
#define REQUIRE_POPPLER()                                                                                              \
    if (!pdftest::haveTool("pdftotext") || !pdftest::haveTool("pdfinfo") || !pdftest::haveTool("pdffonts") ||          \
        !pdftest::haveTool("pdfimages"))                                                                               \
        GTEST_SKIP() << "poppler-utils are not installed";

// Gives the rest of the line after "field:" in pdfinfo's output, without the padding before the
// value. The field name goes into the pattern unescaped, so it must hold no regex metacharacters.
std::string infoField(const std::string& info, const std::string& field)
{
    std::smatch m;
    if (std::regex_search(info, m, std::regex(field + R"(:\s+([^\n]*))")))
        return m[1];
    // An absent field reads as empty, as does every field when the tool failed and the caller
    // passed "" for its output; a comparison with a real value then fails in the test.
    return {};
}

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
// missing word fails the test, but a default Word comes back and the test runs on, so position
// failures after a "missing word" message may only follow from it.
Word wordOrFail(const std::vector<Word>& words, const std::string& text, int page = 0)
{
    const auto w = findWord(words, text, page);
    EXPECT_TRUE(w.has_value()) << "missing word " << text;
    return w.value_or(Word{});
}

// The same page with Windows-1252 texts (core fonts) and with texts beyond it (the
// embedded font): the layout must not move.
class ReportTest : public testing::TestWithParam<bool> {
protected:
    // Renders and reads the report afresh for each test and each font variant. The tools must be
    // known to exist before wordsOf needs them. A failed ASSERT here keeps the test body from
    // running, so the tests can rely on words_ not being empty.
    void SetUp() override
    {
        REQUIRE_POPPLER();
        unicode_ = GetParam();
        path_ = pdftest::tempPath(unicode_ ? "unicode.pdf" : "report.pdf");
        const auto texts = unicode_ ? pdftest::unicodeSampleTexts() : pdftest::sampleTexts();
        ASSERT_EQ(pdftest::renderSample(path_, pdftest::testEvents(10), texts), std::nullopt);
        words_ = pdftest::wordsOf(path_);
        ASSERT_FALSE(words_.empty());
    }
    // Also tells the tests which fonts to expect and which ascent firstLabelTop must use.
    bool unicode_ = false;
    std::string path_;
    std::vector<Word> words_;
};

// The generator's text becomes the end of the test's name in place of an index, so a failure says
// which font variant broke. gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Fonts, ReportTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Unicode" : "WinAnsi"; });

TEST_P(ReportTest, OneA4PageWithItsFontsAndMetadata)
{
    const auto info = pdftest::runTool("pdfinfo '" + path_ + "'").value_or("");
    EXPECT_EQ(infoField(info, "Pages"), "1");
    // Searched for as a part because pdfinfo prints more after the numbers. A4 in points is 210 *
    // 72 / 25.4 = 595.28 by 297 * 72 / 25.4 = 841.89.
    EXPECT_NE(infoField(info, "Page size").find("595.28 x 841.89"), std::string::npos);
    EXPECT_EQ(infoField(info, "Producer"), "Tracelume");
    EXPECT_EQ(infoField(info, "Author"), "Tracelume");
    EXPECT_EQ(infoField(info, "Title"), "OTDR Test Report");
    EXPECT_FALSE(infoField(info, "CreationDate").empty());
    EXPECT_FALSE(infoField(info, "ModDate").empty());

    const auto fonts = pdftest::runTool("pdffonts '" + path_ + "'").value_or("");
    if (unicode_) {
        // Liberation Sans regular and bold, embedded as subsets, and nothing else.
        EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\n[A-Z]{6}\+LiberationSans\s+CID TrueType\s.*\syes\s)")))
            << fonts;
        // Six capitals and a plus sign before a font's name are the PDF standard's mark for an
        // embedded subset. The two searches show that both weights are there; the check for
        // "Helvetica" below shows that no text fell back to a core font.
        EXPECT_TRUE(
            std::regex_search(fonts, std::regex(R"(\n[A-Z]{6}\+LiberationSans-Bold\S*\s+CID TrueType\s.*\syes\s)")))
            << fonts;
        EXPECT_EQ(fonts.find("Helvetica"), std::string::npos) << fonts;
        EXPECT_LT(std::filesystem::file_size(path_), 600u * 1024);
        // Every field comes back exactly.
        for (const char* text : {"Łódź", "Kovář", "Ștefan", "Işık", "Карпенко", "Ελληνικά"})
            EXPECT_TRUE(findWord(words_, text).has_value()) << text;
    } else {
        EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\nHelvetica\s+Type 1\s+WinAnsi\s+no\s+no)")));
        EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\nHelvetica-Bold\s+Type 1\s+WinAnsi\s+no\s+no)")));
        // pdffonts answers yes or no for embedded, subset and Unicode map, so the word "yes" must
        // not occur anywhere in the list.
        EXPECT_EQ(fonts.find("yes"), std::string::npos) << "nothing embedded: " << fonts;
    }

    // 1536 x 384 pixels over 186 x 46.5 mm: 209.8 pixels per inch both ways.
    const auto images = pdftest::runTool("pdfimages -list '" + path_ + "'").value_or("");
    // The equal resolutions also show that the plot is not distorted: 1536 / 384 and 186 / 46.5
    // are both 4. pdfimages rounds the 209.8 to 210.
    EXPECT_TRUE(std::regex_search(images, std::regex(R"(\n\s+1\s+0\s+image\s+1536\s+384\s+rgb\s.*\s210\s+210\s)")))
        << images;
}

TEST_P(ReportTest, TitleIsCentredAndTheGridStartsAt24mm)
{
    const Word first = wordOrFail(words_, "OTDR");
    const Word last = wordOrFail(words_, "Report");
    // The middle between the first word's left edge and the last word's right edge is the title's
    // centre, whatever the font's widths are.
    EXPECT_NEAR((first.xMin + last.xMax) / 2, 210.0 / 2, kPos);

    // Four columns of 42 mm, 6 mm apart; the fibre type and the remarks in two.
    const Word project = wordOrFail(words_, "Project:");
    // Four columns and three gaps fill the usable width: 4 * 42 + 3 * 6 = 186 mm. A column thus
    // starts 48 mm after the one before, and its text 1 mm inside it: at 13, 61 and 109 mm for the
    // first three.
    const Word customer = wordOrFail(words_, "Customer:");
    const Word fiberNo = wordOrFail(words_, "No.:");
    const Word contact = wordOrFail(words_, "Contact");
    const Word remarks = wordOrFail(words_, "Remarks:");
    EXPECT_NEAR(project.xMin, 12 + 1, kPos);
    EXPECT_NEAR(customer.xMin, 12 + 48 + 1, kPos);
    EXPECT_NEAR(customer.yMin, project.yMin, 0.01);
    EXPECT_NEAR(fiberNo.yMin, project.yMin, 0.01);
    EXPECT_NEAR(contact.xMin, 12 + 48 + 1, kPos);
    EXPECT_NEAR(contact.yMin - project.yMin, kGridRow, 0.05);
    EXPECT_NEAR(remarks.xMin, 12 + 96 + 1, kPos);
    // Remarks stand in the third grid row, 2 * 9.233 = 18.47 mm below the first. The labels
    // compared share a font, so its ascent drops out of the difference.
    EXPECT_NEAR(remarks.yMin - project.yMin, 2 * kGridRow, 0.05);
    EXPECT_NEAR(project.yMin, firstLabelTop(unicode_), 0.05);
}

// Five columns and four gaps fill the width here: 5 * 32.4 + 4 * 6 = 186 mm. The link's title
// therefore starts at 12 + 2 * 38.4 + 1 = 89.8 mm, beside the parameters' title and not below it.
TEST_P(ReportTest, SectionsFollowEachOtherAtTheirHeights)
{
    const Word curve = wordOrFail(words_, "Curve");
    const Word events = wordOrFail(words_, "Event");
    const Word parameter = wordOrFail(words_, "Parameter");
    // "Fiber" alone does not tell the section title from other uses of the word, so the one on the
    // same line as "Parameter" is taken.
    const auto titleFiber = std::find_if(words_.begin(), words_.end(), [&parameter](const Word& w) {
        return w.text == "Fiber" && std::abs(w.yMin - parameter.yMin) < 0.01;
    });
    // Has to stop the test here, since the next line would otherwise dereference the end iterator.
    ASSERT_NE(titleFiber, words_.end()) << "\"Fiber Link\" beside \"Parameter\"";
    const Word fiber = *titleFiber;
    const Word signature = wordOrFail(words_, "Signature:");
    for (const Word& w : {curve, events, parameter})
        EXPECT_NEAR(w.xMin, 13, kPos) << w.text;
    // The parameters and the link side by side: two and three columns of 32.4 mm.
    EXPECT_NEAR(fiber.xMin, 12 + 2 * (32.4 + 6) + 1, kPos);
    // The tops are relative to the "Curve Trace" title, so the grid's height above does not
    // matter. The event title comes after its 6 mm title, the 46.5 mm plot and two gaps of 2 mm,
    // at 56.5 mm. The parameters come after another 6 mm title, the 7 mm header, ten rows of 5 mm
    // and 2 mm, at 121.5 mm.
    const double curveTop = 0;
    const double eventTop = curveTop + 6 + 46.5 + 2 + 2;
    const double parameterTop = eventTop + 6 + 7 + 10 * 5 + 2;
    EXPECT_NEAR(events.yMin - curve.yMin, eventTop - curveTop, 0.05);
    EXPECT_NEAR(parameter.yMin - curve.yMin, parameterTop - curveTop, 0.05);
    // The signature block under the link's boxes, its line above the page-break line.
    EXPECT_GT(signature.yMin, parameter.yMax + 2 * kGridRow + 2);
    EXPECT_LT(signature.yMin + 10, 285);
}

TEST_P(ReportTest, EventTableColumnsScaleToTheUsableWidth)
{
    // The nominal column widths add up to 181 mm and are stretched by the same factor to 186 mm.
    // The position column, for example, ends at 12 + 97 * 186 / 181 = 111.68 mm, and its numbers 1
    // mm before that.
    const double s = 186.0 / 181.0;
    const double pt = 25.4 / 72;
    const Word header = wordOrFail(words_, "Type");
    const Word position = wordOrFail(words_, "Position");
    // Row texts: "No." centred, the type's words left with the code small beside them,
    // the numbers right-aligned with 1 mm margins.
    const Word no1 = wordOrFail(words_, "1");
    const Word type1 = wordOrFail(words_, "Non-reflective");
    const Word code1 = wordOrFail(words_, "0F9999LS");
    const Word pos1 = wordOrFail(words_, "1234.50");
    const Word ins1 = wordOrFail(words_, "0.05");
    const Word ref1 = wordOrFail(words_, "-46.25");
    const Word pos2 = wordOrFail(words_, "2469.00");
    EXPECT_NEAR((no1.xMin + no1.xMax) / 2, 12 + 12 * s / 2, kPos);
    EXPECT_NEAR(type1.xMin, 12 + 12 * s + 1, kPos);
    EXPECT_NEAR(code1.xMin, type1.xMax + 2, kPos);
    EXPECT_LT(code1.xMax, 12 + (12 + 57) * s - 1);
    // Compares the heights of the two word boxes, which grow with the font size, so the font's
    // name or exact size need not be known.
    EXPECT_LT(code1.yMax - code1.yMin, 0.8 * (type1.yMax - type1.yMin)) << "the code is printed smaller";
    EXPECT_NEAR(pos1.xMax, 12 + (12 + 57 + 28) * s - 1, kPos);
    EXPECT_NEAR(ins1.xMax, 12 + (12 + 57 + 28 + 42) * s - 1, kPos);
    EXPECT_NEAR(ref1.xMax, 198 - 1, kPos);
    EXPECT_NEAR((header.xMin + header.xMax) / 2, 12 + (12 + 57 / 2.0) * s, kPos);
    EXPECT_NEAR(pos2.yMin - pos1.yMin, 5, 0.02);
    // Header baseline (7 mm cell, bold 11 pt) to first row baseline (5 mm cell, 10 pt);
    // both fonts share Helvetica's ascent of 0.718 em here.
    const double headerBase = position.yMin + 0.718 * 11 * pt;
    const double rowBase = pos1.yMin + 0.718 * 10 * pt;
    // A baseline lies half the cell height plus 0.3 em below the cell's top: 3.5 + 1.16 mm in the
    // header and 7 + 2.5 + 1.06 mm in the first row, 5.89 mm apart. A different ascent hardly
    // matters, because it counts only over the 1 pt between the sizes: 0.905 em instead of 0.718
    // em shifts the result by 0.07 mm.
    EXPECT_NEAR(rowBase - headerBase, (7 + 2.5 + 0.3 * 10 * pt) - (3.5 + 0.3 * 11 * pt), 0.3);
}

// The text of each page, as pdftotext reads it.
std::vector<std::string> pageTexts(const std::string& path)
{
    const auto info = pdftest::runTool("pdfinfo '" + path + "'").value_or("");
    // Without a readable page count this is 0 and the list stays empty. Callers then fail on its
    // size, or through the exception that at(0) throws.
    const int pages = std::atoi(infoField(info, "Pages").c_str());
    std::vector<std::string> texts;
    // pdftotext counts pages from 1, while the list counts from 0. The -layout option keeps the
    // cells of a table row on one line, which the tests' row patterns need. A page that cannot be
    // read adds an empty text, so the later pages keep their index.
    for (int p = 1; p <= pages; ++p)
        texts.push_back(pdftest::runTool("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) +
                                         " '" + path + "' -")
                            .value_or(""));
    return texts;
}

// A plain search, so titles and cells with "*", "+", "[" or "." need no escaping as they would in
// a regex.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// No section is split across pages; a long event list continues under its header.
TEST(Report, SectionsStayWholeAndTheEventListContinuesUnderItsHeader)
{
    REQUIRE_POPPLER();
    // The cases with 24 and 26 events stand on either side of the step from one page to two; 25 is
    // not pinned down. A change of any section's height can move that step.
    const struct {
        int events;
        std::vector<std::vector<const char*>> pages; // the section titles each page shows
    } cases[] = {
        {10, {{"Curve Trace", "Event List", "Parameter", "Fiber Link", "Signature:"}}},
        {15, {{"Curve Trace", "Event List", "Parameter", "Fiber Link", "Signature:"}}},
        {24, {{"Curve Trace", "Event List", "Parameter", "Fiber Link", "Signature:"}}},
        // The last rows carry the sections that follow onto the next page.
        {26, {{"Curve Trace", "Event List"}, {"Position [m]", "Parameter", "Fiber Link", "Signature:"}}},
        {40, {{"Curve Trace", "Event List"}, {"Position [m]", "Parameter", "Fiber Link", "Signature:"}}},
    };
    const char* sections[] = {"Curve Trace", "Event List", "Parameter", "Fiber Link"};
    for (const auto& c : cases) {
        const std::string path = pdftest::tempPath("events" + std::to_string(c.events) + ".pdf");
        ASSERT_EQ(pdftest::renderSample(path, pdftest::testEvents(c.events)), std::nullopt);
        const auto texts = pageTexts(path);
        // Stops the test on a wrong page count, because the loop below uses the index of texts for
        // c.pages as well.
        ASSERT_EQ(texts.size(), c.pages.size()) << c.events << " events";
        for (std::size_t p = 0; p < texts.size(); ++p) {
            for (const char* title : c.pages[p])
                EXPECT_TRUE(has(texts[p], title)) << c.events << " events, page " << p + 1 << ": " << title;
            // A section's boxes are on the page of its title.
            EXPECT_EQ(has(texts[p], "Fiber Link"), has(texts[p], "Link Length:") && has(texts[p], "Loss:"))
                << c.events << " events, page " << p + 1;
            // Both sides are booleans, so this fails either way round: for a title without its
            // boxes and for boxes without their title.
            EXPECT_EQ(has(texts[p], "Parameter"), has(texts[p], "Laser Wavelength:") && has(texts[p], "Scan Range:"))
                << c.events << " events, page " << p + 1;
            // A page that continues the table holds rows of it, never the sections alone.
            if (p > 0) {
                // One numbered row with its type in words is enough. The column header alone would
                // not do, since it could stand above an empty table.
                EXPECT_TRUE(std::regex_search(texts[p], std::regex(R"(\n\s*\d+\s+Non-reflective)")))
                    << c.events << " events, page " << p + 1 << "\n"
                    << texts[p];
            }
        }
        // Counts the pages that show a title. A continued event list repeats its column header but
        // not the title "Event List", so that title too must appear on one page only.
        for (const char* title : sections) {
            int seen = 0;
            for (const auto& text : texts)
                seen += has(text, title) ? 1 : 0;
            EXPECT_EQ(seen, 1) << c.events << " events: " << title;
        }
    }
}

TEST(Report, FortyEventsContinueOnASecondPage)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("long.pdf");
    ASSERT_EQ(pdftest::renderSample(path, pdftest::testEvents(40)), std::nullopt);
    const auto info = pdftest::runTool("pdfinfo '" + path + "'").value_or("");
    EXPECT_EQ(infoField(info, "Pages"), "2");
    const auto words = pdftest::wordsOf(path);
    const auto header2 = findWord(words, "Position", 2);
    ASSERT_TRUE(header2.has_value()) << "the header row starts the second page";
    // The header cell starts at 24 mm, below the title line. Its baseline is at 24 + 3.5 + 1.16 =
    // 28.66 mm and the ascent of bold 11 pt text is 2.79 mm, which puts the word's top at 25.88
    // mm.
    EXPECT_NEAR(header2->yMin, 24 + 2, 1) << "under the repeated title line";
    const auto last = findWord(words, "49380.00", 2); // event 40
    ASSERT_TRUE(last.has_value());
    EXPECT_GT(last->yMin, header2->yMin);
    EXPECT_TRUE(findWord(words, "Parameter", 2).has_value());
    EXPECT_TRUE(findWord(words, "Loss:", 2).has_value());
    // Every row of the first page ends above the page-break line; only the footer is below.
    for (const auto& w : words) {
        // Only words that start below 286 mm count as the footer. One that starts between 285 and
        // 286 mm is still checked, so a table row that slips just past the line fails instead of
        // passing as footer text.
        if (w.page != 1 || w.yMin > 286)
            continue;
        EXPECT_LT(w.yMax, 285) << w.text;
    }
}

// A value the trace does not hold is an empty cell, not "0.00" or "nan".
TEST(Report, NoValueIsAnEmptyCell)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("novalue.pdf");
    // The first row has a real position of 0, which must print as "0.00", but no reflectance. The
    // second has no position, given as NaN, and a reflectance that rounds to -40.57.
    std::vector<report::EventRow> events = {
        {1, "0F9999LS", 0, 0.1, std::nullopt},
        {2, "0A9999LS", std::nan(""), 0.2, -40.574},
    };
    ASSERT_EQ(pdftest::renderSample(path, events), std::nullopt);
    const std::string text = pageTexts(path).at(0);
    EXPECT_FALSE(has(text, "nan")) << text;
    EXPECT_TRUE(has(text, "-40.57")) << text;
    std::smatch row;
    ASSERT_TRUE(std::regex_search(text, row, std::regex(R"(\n\s*1\s+Non-reflective\s+0F9999LS([^\n]*))"))) << text;
    // With the layout's runs of spaces reduced to one, the text after the code must be the
    // position and the loss and nothing more, which shows that the reflectance cell is empty.
    EXPECT_EQ(std::regex_replace(std::string(row[1]), std::regex(R"(\s+)"), " "), " 0.00 0.10") << row[1];
}

// A reflectance stored above 0 dB prints as stored with "*", and a footnote says why;
// a table without one has no footnote.
TEST(Report, ImplausibleReflectanceIsMarkedWithAFootnote)
{
    REQUIRE_POPPLER();
    const struct {
        bool implausible;
        const char* cell;
    } cases[] = {{true, "+40.00 *"}, {false, "40.00"}};
    for (const auto& c : cases) {
        const std::string path = pdftest::tempPath(c.implausible ? "implausible.pdf" : "plausible.pdf");
        // Both cases store the same 40.0 dB; the flag alone decides on the plus sign, the star and
        // the footnote. The table does not judge the value by itself.
        report::EventRow row{2, "1f9999LS", 10191.96, 0, 40.0};
        row.ReflectImplausible = c.implausible;
        ASSERT_EQ(pdftest::renderSample(path, {{1, "0F9999LS", 0, 0, -45.2}, row}), std::nullopt);
        const std::string text = pageTexts(path).at(0);
        EXPECT_TRUE(has(text, c.cell)) << text;
        // Needed besides the check above, because "40.00" is also found inside "+40.00 *" and
        // would not show a mark that should be absent.
        EXPECT_EQ(has(text, "+40.00"), c.implausible) << text;
        EXPECT_EQ(has(text, "* Stored above 0 dB, which no reflection can be: not plausible"), c.implausible) << text;
    }
}

TEST(Report, LossShowsTheTotalLossText)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("loss.pdf");
    report::ReportTexts texts;
    texts.totalLoss = "3.03 dB";
    ASSERT_EQ(report::RenderPDF(path, texts, QImage(), {}, QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC)),
              std::nullopt);
    const auto words = pdftest::wordsOf(path);
    const Word label = wordOrFail(words, "Loss:");
    // The text splits into two words at its space, so only the number is looked up, without "dB".
    const Word value = wordOrFail(words, "3.03");
    EXPECT_GT(value.yMin, label.yMin) << "the value sits in the box under its label";
    EXPECT_NEAR(value.xMin, label.xMin, 3);
}

TEST(Report, EmptyTextsStillGiveEveryBoxAndUnit)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("empty.pdf");
    ASSERT_EQ(
        report::RenderPDF(path, report::ReportTexts{}, QImage(), {}, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)),
        std::nullopt);
    const auto text = pdftest::runTool("pdftotext -layout '" + path + "' -").value_or("");
    for (const char* expected : {"Project:", "Remarks:", "No.", "Reflectance [dB]", "Laser Wavelength:", "nm",
                                 "Link Length:", "Loss:", "0001-01-01", "00:00"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The loss box once said "not implemented"; without a total loss it is empty.
    EXPECT_EQ(text.find("not implemented"), std::string::npos);
    // The unit is looked for as a whole word, since a search in the page text would also find the
    // "m" in "nm" and in the labels.
    const auto words = pdftest::wordsOf(path);
    // Without a length the link's box is empty, not a unit alone.
    EXPECT_TRUE(std::none_of(words.begin(), words.end(), [](const Word& w) { return w.text == "m"; }));
    const Word project = wordOrFail(words, "Project:");
    EXPECT_NEAR(project.yMin, firstLabelTop(false), 0.05);
    // Without an image the "Event List" header follows "Curve Trace" directly.
    EXPECT_NEAR(wordOrFail(words, "Event").yMin - wordOrFail(words, "Curve").yMin, 6 + 2, 0.05);
    const auto images = pdftest::runTool("pdfimages -list '" + path + "'").value_or("");
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images; // the list's header only
}

TEST(Report, NonAsciiTextsPrintThroughWinAnsi)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("umlauts.pdf");
    // "€", "ü" and "ß" have codes in Windows-1252 and print as themselves, while "中" has none. The
    // event's type is no known code, so it has no word of its own and the stored text must show
    // instead.
    ASSERT_EQ(pdftest::renderSample(path, {{1, "Spleiß", 1.5, 0.1, -40}}, "Prüfbericht 25 € 中"), std::nullopt);
    const auto words = pdftest::wordsOf(path);
    EXPECT_TRUE(findWord(words, "Prüfbericht").has_value());
    EXPECT_TRUE(findWord(words, "€").has_value());
    EXPECT_TRUE(findWord(words, "?").has_value()) << "a character WinAnsi lacks prints as ?";
    EXPECT_TRUE(findWord(words, "Spleiß").has_value());
    EXPECT_TRUE(findWord(words, "Müller").has_value());
    const auto info = pdftest::runTool("pdfinfo '" + path + "'").value_or("");
    EXPECT_EQ(infoField(info, "Title"), "Prüfbericht 25 € 中") << "metadata keeps every character";
}

TEST(Report, UnwritableTargetReturnsTheErrorAndWritesNothing)
{
    const std::string path = "/nonexistent-tracelume-dir/report.pdf";
    const auto error = pdftest::renderSample(path, {});
    // Must stop the test on success, because the next line reads the error's text. That text has
    // to name the path, so that the user can tell which file failed.
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(path), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Report, SecondReportReplacesTheFirst)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("twice.pdf");
    ASSERT_EQ(pdftest::renderSample(path, pdftest::testEvents(40)), std::nullopt);
    // The second report is shorter than the first, one page after two, so anything left over from
    // the first file would show in the page count or the title.
    ASSERT_EQ(pdftest::renderSample(path, pdftest::testEvents(1), "Second"), std::nullopt);
    const auto info = pdftest::runTool("pdfinfo '" + path + "'").value_or("");
    EXPECT_EQ(infoField(info, "Title"), "Second");
    EXPECT_EQ(infoField(info, "Pages"), "1");
}

// A report of `events` rows with the footer's texts, written through writeReportPage.
std::optional<std::string> renderFramed(const std::string& path, int events, report::ReportTexts texts,
                                        const std::string& instrument = "EXFO FTB-7400 SN 734, module FTB-7200D")
{
    // The values are matched to the members by position, so they must follow the order in which
    // ReportPage declares them. The empty braces leave three members at their empty values, and
    // those after them keep their defaults.
    report::ReportPage page{texts,
                            report::encodeForPage(pdftest::testPlot()),
                            pdftest::testEvents(events),
                            QDateTime(QDate(2023, 11, 14), QTime(22, 13), Qt::UTC),
                            report::PageFooter{"cable7-f17.sor", instrument, "J. Novak"},
                            {},
                            {},
                            {}};
    return report::writeReportPage(path, page);
}

TEST(Report, ALongInstrumentGivesWayToTheOperatorAndThePageNumber)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("long-instrument.pdf");
    std::string instrument = "VanGuard Data OTDR Emulator SN 20140931, module SingleMode Emulator Module";
    // Doubled so that it cannot fit between the file name and the operator. The footer must
    // shorten this part with an ellipsis and still print the operator and page number in full.
    instrument += instrument;
    ASSERT_EQ(renderFramed(path, 1, pdftest::sampleTexts(), instrument), std::nullopt);
    // The dot in the pattern does not match a line feed, so all the footer's parts must stand on
    // one line in this order.
    const std::string text = pageTexts(path).at(0);
    EXPECT_TRUE(
        std::regex_search(text, std::regex("cable7-f17\\.sor .*Instrument: VanGuard Data OTDR Emulator .*\u2026 "
                                           ".*Operator: J\\. Novak +Page 1 of 1\n")))
        << text;
}

TEST(Report, EveryPageHasItsFooterAndAContinuedPageRepeatsTheTitle)
{
    REQUIRE_POPPLER();
    // One event gives a single page and forty give two, which covers "Page 1 of 1" as well as a
    // total that is only known once the table has been laid out.
    for (const int events : {1, 40}) {
        SCOPED_TRACE(events);
        const std::string path = pdftest::tempPath("framed.pdf");
        ASSERT_EQ(renderFramed(path, events, pdftest::sampleTexts()), std::nullopt);
        const auto texts = pageTexts(path);
        ASSERT_EQ(texts.size(), events == 1 ? 1u : 2u);
        const auto words = pdftest::wordsOf(path);
        for (std::size_t p = 0; p < texts.size(); ++p) {
            const std::string number = "Page " + std::to_string(p + 1) + " of " + std::to_string(texts.size());
            EXPECT_TRUE(std::regex_search(texts[p], std::regex("cable7-f17\\.sor .*Instrument: EXFO FTB-7400 SN 734, "
                                                               "module FTB-7200D .*Operator: J\\. Novak +" +
                                                               number + "\n")))
                << texts[p];
            const int page = static_cast<int>(p) + 1;
            // The footer lies between the page-break line and the paper's edge, from margin
            // to margin; nothing else does.
            double left = 210;
            // The two limits start at the opposite edges of the paper, so the first footer word
            // replaces both. If a page has no footer words they stay at 210 and 0, and the checks
            // below fail.
            double right = 0;
            for (const Word& w : words) {
                if (w.page != page || w.yMin < 285)
                    continue;
                EXPECT_LT(w.yMax, 297 - 5) << w.text;
                left = std::min(left, w.xMin);
                right = std::max(right, w.xMax);
            }
            EXPECT_NEAR(left, 13, kPos);
            EXPECT_NEAR(right, 198 - 1, kPos);
            const Word title = wordOrFail(words, "OTDR", page);
            // The title's place is compared with that on the first page, not with a number. The
            // font is the same, so 0.01 mm is enough tolerance.
            EXPECT_NEAR(title.yMin, wordOrFail(words, "OTDR", 1).yMin, 0.01);
        }
    }
}

TEST(Report, TypesInWordsUnitsAndTheLinksFigures)
{
    REQUIRE_POPPLER();
    const std::string path = pdftest::tempPath("words.pdf");
    report::ReportTexts texts = pdftest::sampleTexts();
    texts.totalLoss = "2.43 dB";
    texts.orl = "32.10 dB";
    // One row for each kind of word in the type column. The code "?X" has no word and prints
    // alone; in the last row the final true marks a ghost, which takes the place of the
    // "Reflective" its code would give.
    const std::vector<report::EventRow> events = {
        {1, "1F9999LS", 0, 0.31, -48.2},
        {2, "0F99992P", 1200, 0.12, std::nullopt},
        {3, "0A9999LS", 2400, -0.08, std::nullopt},
        {4, "2F9999LS", 3100, 0.5, -20.1},
        {5, "1E9999LS", 4821.5, 0, -14.2},
        {6, "?X", 4900, 0, std::nullopt},
        {7, "1F9999LS", 5000, 0.01, -50.3, false, true}, // a ghost
    };
    // The attenuation comes from the measured numbers, whatever the length's text says:
    // a length typed in the form with a thousands separator once emptied the box.
    texts.fiberLength = "4,821.5";
    // The last three values are the fit, which is absent, the link's loss in dB and its length in
    // metres. Being numbers, they do not depend on how the form's texts are written.
    report::ReportPage page{texts,        report::encodeForPage(pdftest::testPlot()),
                            events,       QDateTime(QDate(2023, 11, 14), QTime(22, 13), Qt::UTC),
                            {},           {},
                            {},           {},
                            std::nullopt, 2.43,
                            4821.5};
    ASSERT_EQ(report::writeReportPage(path, page), std::nullopt);
    const std::string text = pageTexts(path).at(0);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\s4,821\.5 m\s)"))) << text;
    for (const char* row :
         {R"(\n\s*1\s+Reflective\s+1F9999LS\s)", R"(\n\s*2\s+Non-reflective\s+0F99992P\s)",
          R"(\n\s*3\s+Gainer\s+0A9999LS\s)", R"(\n\s*4\s+Reflective \(saturated\)\s+2F9999LS\s)",
          R"(\n\s*5\s+End of fibre\s+1E9999LS\s)", R"(\n\s*6\s+\?X\s)", R"(\n\s*7\s+ghost\s+1F9999LS\s)"})
        EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << "\n" << text;
    const auto words = pdftest::wordsOf(path);
    // Each value in the box under its label.
    const auto valueUnder = [&words](const std::string& label, const std::string& value) {
        // The value must start below the bottom of its label and at the same left edge within 1
        // mm, so an equal number elsewhere on the page does not pass as this box's value.
        const Word l = wordOrFail(words, label);
        const Word v = wordOrFail(words, value);
        EXPECT_GT(v.yMin, l.yMax) << label;
        EXPECT_NEAR(v.xMin, l.xMin, 1) << label;
    };
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\s100 ns\s)"))) << text;
    valueUnder("ORL:", "32.10");
    // No fit given: the link's 2.43 dB over 4.8215 km.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Fibre attenuation:)"))) << text;
    // 2.43 dB / 4.8215 km = 0.50399, printed with three decimals.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\s0\.504 dB/km\s)"))) << text;
}

} // namespace

TEST(Report, LongTitlesStayOnThePage)
{
    REQUIRE_POPPLER();
    // The first length is already too long for the line. The second shows that cutting also copes
    // with a title far longer than a page could hold.
    for (const std::size_t length : {300u, 40000u}) {
        SCOPED_TRACE(length);
        std::string title;
        // Whole words of 11 characters are added until the length is reached, so the titles are
        // slightly longer than asked: 308 and 40,007 characters.
        while (title.size() < length)
            title += "Acceptance ";
        const std::string path = pdftest::tempPath("long-title.pdf");
        ASSERT_EQ(pdftest::renderSample(path, pdftest::testEvents(2), title), std::nullopt);
        int titleWords = 0;
        for (const auto& w : pdftest::wordsOf(path)) {
            // The first label begins at 24.82 mm and ends below 25 mm, so the limit lets the
            // title's words through and keeps the grid's out.
            if (w.page != 1 || w.yMax > 25) // the title line, above the first box
                continue;
            ++titleWords;
            // The margins are at 12 and 198 mm; 0.1 mm is left for rounding in the word boxes.
            EXPECT_GE(w.xMin, 11.9) << w.text;
            EXPECT_LE(w.xMax, 210 - 11.9) << w.text;
        }
        // Guards against a title cut down to almost nothing, which would pass the margin checks.
        EXPECT_GT(titleWords, 3);
        const auto text = pdftest::runTool("pdftotext -l 1 '" + path + "' -").value_or("");
        EXPECT_NE(text.find("\u2026"), std::string::npos) << text.substr(0, 200);
    }
}

namespace {

std::string writeImage(const std::string& name, int width, int height, const char* format)
{
    const std::string path = pdftest::tempPath(name);
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is saved. The file type comes
    // from the format argument and not from the name's ending.
    image.fill(QColor(20, 80, 160));
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
}

} // namespace

// The page a customer gets: the company beside the title, its logo once among the
// images, fifteen events with the end and what follows it, a verdict with more failures
// than it names, and the signature block, on one page with room left for the link map.
TEST(Report, ACustomersPageOnOnePage)
{
    REQUIRE_POPPLER();
    const report::LogoResult logo = report::loadLogo(writeImage("logo.jpg", 300, 100, "JPEG"));
    ASSERT_EQ(logo.error, std::nullopt);
    // Event n is expected at n * 1234.5 m with a loss of 0.05 * n dB and a reflectance of -45.25 -
    // n dB. Row 13 below therefore reads 16048.50, 0.65 and -58.25.
    std::vector<report::EventRow> events = pdftest::testEvents(15);
    // Index 11 is event 12. The three rows after it, 13 to 15, are then placed behind the end.
    events[11].Type = "1E9999LS"; // the end, its loss the fall into the noise
    events[11].InsLossdB = 22.82;
    for (std::size_t i = 12; i < events.size(); ++i)
        events[i].Place = report::RowPlace::AfterEnd;
    std::vector<std::string> failures;
    for (int i = 1; i <= 12; ++i)
        failures.push_back("splice loss at " + std::to_string(i) + ",234 m 0.40 dB > 0.30 dB");
    // The rows behind the end get a result too. They must still print none: their patterns below
    // allow nothing between the reflectance and the end of the line, while row 12 shows "fail".
    for (auto& e : events)
        e.Result = report::EventResult{false, true, false};
    report::ReportPage page{pdftest::sampleTexts(),
                            report::encodeForPage(pdftest::testPlot()),
                            events,
                            QDateTime(QDate(2023, 11, 14), QTime(22, 13), Qt::UTC),
                            {},
                            {},
                            {},
                            {},
                            report::PageVerdict{false, "FAIL: ...", "ISO/IEC 11801-1", failures},
                            2.43,
                            4821.5,
                            {"Glasfaser Nord GmbH", "Hafenstraße 7, 24103 Kiel", logo.logo},
                            QDate(2026, 1, 5)};
    const std::string path = pdftest::tempPath("customer.pdf");
    ASSERT_EQ(report::writeReportPage(path, page), std::nullopt);
    const auto texts = pageTexts(path);
    ASSERT_EQ(texts.size(), 1u);
    const std::string& text = texts[0];
    for (const char* expected : {"Glasfaser Nord GmbH", "Hafenstraße 7, 24103 Kiel", "Signature:", "Date of report:",
                                 "2026-01-05", "Cable ID:", "Reflectance [dB]", "Pulse width:"})
        EXPECT_TRUE(has(text, expected)) << expected << "\n" << text;
    EXPECT_FALSE(has(text, "Reflection loss"));
    EXPECT_FALSE(has(text, "\u2026")) << "the verdict is not cut";
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(and \d+ more: see the table)"))) << text;
    // The end's row prints no loss; the rows after it are typed by their place and unjudged.
    EXPECT_TRUE(
        std::regex_search(text, std::regex(R"(\n\s*12\s+End of fibre\s+1E9999LS\s+14814\.00\s+-57\.25\s+fail\s*\n)")))
        << text;
    // The end's stored loss must appear nowhere on the page, neither in its row nor in another
    // section.
    EXPECT_FALSE(has(text, "22.82"));
    for (const char* row : {R"(\n\s*13\s+after the end\s+0F9999LS\s+16048\.50\s+0\.65\s+-58\.25\s*\n)",
                            R"(\n\s*15\s+after the end\s+1F9999LS\s+18517\.50\s+0\.75\s+-60\.25\s*\n)"})
        EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << "\n" << text;
    // The plot and the logo.
    const auto images = pdftest::runTool("pdfimages -list '" + path + "'").value_or("");
    EXPECT_TRUE(std::regex_search(images, std::regex(R"(\n\s+1\s+\d+\s+image\s+300\s+100\s+rgb\s)"))) << images;
    // Two header lines of the list and one line for each of the two images. A logo stored twice or
    // with a separate mask would add a line.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 4) << images;
    // The logo left of the title, which stays centred on the page.
    const auto words = pdftest::wordsOf(path);
    EXPECT_NEAR((wordOrFail(words, "OTDR").xMin + wordOrFail(words, "Report").xMax) / 2, 105, kPos);
    // Below the signature's line there is room for the link map's strip.
    const Word date = wordOrFail(words, "2026-01-05");
    // The date stands in the signature block, the last thing on this page. The 2 mm gap and the
    // strip's height must fit between it and the page-break line at 285 mm.
    EXPECT_LT(date.yMax + 2 + report::kLinkMapHeight, 285) << date.yMax;
}

TEST(Report, ALogoIsAPngOrJpegOfBoundedSize)
{
    const std::string tooLarge = pdftest::tempPath("huge.png");
    {
        std::FILE* f = std::fopen(tooLarge.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Seeking to the limit and writing one byte makes a file one byte larger than allowed,
        // without writing the 10 MB before it. The file is closed at the end of the block, so its
        // full size is on disk before loadLogo looks at it.
        std::fseek(f, report::kLogoMaxBytes, SEEK_SET);
        std::fputc(0, f);
        std::fclose(f);
    }
    const std::string text = pdftest::tempPath("logo.txt");
    {
        std::FILE* f = std::fopen(text.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not an image\n", f);
        std::fclose(f);
    }
    // The side limit of 4096 is tested at its edge: 4096 pixels are accepted and 4097 refused. The
    // bitmap is a valid image of another kind, so it is refused for its format and not because it
    // cannot be read.
    const struct {
        std::string path;
        const char* error; // a part of it; nullptr: read
    } cases[] = {
        {writeImage("small.png", 64, 32, "PNG"), nullptr},
        {writeImage("wide.png", report::kLogoMaxSide, 8, "PNG"), nullptr},
        {writeImage("wider.png", report::kLogoMaxSide + 1, 8, "PNG"), "4097 x 8 pixels, more than 4096 a side"},
        {writeImage("bitmap.bmp", 16, 16, "BMP"), "not a PNG or JPEG image"},
        {text, "not a PNG or JPEG image"},
        {tooLarge, "larger than 10 MB"},
        {pdftest::tempPath("missing.png"), "no such file"},
    };
    for (const auto& c : cases) {
        const report::LogoResult logo = report::loadLogo(c.path);
        if (c.error == nullptr) {
            EXPECT_EQ(logo.error, std::nullopt) << c.path;
            EXPECT_FALSE(logo.logo.png.isEmpty()) << c.path;
            // An accepted logo has no error, so the checks below, which read the error's text,
            // must not be reached.
            continue;
        }
        ASSERT_TRUE(logo.error.has_value()) << c.path;
        EXPECT_TRUE(has(*logo.error, c.error)) << *logo.error;
        // The message begins with the path as it was given, so it can be shown to the user without
        // more context.
        EXPECT_TRUE(logo.error->starts_with(c.path)) << *logo.error;
    }
}
