// The command line's one parser: numbers, option forms and what reaches a terminal.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the parser on a command line as main would get it: the tests list only what follows the
// program name. `args` is a copy, so adding the name leaves the caller's table as it was; the
// loops below still read the command from c.args[0] after this call. The copied array is gone on
// return, while the literals it pointed to live on.
cli::Parsed parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "tracelume-cli");
    return cli::parseArguments(static_cast<int>(args.size()), args.data());
}

} // namespace

// The whole text has to be a number: a decimal comma, a space on either side, a second sign,
// hexadecimal, nan and inf all give no value, and so does 1e999, which is past the largest double.
// An exponent within range is read (1e1 gives 10), and a leading plus is accepted.
TEST(Arguments, NumbersAreReadOneWay)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"-35", -35.0},          {"+0.3", 0.3},         {"0.30", 0.3},         {"1e1", 10.0},
        {"", std::nullopt},      {"0,3", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e999", std::nullopt}, {" 1", std::nullopt},  {"1 ", std::nullopt},  {"+-1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::parseNumber(c.text), c.value) << c.text;
}

TEST(Arguments, OptionFormsAndValues)
{
    // Files and options may come in any order, a value either after "=" or as the next argument.
    // "-35" is taken as the limit's value in spite of its dash, and "-c.sor" is a file only
    // because it stands after "--".
    const cli::Parsed p = parse({"report", "a.sor", "b.sor", "--output=out", "--fiber-no", "7", "--jobs", "2",
                                 "--max-reflectance", "-35", "--max-end-reflectance=-40", "--", "-c.sor"});
    // A refused line leaves the request empty and its reason in `err`, so the test has to stop
    // here before the request is dereferenced.
    ASSERT_TRUE(p.request) << p.err;
    const cli::Request& r = *p.request;
    EXPECT_EQ(r.files, (std::vector<std::string>{"a.sor", "b.sor", "-c.sor"}));
    EXPECT_EQ(r.output, "out");
    EXPECT_EQ(r.firstFiberNo, 7);
    EXPECT_EQ(r.jobs, 2);
    EXPECT_EQ(r.limits.maxReflectance, -35.0);
    EXPECT_EQ(r.limits.maxEndReflectance, -40.0);
    // Three files make this a batch; the single report below, with one file and "r.pdf", is none.
    EXPECT_TRUE(r.isBatch());

    // A fibre number that is a text is printed as it is, and numbers nothing.
    const cli::Parsed text = parse({"report", "a.sor", "-o", "r.pdf", "--fiber-no", "F-099"});
    ASSERT_TRUE(text.request) << text.err;
    EXPECT_EQ(text.request->fiberNo, "F-099");
    EXPECT_FALSE(text.request->firstFiberNo);
    EXPECT_FALSE(text.request->isBatch());

    const cli::Parsed pair = parse({"bidir", "a.sor", "b.sor", "--events=analysed", "--match-tolerance", "25"});
    ASSERT_TRUE(pair.request) << pair.err;
    EXPECT_EQ(pair.request->events, analysis::EventSource::Analysed);
    EXPECT_EQ(pair.request->matchTolerance, 25.0);

    // A short option also takes its value joined on, without "=": "-ox.png" names x.png.
    EXPECT_EQ(parse({"plot", "a.sor", "-ox.png"}).request->output, "x.png");
    // The plot's range: fibre unless asked, for the plot and every report; nothing else.
    EXPECT_EQ(r.plotRange, "fibre");
    EXPECT_EQ(parse({"plot", "a.sor", "-o", "x.png", "--plot-range", "scan"}).request->plotRange, "scan");
    EXPECT_EQ(parse({"report", "a", "b", "--combined", "c.pdf", "--plot-range=fibre"}).request->plotRange, "fibre");
    // Values are matched by case: "Scan" is refused where "scan" is taken.
    EXPECT_EQ(parse({"report", "a.sor", "-o", "r.pdf", "--plot-range", "Scan"}).status, cli::kUsageError);
    EXPECT_EQ(parse({"summary", "a.sor", "--plot-range", "scan"}).status, cli::kUsageError);
    EXPECT_EQ(parse({"summary", "--recursive=yes", "a.sor"}).status, cli::kUsageError);
}

TEST(Arguments, HelpComesFromTheOneTable)
{
    const cli::Parsed help = parse({"summary", "--help"});
    // Help that was asked for is a success: status 0, with its text in `out` rather than `err`.
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--format <csv|json>", "--fiber-no <N>", "--max-total-loss <dB>", "--text-encoding"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.out.find("--combined"), std::string::npos) << "report's options only in report's help";

    // edit offers only what it takes.
    const cli::Parsed edit = parse({"edit", "--help"});
    EXPECT_NE(edit.out.find("--events <analysed>"), std::string::npos) << edit.out;
    // Report's list of choices begins with "stored|", so finding that here would mean edit shows
    // the full list instead of its own single choice.
    EXPECT_EQ(edit.out.find("stored|"), std::string::npos) << edit.out;
    EXPECT_NE(edit.out.find("--accept-checksum-mismatch"), std::string::npos) << edit.out;
    EXPECT_NE(parse({"report", "--help"}).out.find("--events <stored|analysed|auto>"), std::string::npos);
}

TEST(Arguments, TextsForATerminal)
{
    // Escape, tab and delete each become one "?". The "[31m" stays, being plain text once the
    // escape before it is gone.
    EXPECT_EQ(cli::printable("a\x1b[31mb\tc\x7f"), "a?[31mb?c?");
    // The two bytes C2 9B are one character and give one "?". The literal is split because a hex
    // escape takes every hex digit after it: unsplit, the "1" would be read as part of the escape.
    EXPECT_EQ(cli::printable("x\xc2\x9b"
                             "1m"),
              "x?1m");                                         // C1 escape as UTF-8
    // The letter's second byte, 0x90, has the value of a C1 control, so judging byte by byte would
    // spoil the letter; the control has to be recognised as a whole UTF-8 character.
    EXPECT_EQ(cli::printable("\xd0\x90\xff"), "\xd0\x90\xff"); // letters and stray bytes stay
    EXPECT_EQ(cli::printable("a\nb", true), "a\nb");
}

// Thresholds go with any choice that may analyse: without --events the source stays Auto and they
// are accepted, while with "stored" they are wrong usage. Edit takes them only together with
// "--events analysed", and dump has no --events at all.
TEST(Arguments, EventChoiceAndItsThresholds)
{
    using analysis::EventSource;
    const struct {
        std::vector<const char*> args;
        std::optional<EventSource> source; // nullopt: wrong usage
    } cases[] = {
        {{"summary", "a.sor"}, EventSource::Auto},
        {{"summary", "a.sor", "--events", "stored"}, EventSource::Stored},
        {{"report", "a.sor", "-o", "r.pdf", "--events=analysed", "--splice-threshold", "0.1"}, EventSource::Analysed},
        {{"report", "a.sor", "-o", "r.pdf", "--end-threshold", "5"}, EventSource::Auto},
        {{"edit", "a.sor", "-o", "b.sor", "--events", "analysed", "--reflectance-threshold", "-50"},
         EventSource::Analysed},
        {{"summary", "a.sor", "--events", "analyzed"}, std::nullopt},
        {{"summary", "a.sor", "--events", "stored", "--splice-threshold", "0.1"}, std::nullopt},
        {{"edit", "a.sor", "-o", "b.sor", "--events", "auto"}, std::nullopt},
        {{"edit", "a.sor", "-o", "b.sor", "--end-threshold", "5"}, std::nullopt},
        {{"dump", "a.sor", "--events", "analysed"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const cli::Parsed p = parse(c.args);
        const std::string line = std::string(c.args[0]) + " " + c.args.back();
        // A refused line has no request to look into, so its status is all there is to check.
        if (!c.source) {
            EXPECT_EQ(p.status, cli::kUsageError) << line;
            continue;
        }
        ASSERT_TRUE(p.request) << line << ": " << p.err;
        EXPECT_EQ(p.request->eventChoice().source, *c.source) << line;
    }
    const cli::Parsed given = parse({"report", "a.sor", "-o", "r.pdf", "--events", "analysed", "--splice-threshold",
                                     "0.2", "--reflectance-threshold", "-55"});
    ASSERT_TRUE(given.request) << given.err;
    EXPECT_EQ(given.request->eventChoice().thresholds.spliceLoss, 0.2);
    EXPECT_EQ(given.request->eventChoice().thresholds.reflectance, -55.0);
    // A threshold not given stays empty rather than holding a default, so what the user set can be
    // told from what was left alone.
    EXPECT_FALSE(given.request->eventChoice().thresholds.endOfFiber);
}

// A threshold the analysis cannot use is refused, naming its range, in every command
// that analyses; values at the ends of the range are taken.
TEST(Arguments, ThresholdsOutsideTheirRangeAreRefused)
{
    // The rows sit on and just past the ends of each range: for the splice threshold 20.01 and 0
    // are refused and 0.001 is taken. The last three repeat the check through edit, report and
    // summary.
    const struct {
        std::vector<const char*> args;
        const char* says; // nullptr: taken
    } cases[] = {
        {{"analyse", "a.sor", "--splice-threshold", "20.01"},
         "--splice-threshold takes a number of dB from 0.001 to 20"},
        {{"analyse", "a.sor", "--splice-threshold", "0"}, "from 0.001 to 20, not 0"},
        {{"analyse", "a.sor", "--splice-threshold", "0.001"}, nullptr},
        {{"analyse", "a.sor", "--end-threshold", "61"}, "--end-threshold takes a number of dB from 0.01 to 60"},
        {{"analyse", "a.sor", "--end-threshold", "0.009"}, "from 0.01 to 60, not 0.009"},
        {{"analyse", "a.sor", "--end-threshold", "60"}, nullptr},
        {{"analyse", "a.sor", "--reflectance-threshold", "-121"},
         "--reflectance-threshold takes a number of dB from -120 to 0"},
        {{"analyse", "a.sor", "--reflectance-threshold", "0.5"}, "from -120 to 0, not 0.5"},
        {{"analyse", "a.sor", "--reflectance-threshold", "-120"}, nullptr},
        {{"edit", "a.sor", "-o", "b.sor", "--events", "analysed", "--splice-threshold", "25"}, "from 0.001 to 20"},
        {{"report", "a.sor", "-o", "r.pdf", "--events", "analysed", "--end-threshold", "0.001"}, "from 0.01 to 60"},
        {{"summary", "a.sor", "--reflectance-threshold=-200"}, "from -120 to 0"},
    };
    for (const auto& c : cases) {
        const cli::Parsed p = parse(c.args);
        // The label shows the command and the last two arguments, usually the option and its
        // value; in the "=" form they are the file and the whole option.
        const std::string line = std::string(c.args[0]) + " " + c.args[c.args.size() - 2] + " " + c.args.back();
        if (c.says == nullptr) {
            EXPECT_TRUE(p.request) << line << ": " << p.err;
            continue;
        }
        EXPECT_EQ(p.status, cli::kUsageError) << line;
        // Only a part of the message is compared, so some rows check the option's name with its
        // range and others the range with the refused value repeated after "not".
        EXPECT_NE(p.err.find(c.says), std::string::npos) << line << ": " << p.err;
    }
}

// edit stores its texts as given: bytes that are not UTF-8 would print as other
// letters than the trace then holds, so they are refused by name.
TEST(Arguments, EditTextsMustBeUtf8)
{
    // E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, which the end of the text
    // cuts short.
    const cli::Parsed latin1 = parse({"edit", "a.sor", "-o", "b.sor", "--location-a", "caf\xe9"});
    EXPECT_EQ(latin1.status, cli::kUsageError);
    EXPECT_NE(latin1.err.find("--location-a takes UTF-8 text"), std::string::npos) << latin1.err;
    // The same letter in UTF-8 is accepted and kept byte for byte. The empty --comment is a value
    // too, not a missing one.
    const cli::Parsed utf8 = parse({"edit", "a.sor", "-o", "b.sor", "--location-a", "caf\xc3\xa9", "--comment", ""});
    ASSERT_TRUE(utf8.request) << utf8.err;
    EXPECT_EQ(utf8.request->locationA, "caf\xc3\xa9");
    // File names keep their bytes.
    EXPECT_TRUE(parse({"edit", "caf\xe9.sor", "-o", "b.sor", "--comment", "x"}).request);
}

TEST(Arguments, CableFormatsAndReference)
{
    const cli::Parsed book =
        parse({"cable", "dir", "--format", "xlsx", "-o", "c.xlsx", "--reference", "r.sor", "--match-tolerance", "15"});
    ASSERT_TRUE(book.request) << book.err;
    EXPECT_TRUE(book.request->xlsx);
    EXPECT_EQ(book.request->reference, "r.sor");
    EXPECT_EQ(book.request->matchTolerance, 15.0);
    EXPECT_TRUE(parse({"cable", "a", "b", "--format=json"}).request->json);
    // Each row is refused for its own reason. A workbook needs a file to go to, and the formats
    // named depend on the command: cable's message lists xlsx, summary's does not. An empty
    // --reference and a tolerance of 0 are refused here rather than taken as not given.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } refused[] = {
        {{"cable", "dir", "--format", "xlsx"}, "--format xlsx needs -o FILE.xlsx"},
        {{"cable", "dir", "--format", "pdf"}, "--format takes csv, json or xlsx"},
        {{"summary", "dir", "--format", "xlsx"}, "--format takes csv or json"},
        {{"cable", "dir", "--reference="}, "--reference needs a trace file name"},
        {{"cable", "dir", "--match-tolerance", "0"}, "--match-tolerance takes a positive distance"},
        {{"cable"}, "missing FILE"},
    };
    for (const auto& c : refused) {
        const cli::Parsed p = parse(c.args);
        EXPECT_EQ(p.status, cli::kUsageError) << c.error;
        EXPECT_NE(p.err.find(c.error), std::string::npos) << p.err;
    }
    EXPECT_NE(parse({"cable", "--help"}).out.find("--format <csv|json|xlsx>"), std::string::npos);
}
