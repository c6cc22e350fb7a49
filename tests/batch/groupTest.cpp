// One fibre measured at several wavelengths: which traces go together, their page
// with a loss column per wavelength and the bends marked, and the batch that
// reports each fibre once.
#include "batch/batch.h"
#include "batch/groupPage.h"
#include "batch/reportPage.h"
#include "profile/macrobend.h"
#include "support/fiberTrace.h"
#include "support/pdfTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives an empty folder that belongs to this process. A second call with the same name clears it
// again, so each test uses names of its own.
fs::path scratch(const std::string& name)
{
    fs::path dir = fs::temp_directory_path() / ("tracelume-groups-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The fibre's splice loses 0.10 dB at both wavelengths; the bend at 3,000 m loses
// 0.20 dB at 1310 nm and 1.10 dB at 1550 nm.
sortest::FiberAtWavelength fiber(const std::string& id, std::uint16_t nm)
{
    sortest::FiberAtWavelength f;
    f.fiberId = id;
    f.wavelength = nm;
    // Any wavelength other than 1310 takes the second figure, here and for the bend. In the test
    // with seven wavelengths, 1270 and 1625 nm therefore behave as 1550 nm does.
    f.attenuation = nm == 1310 ? 0.33 : 0.19;
    f.events = {{1500, 0.10}, {3000, nm == 1310 ? 0.20 : 1.10}};
    return f;
}

std::string write(const fs::path& dir, const std::string& name, const sortest::FiberAtWavelength& f)
{
    const fs::path file = dir / name;
    // The stream is a temporary that closes with this statement, so the trace can be read as soon
    // as the path is returned.
    std::ofstream(file, std::ios::binary) << sortest::fiberTrace(f);
    return file.string();
}

// The layout option keeps a table row on one line of text, which the row expressions below depend
// on. If the tool fails the text is empty, so a search for expected words fails with it.
std::string pdfText(const std::string& path)
{
    return pdftest::runTool("pdftotext -layout '" + path + "' -").value_or("");
}

// Finds lines, not occurrences: a text that stands twice on one line counts once. The match is
// literal and minds upper and lower case. Lines come back in the order of the text, so the first
// entry is the topmost.
std::vector<std::string> linesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// The page's event list: what follows its title (the link map above it has a legend).
std::string eventList(const std::string& text)
{
    const auto at = text.find("Event List");
    // Without the title the result is empty, and the tests that expect one row in it fail instead
    // of finding a match elsewhere on the page.
    return at == std::string::npos ? std::string() : text.substr(at);
}

int pageCount(const std::string& pdf)
{
    const std::string info = pdftest::runTool("pdfinfo '" + pdf + "'").value_or("");
    const auto at = info.find("Pages:");
    // Skips the six characters of "Pages:"; atoi then passes over the blanks and stops at the end
    // of the number. A document that pdfinfo cannot read counts as 0 pages.
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

} // namespace

TEST(Groups, OneFibresWavelengthsGoTogetherAndNothingElse)
{
    // Only the fibre and the wavelength vary; the cable and both ends stay the same, so they never
    // explain why two traces are kept apart. The result is optional to let it stand beside the
    // empty entry of an unreadable trace.
    const auto at = [](std::string fiberId, int nm) {
        profile::TraceFacts f;
        f.fiber = {"CBL-1", std::move(fiberId), "A", "B"};
        f.wavelength = nm;
        return std::optional(f);
    };
    // Both ids are empty here. Two such traces stay apart even at different wavelengths, since
    // nothing shows that they are of one fibre.
    auto noIds = at("", 1550);
    noIds->fiber.cableId.clear();
    const struct {
        const char* name;
        std::vector<std::optional<profile::TraceFacts>> facts;
        // Each group lists indexes into the facts, and groups are ordered by their first member.
        // In the case with repeats, trace 2 joins trace 0 and trace 4 joins trace 1, but trace 3
        // repeats the 1310 nm already held by the first group and so opens a third.
        std::vector<std::vector<std::size_t>> groups;
    } cases[] = {
        {"two wavelengths", {at("F1", 1310), at("F1", 1550)}, {{0, 1}}},
        {"one wavelength twice", {at("F1", 1550), at("F1", 1550)}, {{0}, {1}}},
        {"no ids",
         {[&] {
              auto f = noIds;
              f->wavelength = 1310;
              return f;
          }(),
          noIds},
         {{0}, {1}}},
        {"other fibres between, a repeat starts anew",
         {at("F1", 1310), at("F2", 1310), at("F1", 1550), at("F1", 1310), at("F2", 1550)},
         {{0, 2}, {1, 4}, {3}}},
        {"unreadable alone", {std::nullopt, at("F1", 1310), at("F1", 1550)}, {{0}, {1, 2}}},
        {"a page's worth of wavelengths, then another",
         {at("F1", 1270), at("F1", 1290), at("F1", 1310), at("F1", 1330), at("F1", 1350), at("F1", 1370),
          at("F1", 1390), at("F1", 1410)},
         {{0, 1, 2, 3, 4, 5}, {6, 7}}},
    };
    // In the last case eight different wavelengths of one fibre are cut into groups of 6 and 2, in
    // the order given.
    for (const auto& c : cases)
        EXPECT_EQ(batch::fiberGroups(c.facts), c.groups) << c.name;
}

TEST(Groups, PageHasALossColumnPerWavelengthAndMarksTheBendOnly)
{
    if (!pdftest::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const fs::path dir = scratch("page");
    // Given as the instrument lists them: the longer wavelength first.
    std::vector<sor::OtdrRawData> records;
    for (const std::uint16_t nm : {1550, 1310}) {
        const std::string path = write(dir, "F01-" + std::to_string(nm) + ".sor", fiber("F01", nm));
        sor::SorResult r = sor::ReadSorFile(path);
        ASSERT_FALSE(r.error) << *r.error;
        records.push_back(std::move(r.record));
    }
    const form::FormTexts texts = batch::textsForTrace(records.front(), {}, text::Encoding::Automatic);
    // The page is built from pointers into the vector, so they are taken only after the last
    // record is in; a later push_back could move the records.
    const batch::PageResult built =
        batch::groupPage({&records[0], &records[1]}, texts, std::nullopt, text::Encoding::Automatic);
    ASSERT_TRUE(built.page) << built.error.value_or("");
    const std::string pdf = (dir / "F01.pdf").string();
    ASSERT_FALSE(report::writeReportPage(pdf, *built.page));
    const std::string text = pdfText(pdf);

    // Every column headed: the losses and the reflectances each under their title, a
    // column per wavelength, the shorter first whatever the order given.
    const auto over = linesWith(text, "Loss [dB]");
    ASSERT_EQ(over.size(), 1u) << text;
    EXPECT_TRUE(std::regex_search(over[0], std::regex(R"(Loss \[dB\]\s+Reflectance \[dB\])"))) << over[0];
    // The search minds the capital letter, so the "bend" in the event row and the "macrobend" in
    // the note are not counted.
    EXPECT_EQ(linesWith(text, "Bend").size(), 1u) << text;
    // Four headings on one line: the two wavelengths for the losses, then the same two for the
    // reflectances.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\s+1310 nm\s+1550 nm\s+1310 nm\s+1550 nm\s*\n)"))) << text;
    // The launch is row 1, at position 0.00, with a loss of 0.00 and a reflectance of -45.00 at
    // each wavelength.
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\n\s*1\s+Reflective\s+\S+\s+0\.00\s+0\.00\s+0\.00\s+-45\.00\s+-45\.00\s*\n)")))
        << text;
    // Rows numbered 1.. in the order of position, a reflectance per wavelength.
    const auto splice = linesWith(text, "1500.");
    ASSERT_EQ(splice.size(), 1u) << text;
    // Nothing may follow the two losses, so the row has neither a reflectance nor a bend mark.
    EXPECT_TRUE(
        std::regex_search(splice[0], std::regex(R"(^\s*2\s+Non-reflective\s+\S+\s+1500\.\d\d\s+0\.10\s+0\.10\s*$)")))
        << splice[0];
    // Only the event list is searched, and the leading blank keeps "macrobend" from matching.
    const auto bend = linesWith(eventList(text), " bend");
    ASSERT_EQ(bend.size(), 1u) << text;
    EXPECT_TRUE(std::regex_search(bend[0], std::regex(R"(^\s*3\s+.*3000\.00\s+0\.20\s+1\.10\s+bend)"))) << bend[0];
    // The bend loses 1.10 - 0.20 = 0.90 dB more at 1550 nm, which is over the 0.50 dB named in the
    // note. The splice differs by 0.00 dB and stays unmarked.
    EXPECT_EQ(linesWith(text, "macrobend: loss at 1550 nm exceeds 1310 nm by \u2265 0.50 dB").size(), 1u) << text;
    // The link at each wavelength; the header's texts are the first trace's.
    EXPECT_EQ(linesWith(text, "Loss 1310 nm:").size(), 1u) << text;
    EXPECT_EQ(linesWith(text, "Loss 1550 nm:").size(), 1u) << text;
    EXPECT_EQ(linesWith(text, "1310 / 1550 nm").size(), 1u) << text;
    // The 1550 nm trace was given first, so the footer names it, although its columns stand
    // second.
    EXPECT_EQ(built.page->footer.fileName, "F01-1550.sor");
}

// The link map of a fibre at two wavelengths: each event once, with its worst loss and
// its worst result across the wavelengths, the bend drawn as one.
TEST(Groups, TheLinkMapShowsEachEventsWorstResult)
{
    const fs::path dir = scratch("map");
    std::vector<sor::OtdrRawData> records;
    for (const std::uint16_t nm : {1550, 1310}) {
        sor::SorResult r = sor::ReadSorFile(write(dir, "F01-" + std::to_string(nm) + ".sor", fiber("F01", nm)));
        ASSERT_FALSE(r.error) << *r.error;
        records.push_back(std::move(r.record));
    }
    const form::FormTexts texts = batch::textsForTrace(records.front(), {}, text::Encoding::Automatic);
    batch::PageResult built =
        batch::groupPage({&records[0], &records[1]}, texts, std::nullopt, text::Encoding::Automatic);
    ASSERT_TRUE(built.page && built.page->linkMap) << built.error.value_or("");
    // A new page carries a map without verdicts; judging it later fills them in.
    EXPECT_FALSE(built.page->linkMap->judged);

    profile::Profile acme;
    acme.name = "ACME";
    acme.maxSpliceLoss = 0.3; // the bend's 1.10 dB at 1550 nm fails, its 0.20 dB at 1310 nm passes
    // With this off, a bend does not fail merely for being one, so the failure expected below has
    // to come from the splice loss limit.
    acme.macrobendFails = false;
    std::vector<profile::TraceFacts> facts;
    for (const auto& r : records)
        facts.push_back(profile::traceFacts(r));
    // The facts are listed in the same order as the records given to the page, 1550 nm first, and
    // the pointers are taken once the vector is full.
    const std::vector<const profile::TraceFacts*> judged = {&facts[0], &facts[1]};
    std::vector<std::vector<profile::Bend>> bends;
    // An entry without a value becomes an empty list, which keeps one list for each entry that
    // findBends returns.
    for (const auto& b : profile::findBends(judged, acme.macrobendThreshold))
        bends.push_back(b.value_or(std::vector<profile::Bend>{}));
    // Changes the page in place: the map examined below is the one built above, now with its
    // verdicts.
    batch::judgeGroupPage(*built.page, judged, acme, bends);

    const report::LinkMap& map = *built.page->linkMap;
    EXPECT_TRUE(map.judged);
    // The trace's two events, with the launch before them and the fibre's end after them.
    ASSERT_EQ(map.events.size(), 4U);
    const struct {
        report::LinkIcon icon;
        // Against the limit of 0.3 dB the splice passes with 0.10 and the bend fails with 1.10.
        // The launch and the end are not judged at all.
        report::LinkVerdict verdict;
        // The larger loss across the wavelengths: for the bend, 1.10 dB of 0.20 and 1.10. The end
        // has no loss to show, so its text is empty.
        const char* loss;
    } expected[] = {
        {report::LinkIcon::Connector, report::LinkVerdict::NotJudged, "0.00 dB"}, // the launch
        {report::LinkIcon::Splice, report::LinkVerdict::Pass, "0.10 dB"},
        {report::LinkIcon::Bend, report::LinkVerdict::Fail, "1.10 dB"},
        {report::LinkIcon::End, report::LinkVerdict::NotJudged, ""},
    };
    for (std::size_t i = 0; i < map.events.size(); ++i) {
        EXPECT_EQ(map.events[i].icon, expected[i].icon) << i;
        EXPECT_EQ(map.events[i].verdict, expected[i].verdict) << i;
        EXPECT_EQ(map.events[i].lossText, expected[i].loss) << i;
    }
}

// Six wavelengths fit a page: every loss column's header whole, every wavelength in the
// legend. A seventh is refused, saying why, rather than squeezed.
TEST(Groups, APageHoldsSixWavelengthsWholeAndRefusesMore)
{
    if (!pdftest::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const fs::path dir = scratch("six");
    std::vector<sor::OtdrRawData> records;
    // The first six make the page that fits. 1270 nm comes last so that it is the one left over
    // for the refusal.
    for (const std::uint16_t nm : {1310, 1383, 1490, 1550, 1625, 1650, 1270}) {
        const std::string path = write(dir, "F01-" + std::to_string(nm) + ".sor", fiber("F01", nm));
        sor::SorResult r = sor::ReadSorFile(path);
        ASSERT_FALSE(r.error) << *r.error;
        records.push_back(std::move(r.record));
    }
    std::vector<const sor::OtdrRawData*> six;
    // The count comes from the library's own limit, while the headings checked below are the six
    // wavelengths by name, so a changed limit shows up here.
    for (std::size_t i = 0; i < batch::kMostWavelengthsOnPage; ++i)
        six.push_back(&records[i]);
    const form::FormTexts texts = batch::textsForTrace(records.front(), {}, text::Encoding::Automatic);
    const batch::PageResult built = batch::groupPage(six, texts, std::nullopt, text::Encoding::Automatic);
    ASSERT_TRUE(built.page) << built.error.value_or("");
    const std::string pdf = (dir / "F01.pdf").string();
    ASSERT_FALSE(report::writeReportPage(pdf, *built.page));
    const std::string text = pdfText(pdf);
    // The headers on two lines, none cut: "Loss [dB]" and "Reflectance [dB]" each over a
    // column per wavelength.
    const auto over = linesWith(text, "Loss [dB]");
    ASSERT_EQ(over.size(), 1u) << text;
    EXPECT_TRUE(std::regex_search(over[0], std::regex(R"(Loss \[dB\]\s+Reflectance \[dB\])"))) << over[0];
    // Matched twice in a row on a single line, once for the losses and once for the reflectances,
    // which proves that no heading is cut or wrapped.
    const std::string all = R"(1310 nm\s+1383 nm\s+1490 nm\s+1550 nm\s+1625 nm\s+1650 nm)";
    // The link's own line for 1383 nm contains this text too, so more than one hit is allowed; the
    // column headings have to be the first.
    const auto under = linesWith(text, "1383 nm");
    ASSERT_GE(under.size(), 1u) << text;
    EXPECT_TRUE(std::regex_search(under[0], std::regex(all + R"(\s+)" + all))) << under[0];
    for (const int nm : {1310, 1383, 1490, 1550, 1625, 1650})
        EXPECT_EQ(linesWith(text, "Loss " + std::to_string(nm) + " nm:").size(), 1u) << nm << text;

    // Adds the 1270 nm trace as the seventh.
    six.push_back(&records.back());
    const batch::PageResult seven = batch::groupPage(six, texts, std::nullopt, text::Encoding::Automatic);
    // A refusal leaves the page empty and puts the reason in the error. It names the first trace
    // given, not the one with the shortest wavelength, and counts the other six.
    EXPECT_FALSE(seven.page);
    EXPECT_EQ(seven.error.value_or(""), "F01-1310.sor and 6 other traces: a page shows at most 6 wavelengths of one "
                                        "fibre; report the others on pages of their own");
}

TEST(Groups, BatchReportsEachFibreOnceWithAllItsWavelengths)
{
    if (!pdftest::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const fs::path in = scratch("cable");
    // Each fibre's two traces are written next to each other, so outcomes 0 and 1 belong to F01
    // and outcomes 2 and 3 to F02.
    std::vector<std::string> files;
    for (const char* id : {"F01", "F02"})
        for (const std::uint16_t nm : {1310, 1550})
            files.push_back(write(in, std::string(id) + "-" + std::to_string(nm) + ".sor", fiber(id, nm)));
    batch::Options o;
    o.outputFolder = scratch("reports").string();
    o.jobs = 2;
    std::atomic<bool> cancel{false};
    std::size_t calls = 0;
    const batch::Result r = batch::run(
        files, o, [&](std::size_t, std::size_t, const batch::Outcome&) { ++calls; }, cancel);
    // Progress and outcomes go by trace, 4 of them, whereas the written count goes by report, 2 of
    // them.
    EXPECT_EQ(calls, files.size());
    EXPECT_EQ(r.failed(), 0u);
    EXPECT_EQ(r.written(), 2u);
    ASSERT_EQ(r.outcomes.size(), files.size());
    // Both traces of a fibre point to the one report they share.
    EXPECT_EQ(r.outcomes[1].output, r.outcomes[0].output);
    std::vector<std::string> reports;
    for (const auto& entry : fs::directory_iterator(o.outputFolder))
        reports.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(reports.begin(), reports.end());
    // A report takes its name from the fibre's first trace. Comparing the whole listing also shows
    // that no other file was left in the folder.
    EXPECT_EQ(reports, (std::vector<std::string>{"F01-1310.pdf", "F02-1310.pdf"}));
    const std::string text = pdfText((fs::path(o.outputFolder) / "F02-1310.pdf").string());
    EXPECT_EQ(linesWith(text, "Loss 1550 nm:").size(), 1u) << text;
    EXPECT_EQ(linesWith(eventList(text), " bend").size(), 1u) << text;

    // Allowed to hold no samples between loading the traces and making the pages, the
    // batch reads them again for each page: the same reports.
    batch::Options lean = o;
    lean.samplesBudget = 0;
    // A separate folder keeps the first run's reports in place for the comparison.
    lean.outputFolder = scratch("lean").string();
    EXPECT_EQ(batch::run(files, lean, {}, cancel).written(), 2u);
    // The reports are compared by their extracted text, page layout included, and not byte by
    // byte.
    for (const std::string& name : reports)
        EXPECT_EQ(pdfText((fs::path(lean.outputFolder) / name).string()),
                  pdfText((fs::path(o.outputFolder) / name).string()))
            << name;

    // The combined document: the summary, then a page per fibre.
    o.combinedPath = (in / "all.pdf").string();
    const batch::Result combined = batch::run(files, o, {}, cancel);
    ASSERT_FALSE(combined.combinedError) << *combined.combinedError;
    const auto info = pdftest::runTool("pdfinfo '" + o.combinedPath + "'").value_or("");
    // The expected number is the summary's one page plus the pages of the two separate reports
    // still in the output folder, so the check holds even if a fibre's report takes more than one
    // page.
    EXPECT_EQ(pageCount(o.combinedPath), 1 + pageCount((fs::path(o.outputFolder) / "F01-1310.pdf").string()) +
                                             pageCount((fs::path(o.outputFolder) / "F02-1310.pdf").string()))
        << info;
}
