// `tracelume-cli summary --profile` and `report --profile`: builder-made traces judged
// against a profile, read back from the JSON a user's tools would read and from the
// report's text.
#include "json/jsonReader.h"
#include "support/pdfTestSupport.h"
#include "support/sorBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct SummaryRun {
    // Stays -1 unless the command exited by itself, so it cannot be mistaken for a real exit
    // status.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell. Standard output comes back over the pipe while standard
// error goes to stderr.txt in `dir`, so the two never mix. The directory must exist already, and
// each call overwrites that file.
SummaryRun cli(const fs::path& dir, const std::vector<std::string>& args)
{
    std::string command = "'" TRACELUME_CLI "'";
    for (const auto& a : args)
        command += " '" + a + "'"; // the test's own names: no quotes in them
    command += " 2>'" + (dir / "stderr.txt").string() + "'";
    SummaryRun r;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 65536> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        r.out.append(buf.data(), n);
    // pclose waits for the command to end, so stderr.txt is complete when it is read below.
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir / "stderr.txt", std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

SummaryRun summary(const fs::path& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), "summary");
    return cli(dir, args);
}

struct Ev {
    double metres;
    // The expected results rest on three codes: 0F9999LS is judged as a splice, 1F9999LS as a
    // connector, and 1E9999LS marks the end of the fibre.
    std::string type;
    int lossMdb = 0;        // 0.001 dB
    int reflectanceMdb = 0; // 0.001 dB, 0: none
    int slopeMdbPerKm = 0;  // 0.001 dB/km of the fibre leading in
};

struct Trace {
    const char* file;
    // Traces with the same fibre id and different wavelengths are compared with each other to find
    // bends, so a case that should stand alone needs an id of its own.
    std::string fiber;
    std::uint16_t wavelength;
    std::vector<Ev> events;
    // In 0.001 dB; the default of 1.5 dB lies well below the 5 dB limit, so a case has to set it
    // to have it matter.
    int totalLossMdb = 1500;
};

// Makes a complete trace file in memory. The expected verdicts follow from the event table and the
// total loss; the curve is four filler samples.
std::string build(const Trace& t)
{
    constexpr double kGroupIndex = 1.468;
    sortest::GenFields gen;
    gen.cableId = "RIVER-12";
    gen.fiberId = t.fiber;
    gen.wavelength = t.wavelength;
    sortest::FxdFields fxd;
    // Stored in 0.1 nm, so 1550 nm becomes 15500, which fits 16 bits.
    fxd.actualWavelength = static_cast<std::uint16_t>(t.wavelength * 10);
    fxd.groupIndex = static_cast<std::uint32_t>(kGroupIndex * 100000);
    // Must equal the number of samples passed to dataPtsBody below.
    fxd.sampleCounts = {4};
    sortest::KeyEventFields ke;
    std::uint16_t number = 1;
    for (const auto& e : t.events) {
        sortest::EventFields f;
        f.number = number++;
        // One-way time, so there is no factor of two: 1000 m gives 1000 * 1.468 / 0.029979181901,
        // rounded to 48967. One count is about 2 cm of fibre, so rounding moves an event by about
        // 1 cm at most, and whole metres survive in the expected texts.
        f.travelTime = static_cast<std::uint32_t>(std::lround(e.metres * kGroupIndex / 0.029979181901)); // 0.1 ns
        f.type = e.type;
        // Sixteen bits hold up to 32.767 dB in these units; the largest loss used here is 13 dB.
        f.spliceLoss = static_cast<std::int16_t>(e.lossMdb);
        f.reflectance = e.reflectanceMdb;
        f.slope = static_cast<std::int16_t>(e.slopeMdbPerKm);
        ke.events.push_back(f);
    }
    ke.totalLoss = t.totalLossMdb;
    return sortest::SorBuilder()
        .add("GenParams", sortest::genParamsBody(gen))
        .add("SupParams", sortest::supParamsBody({}))
        .add("FxdParams", sortest::fxdParamsBody(fxd))
        .add("KeyEvents", sortest::keyEventsBody(ke))
        .add("DataPts", sortest::dataPtsBody({1000, 2000, 3000, 4000}))
        .build();
}

// file -> (result, bends as JSON text)
std::map<std::string, std::pair<std::string, std::string>> rows(const std::string& jsonText)
{
    std::map<std::string, std::pair<std::string, std::string>> out;
    const auto read = json::readJson(jsonText);
    // A parse error is recorded with the whole text but does not stop the helper, which goes on
    // with whatever rows were read.
    EXPECT_FALSE(read.error) << read.error.value_or("") << "\n" << jsonText;
    for (const auto& row : read.value.items) {
        const json::Value* bends = row.member("bends");
        // Three states are told apart: no such member, a member that is null, and a count. A row
        // that lost its "bends" member therefore cannot pass for one whose count is null.
        std::string count = "absent";
        if (bends != nullptr)
            count = bends->type == json::Value::Type::Null ? "null" : std::to_string(std::lround(bends->number));
        // Rows are keyed by file name, so their order in the output is not checked.
        out[row.member("file")->text] = {row.member("result")->text, count};
    }
    return out;
}

} // namespace

TEST(SummaryProfile, TracesAgainstACustomerProfile)
{
    const fs::path dir = fs::temp_directory_path() / ("tracelume-summary-profile-" + std::to_string(::getpid()));
    fs::create_directories(dir / "traces");
    std::ofstream(dir / "acme.json") << R"({
  "name": "ACME",
  "max_splice_loss_db": 0.3,
  "max_connector_loss_db": 0.75,
  "max_reflectance_db": -35,
  "max_attenuation_db_per_km": {"1310": 0.35, "1550": 0.25},
  "max_total_loss_db": 5
})";
    // A reflectance of -50 dB is below the -35 dB limit, so the launch cannot fail a trace.
    const Ev launch{0, "1F9999LS", 0, -50000};
    // Its -14 dB is far above the reflectance limit, yet good.sor passes: the end is not judged
    // for it. The slope of 0.33 dB/km is under the 0.35 limit at 1310 nm but over the 0.25 limit
    // at 1550 nm. That is why f8-1550.sor also fails on attenuation, while other 1550 nm cases
    // bring their own end.
    const Ev end{4000, "1E9999LS", 0, -14000, 330};
    // Limits are inclusive: at-limits.sor meets each of them exactly, 0.30 dB, 0.75 dB, -35 dB,
    // 0.35 dB/km and 5 dB, and passes. total.sor is 0.001 dB over and fails.
    const struct {
        Trace trace;
        // Several failures are joined by "; " in one text. An attenuation failure names the
        // section from the previous event to the one that stores the slope: in section.sor, 0.24
        // dB/km up to 1,000 m is within the limit and 0.26 from there to 4,000 m is not. Total
        // loss is printed with three decimals, since two would show 5.00 > 5.00.
        std::string result;
        // Null for a fibre seen at one wavelength, where nothing can be compared, and "0" where
        // two were compared without finding a bend. In fibre 8 the events at 2,500 m and 2,497 m
        // are taken as one place despite the 3 m between them. Both rows carry the bend at the
        // 1550 nm position, even the 1310 nm trace, whose own 0.20 dB is within the splice limit.
        // Fibre 9 differs by only 0.02 dB, which is no bend.
        std::string bends;
    } cases[] = {
        {{"good.sor", "1", 1310, {launch, {1000, "0F9999LS", 100}, {2000, "1F9999LS", 500, -45000}, end}},
         "pass",
         "null"},
        {{"at-limits.sor",
          "2",
          1310,
          {launch, {1000, "0F9999LS", 300, 0, 350}, {2000, "1F9999LS", 750, -35000, 350}, end},
          5000},
         "pass",
         "null"},
        {{"splice.sor", "3", 1310, {launch, {2169, "0F9999LS", 320}, end}},
         "fail: splice loss at 2,169 m 0.32 dB > 0.30 dB",
         "null"},
        {{"connector.sor", "4", 1310, {launch, {1500, "1F9999LS", 800, -34000}, end}},
         "fail: connector loss at 1,500 m 0.80 dB > 0.75 dB; reflectance at 1,500 m -34.00 dB > -35.00 dB",
         "null"},
        {{"section.sor", "5", 1550, {launch, {1000, "0F9999LS", 100, 0, 240}, {4000, "1E9999LS", 0, -14000, 260}}},
         "fail: attenuation from 1,000 to 4,000 m 0.26 dB/km > 0.25 dB/km",
         "null"},
        {{"total.sor", "6", 1310, {launch, end}, 5001}, "fail: total loss 5.001 dB > 5.000 dB", "null"},
        // The end of fibre and what lies beyond it (a ghost) are no splices.
        {{"ghost.sor", "7", 1310, {launch, {3000, "1E9999LS", 13000, -16000}, {6000, "1F9999LS", 2000, -30000}}},
         "pass",
         "null"},
        // One fibre at two wavelengths: a splice of equal loss, and a bend that loses 0.2 dB at 1310 nm and
        // 1.1 dB at 1550 nm.
        {{"f8-1310.sor", "8", 1310, {launch, {1000, "0F9999LS", 100}, {2500, "0F9999LS", 200}, end}},
         "fail: macrobend at 2,497 m 1.10 dB at 1550 nm, 0.20 dB at 1310 nm",
         "1"},
        {{"f8-1550.sor", "8", 1550, {launch, {1002, "0F9999LS", 100}, {2497, "0F9999LS", 1100}, end}},
         "fail: splice loss at 2,497 m 1.10 dB > 0.30 dB; macrobend at 2,497 m 1.10 dB at 1550 nm, 0.20 dB at 1310 "
         "nm; attenuation from 2,497 to 4,000 m 0.33 dB/km > 0.25 dB/km",
         "1"},
        // Two wavelengths without a bend.
        {{"f9-1310.sor", "9", 1310, {launch, {1000, "0F9999LS", 100}, end}}, "pass", "0"},
        {{"f9-1550.sor", "9", 1550, {launch, {1000, "0F9999LS", 120}, {4000, "1E9999LS"}}}, "pass", "0"},
    };
    for (const auto& c : cases)
        std::ofstream(dir / "traces" / c.trace.file, std::ios::binary) << build(c.trace);

    const SummaryRun run =
        summary(dir, {(dir / "traces").string(), "--profile", (dir / "acme.json").string(), "--format", "json"});
    // Most of these traces fail the profile and the command still exits with 0: a bad verdict is a
    // result, not an error of the run.
    ASSERT_EQ(run.status, 0) << run.err;
    const auto got = rows(run.out);
    for (const auto& c : cases) {
        // Checked first because at() would throw for a missing row and hide which file it was.
        ASSERT_TRUE(got.count(c.trace.file)) << c.trace.file << "\n" << run.out;
        EXPECT_EQ(got.at(c.trace.file).first, c.result) << c.trace.file;
        EXPECT_EQ(got.at(c.trace.file).second, c.bends) << c.trace.file;
    }

    // The free limits override the profile's; bends are counted without a profile too.
    const SummaryRun loose = summary(
        dir, {(dir / "traces" / "splice.sor").string(), (dir / "traces" / "total.sor").string(), "--profile",
              (dir / "acme.json").string(), "--max-splice-loss", "0.35", "--max-total-loss", "6", "--format", "json"});
    ASSERT_EQ(loose.status, 0) << loose.err;
    // 0.32 dB is over the profile's 0.30 but under the given 0.35; likewise a total of 5.001 dB is
    // under the given 6.
    EXPECT_EQ(rows(loose.out).at("splice.sor").first, "pass");
    EXPECT_EQ(rows(loose.out).at("total.sor").first, "pass");
    const SummaryRun plain = summary(dir, {(dir / "traces").string()});
    EXPECT_NE(plain.out.find(",result,bends,warnings\n"), std::string::npos) << plain.out;
    // Gives a file's CSV row without its line break. The leading "\n" ties the name to the start
    // of a line, and an unknown file gives an empty string, which fails the ends_with checks
    // below.
    const auto line = [&plain](const std::string& file) {
        const auto at = plain.out.find("\n" + file + ",");
        return at == std::string::npos ? std::string()
                                       : plain.out.substr(at + 1, plain.out.find('\n', at + 1) - at - 1);
    };
    // Read from the right: warnings are empty, bends is 1, and result is empty between the two
    // commas before it.
    EXPECT_TRUE(line("f8-1550.sor").ends_with(",,1,")) << plain.out; // no result without limits; one bend
    EXPECT_TRUE(line("f9-1310.sor").ends_with(",,0,")) << plain.out;
    EXPECT_TRUE(line("good.sor").ends_with(",,,")) << plain.out; // one wavelength: no count; no warnings

    // A profile with a mistake stops the command before any trace is read, naming the field and line.
    std::ofstream(dir / "broken.json") << "{\n  \"name\": \"ACME\",\n  \"max_reflectance_db\": 35\n}";
    const SummaryRun broken = summary(dir, {(dir / "traces").string(), "--profile", (dir / "broken.json").string()});
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("broken.json, line 3: \"max_reflectance_db\" takes a negative number"), std::string::npos)
        << broken.err;
    // Nothing may have been printed by the time the mistake is found, so a tool reading the output
    // never gets half a table.
    EXPECT_TRUE(broken.out.empty());
    const SummaryRun unknown = summary(dir, {(dir / "traces").string(), "--profile", "no-such-profile"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no profile called \"no-such-profile\""), std::string::npos) << unknown.err;
    fs::remove_all(dir);
}

namespace {

// The page's text with its layout, its lines' runs of spaces made one.
std::string pageText(const fs::path& pdf, int page)
{
    // A tool that fails gives an empty page, so a search in it finds nothing instead of crashing
    // the test.
    std::string text = pdftest::runTool("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                        " '" + pdf.string() + "' -")
                           .value_or("");
    // Only spaces are squeezed; line breaks stay, and so does one space at the start of an
    // indented line. Patterns can therefore tie a value to the end of its row with "\n" whatever
    // the width of the columns.
    std::string squeezed;
    for (const char c : text)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ')
            squeezed += c;
    return squeezed;
}

// The first page of a combined document whose footer names `file`; 0 when none does.
int firstPageOf(const fs::path& pdf, const std::string& file)
{
    const std::string info = pdftest::runTool("pdfinfo '" + pdf.string() + "'").value_or("");
    const auto at = info.find("Pages:");
    // The 6 skips "Pages:", and atoi passes over the blanks after it. Without that entry the count
    // is 0 and no page is searched.
    const int pages = at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    // The middle dot after the name belongs to the footer, so a page that merely lists the file in
    // a table does not match.
    for (int page = 1; page <= pages; ++page)
        if (pageText(pdf, page).find(file + " \u00b7 ") != std::string::npos)
            return page;
    return 0;
}

} // namespace

TEST(ReportProfile, PagesPrintTheVerdictAndEachEventsResult)
{
    if (!pdftest::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const fs::path dir = fs::temp_directory_path() / ("tracelume-report-profile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "traces");
    // Only two limits are set, so connector loss, attenuation and total loss cannot fail a trace
    // here.
    std::ofstream(dir / "acme.json") << R"({"name": "ACME", "max_splice_loss_db": 0.3, "max_reflectance_db": -35})";
    const Ev launch{0, "1F9999LS", 0, -50000};
    const Ev end{4000, "1E9999LS", 0, -14000};
    // Twelve splices from 300 m to 3,600 m, losing 0.401 to 0.412 dB, all over the 0.30 dB limit
    // and all before the end at 4,000 m.
    std::vector<Ev> manySplices = {launch};
    for (int i = 1; i <= 12; ++i)
        manySplices.push_back({i * 300.0, "0F9999LS", 400 + i});
    manySplices.push_back(end);
    const struct {
        Trace trace;
        // The number right after the event code is the position; [\d.]+ accepts any value there,
        // so only loss, reflectance and result are pinned down.
        std::vector<std::string> lines; // patterns in the page's text, its spaces squeezed
    } cases[] = {
        {{"good.sor", "1", 1310, {launch, {1000, "0F9999LS", 100}, end}},
         {R"(Profile: ACME\n PASS\n)", R"( 2 Non-reflective 0F9999LS [\d.]+ 0\.10 pass\n)"}},
        {{"splice.sor", "2", 1310, {launch, {2169, "0F9999LS", 320}, {3000, "1F9999LS", 500, -30000}, end}},
         {R"(FAIL: splice loss at 2,169 m 0\.32 dB > 0\.30 dB; reflectance at 3,000 m -30\.00 dB > -35\.00 dB\n)",
          R"( 2 Non-reflective 0F9999LS [\d.]+ 0\.32 fail\n)",
          R"( 3 Reflective 1F9999LS [\d.]+ 0\.50 -30\.00 fail\n)"}},
        // Exactly at their limits: they pass.
        {{"at-limit.sor", "3", 1310, {launch, {1000, "0F9999LS", 300}, {2000, "1F9999LS", 200, -35000}, end}},
         {R"( PASS\n)", R"( 2 Non-reflective 0F9999LS [\d.]+ 0\.30 pass\n)",
          R"( 3 Reflective 1F9999LS [\d.]+ 0\.20 -35\.00 pass\n)"}},
        // More failures than the box holds: it names the first and counts the others.
        {{"many.sor", "4", 1310, manySplices},
         {R"(FAIL: splice loss at 300 m 0\.40 dB > 0\.30 dB; )", R"(; and \d+ more: see the table\n\s*Curve Trace)"}},
    };
    for (const auto& c : cases) {
        const fs::path trace = dir / "traces" / c.trace.file;
        std::ofstream(trace, std::ios::binary) << build(c.trace);
        const fs::path pdf = dir / (std::string(c.trace.file) + ".pdf");
        const SummaryRun run =
            cli(dir, {"report", trace.string(), "--profile", (dir / "acme.json").string(), "-o", pdf.string()});
        // As with summary, a report whose verdict is FAIL still exits with 0.
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string text = pageText(pdf, 1);
        for (const auto& line : c.lines)
            EXPECT_TRUE(std::regex_search(text, std::regex(line))) << c.trace.file << ": " << line << "\n" << text;
        // The launch and the end are not judged: their rows have no result.
        EXPECT_NE(text.find(" 1 Reflective 1F9999LS 0.00 0.00 -50.00\n"), std::string::npos) << text;
    }

    // Without a profile the page is as it always was.
    const SummaryRun plain =
        cli(dir, {"report", (dir / "traces" / "splice.sor").string(), "-o", (dir / "plain.pdf").string()});
    // splice.sor fails the profile above, so a verdict or result column that showed without a
    // profile would have something to print.
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plainText = pageText(dir / "plain.pdf", 1);
    EXPECT_EQ(plainText.find("Profile:"), std::string::npos) << plainText;
    EXPECT_EQ(plainText.find("Result"), std::string::npos) << plainText;

    // A combined document: each page its own verdict, the free limits over the
    // profile's, the summary's result agreeing; a fibre at two wavelengths shows its bend.
    fs::remove(dir / "traces" / "many.sor");
    std::ofstream(dir / "traces" / "f8-1310.sor", std::ios::binary)
        << build({"f8-1310.sor", "8", 1310, {launch, {2500, "0F9999LS", 200}, end}});
    std::ofstream(dir / "traces" / "f8-1550.sor", std::ios::binary)
        << build({"f8-1550.sor", "8", 1550, {launch, {2497, "0F9999LS", 1100}, end}});
    const fs::path combined = dir / "all.pdf";
    // 0.31 lies between the two splices that matter: 0.30 dB in at-limit.sor still passes, and
    // 0.32 dB in splice.sor still fails, now with 0.31 in its text, which proves that the given
    // limit was used.
    const SummaryRun all = cli(dir, {"report", (dir / "traces").string(), "--profile", (dir / "acme.json").string(),
                                     "--max-splice-loss", "0.31", "--combined", combined.string(), "--quiet"});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::string summaryPage = pageText(combined, 1);
    // In the order of their names: at-limit, fibre 8 at both wavelengths on one page, good, splice.
    const struct {
        const char* file;
        // Differs from `file` for f8-1550.sor, since the page it shares carries the name of the
        // 1310 nm trace.
        const char* footer; // the file its pages name
        // On a page for two wavelengths, a failure that belongs to one of them is introduced by
        // it, as in "1550 nm: splice loss".
        const char* verdict;
        bool pass;
    } expected[] = {
        {"at-limit.sor", "at-limit.sor", "PASS\n", true},
        {"f8-1310.sor", "f8-1310.sor",
         "FAIL: macrobend at 2,497 m 1.10 dB at 1550 nm, 0.20 dB at 1310 nm; 1550 nm: splice loss", false},
        {"f8-1550.sor", "f8-1310.sor", "FAIL: macrobend at 2,497 m", false},
        {"good.sor", "good.sor", "PASS\n", true},
        {"splice.sor", "splice.sor", "FAIL: splice loss at 2,169 m 0.32 dB > 0.31 dB;", false},
    };
    int previous = 1; // the summary
    for (const auto& e : expected) {
        const int page = firstPageOf(combined, e.footer);
        // Equal is allowed because the fibre 8 traces share a page. The check also catches a
        // missing page, for which firstPageOf gives 0, less than the starting value of 1.
        EXPECT_GE(page, previous) << e.file;
        previous = page;
        const std::string text = pageText(combined, page);
        EXPECT_NE(text.find(e.verdict), std::string::npos) << e.file << "\n" << text;
        EXPECT_NE(text.find("Profile: ACME; limits given: splice loss 0.31 dB\n"), std::string::npos) << text;
        // The blank after the name makes the match end with the file's column.
        const auto row = summaryPage.find(std::string(e.file) + " ");
        ASSERT_NE(row, std::string::npos) << summaryPage;
        // The result is the last column of the summary, so the row is cut at its line break and
        // judged by its ending.
        const std::string line = summaryPage.substr(row, summaryPage.find('\n', row) - row);
        EXPECT_TRUE(line.ends_with(e.pass ? " pass" : " fail")) << line;
    }
    // After a failure the traces and PDFs stay on disk for inspection.
    if (!HasFailure())
        fs::remove_all(dir);
}
