// tracelume-cli as a user runs it: exit statuses, what goes to which stream, the files it writes.
#include "pairModel.h"
#include "support/demoTrace.h"
#include "support/fiberTrace.h"
#include "support/sorBuilder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path scratch()
{
    fs::path dir = fs::temp_directory_path() / ("tracelume-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun cli(const std::vector<std::string>& args)
{
    fs::path err = scratch() / "stderr.txt";
    std::string command = quote(TRACELUME_CLI);
    for (const auto& a : args)
        command += " " + quote(a);
    command += " 2>" + quote(err.string());
    CliRun r;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 65536> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        r.out.append(buf.data(), n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = slurp(err);
    return r;
}

const std::string demo = std::string(TRACELUME_SAMPLES_DIR) + "/demo.sor";

} // namespace

TEST(Cli, UsageAndExitStatuses)
{
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"frobnicate", demo}, 2},
        {{"dump"}, 2},
        {{"dump", demo, demo}, 2},
        {{"report", demo}, 2},                                                    // no -o
        {{"report", demo, "-o", "x.pdf", "--record-time", "2024/1/05 10:00"}, 2}, // one-digit month
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"dump", "--help"}, 0},
        {{"analyse"}, 2},
        {{"analyse", demo, demo}, 2},
        {{"analyse", demo, "--splice-threshold"}, 2},
        {{"analyse", demo, "--splice-threshold", "0.1dB"}, 2},
        {{"analyse", demo, "--reflectance-threshold", "40"}, 2},
        {{"analyse", demo, "--end-threshold", "0"}, 2},
        {{"analyse", demo, "--frobnicate", "1"}, 2},
        {{"analyse", "/nonexistent/trace.sor"}, 1},
        {{"analyse", "--help"}, 0},
        {{"analyse", demo, "--splice-threshold", "0.1"}, 0},
        {{"bidir", demo}, 2},
        {{"bidir", demo, demo, demo}, 2},
        {{"bidir", demo, demo, "--events", "both"}, 2},
        {{"bidir", demo, demo, "--match-tolerance", "0"}, 2},
        {{"bidir", demo, "/nonexistent/trace.sor"}, 1},
        {{"bidir", "--help"}, 0},
        // Options understood (not 2), but one trace at both ends is no pair.
        {{"bidir", demo, demo, "--events", "analysed", "--match-tolerance", "20"}, 1},
    };
    for (const auto& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]) << " " << r.err;
    }
}

TEST(Cli, DumpKeepsStandardOutputForJson)
{
    CliRun ok = cli({"dump", demo});
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out.rfind("{\"FileName\":", 0), 0u);
    EXPECT_EQ(ok.out.back(), '\n');

    // A broken event table makes the reader print a plain line: it must not land in the JSON.
    fs::path broken = scratch() / "broken-events.sor";
    std::string body = sortest::keyEventsBody({{sortest::EventFields{}, sortest::EventFields{}}});
    body[0] = 5;
    std::ofstream(broken, std::ios::binary) << sortest::SorBuilder().add("KeyEvents", body).build();
    CliRun r = cli({"dump", broken.string()});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("{", 0), 0u) << r.out.substr(0, 80);
    EXPECT_NE(r.err.find("pattern not found: "), std::string::npos) << r.err;

    CliRun missing = cli({"dump", "/nonexistent/trace.sor"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("/nonexistent/trace.sor: No such file or directory"), std::string::npos) << missing.err;
}

TEST(Cli, PlotAndReportWriteTheirFiles)
{
    fs::path dir = scratch();
    CliRun plot = cli({"plot", demo, "-o", (dir / "demo.png").string()});
    ASSERT_EQ(plot.status, 0) << plot.err;
    QImage png((dir / "demo.png").c_str());
    EXPECT_EQ(png.size(), QSize(1536, 384));

    CliRun report = cli({"report", demo, "-o", (dir / "demo.pdf").string(), "--project", "Riverside", "--record-time",
                         "2024/02/29 7:05"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(slurp(dir / "demo.pdf").rfind("%PDF-", 0), 0u);

    CliRun unwritable = cli({"report", demo, "-o", "/nonexistent/dir/r.pdf"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("/nonexistent/dir"), std::string::npos) << unwritable.err;
    fs::remove_all(dir);
}

TEST(Cli, PlotUnitOption)
{
    fs::path dir = scratch();
    std::map<std::string, QImage> drawn;
    for (const std::string unit : {"auto", "m", "km"}) {
        const fs::path out = dir / ("demo-" + unit + ".png");
        CliRun plot = cli({"plot", demo, "--unit", unit, "-o", out.string()});
        ASSERT_EQ(plot.status, 0) << unit << ": " << plot.err;
        drawn[unit] = QImage(out.c_str());
    }
    // The demo runs past 5 km: auto counts in km, and m draws other labels.
    EXPECT_EQ(drawn["auto"], drawn["km"]);
    EXPECT_NE(drawn["auto"], drawn["m"]);
    CliRun wrong = cli({"plot", demo, "--unit", "mi", "-o", (dir / "mi.png").string()});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--unit must be m, km or auto"), std::string::npos) << wrong.err;
    EXPECT_FALSE(fs::exists(dir / "mi.png"));
    fs::remove_all(dir);
}

TEST(Cli, OutputsThatWouldDestroySomethingAreRefused)
{
    const fs::path dir = scratch();
    const fs::path trace = dir / "t.sor";
    fs::copy_file(demo, trace, fs::copy_options::overwrite_existing);
    const std::string original = slurp(trace);
    const fs::path fifo = dir / "fifo";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"report", trace.string(), "-o", trace.string()}, "is the input trace"},
        {{"report", trace.string(), "-o", (dir / "." / "t.sor").string()}, "is the input trace"},
        {{"plot", trace.string(), "-o", trace.string()}, "is the input trace"},
        {{"report", trace.string(), "-o", fifo.string()}, "not a regular file"},
        {{"plot", trace.string(), "-o", "/dev/null"}, "not a regular file"},
    };
    for (const auto& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[3];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(trace), original);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::remove_all(dir);
}

// Every output of a run is checked against every file the run reads (its traces, the
// profile), however a name or a link leads there; nothing is written over one.
TEST(Cli, NoOutputReplacesAFileTheRunReads)
{
    const fs::path dir = scratch() / "reads";
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    const fs::path a = dir / "in" / "a.sor";
    const fs::path b = dir / "in" / "b.sor";
    fs::copy_file(demo, a);
    fs::copy_file(demo, b);
    const fs::path profile = dir / "p.json";
    std::ofstream(profile) << "{\"max_splice_loss_db\": 0.3}";
    const std::string profileText = slurp(profile);

    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string link; // in out/: a link made to `target` first ("" for none)
        fs::path target;
        std::string says;
        std::vector<std::string> written; // what out/ then holds besides the link
    } cases[] = {
        {"edit: another trace of the run",
         {"edit", a, b, "-o", "OUT", "--comment", "x"},
         "a.sor",
         b,
         "out/a.sor is the input trace " + b.string(),
         {"b.sor"}},
        {"report: another trace of the run",
         {"report", a, b, "-o", "OUT", "--quiet"},
         "a.pdf",
         b,
         "out/a.pdf is the input trace " + b.string(),
         {}},
        {"report: the profile through a link",
         {"report", a, b, "-o", "OUT", "--profile", profile},
         "a.pdf",
         profile,
         "out/a.pdf is the profile " + profile.string() + ", which this run reads",
         {}},
        {"report: the profile",
         {"report", a, "--profile", profile, "-o", profile},
         "",
         {},
         "is the profile " + profile.string(),
         {}},
        {"report: the profile as the combined document",
         {"report", a, b, "--profile", profile, "--combined", profile},
         "",
         {},
         "is the profile",
         {}},
        {"report: a fibre's page over the profile",
         {"report", a, b, "--profile", profile, "-o", "LINK"},
         "fibre.pdf",
         profile,
         "fibre.pdf is the profile",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        if (!c.link.empty())
            fs::create_symlink(c.target, out / c.link);
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(arg == "OUT" ? out.string() : arg == "LINK" ? (out / c.link).string() : arg);
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(slurp(a) == slurp(demo)) << a << " was changed";
        EXPECT_TRUE(slurp(b) == slurp(demo)) << b << " was changed";
        EXPECT_EQ(slurp(profile), profileText);
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename() != c.link)
                written.push_back(entry.path().filename().string());
        EXPECT_EQ(written, c.written);
    }
    fs::remove_all(dir);
}

TEST(Cli, FileNamesKeepTheirBytes)
{
    // Latin-1 bytes that are not UTF-8: the files are found and written under those bytes.
    const fs::path dir = scratch();
    const std::string input = (dir / "caf\xe9.sor").string();
    const std::string output = (dir / "r\xe9p.pdf").string();
    fs::copy_file(demo, input, fs::copy_options::overwrite_existing);
    CliRun r = cli({"report", input, "-o", output});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(output).rfind("%PDF-", 0), 0u);
    CliRun plot = cli({"plot", input, "--output=" + (dir / "\xe9.png").string()});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_TRUE(fs::exists(dir / "\xe9.png"));
    CliRun dump = cli({"dump", input});
    EXPECT_EQ(dump.status, 0) << dump.err;
    fs::remove_all(dir);
}

TEST(Cli, DumpThatCannotBeWrittenFails)
{
    // /dev/full takes no byte: the reason is said and the exit status is 1.
    const std::string command = quote(TRACELUME_CLI) + " dump " + quote(demo) + " >/dev/full 2>&1";
    FILE* pipe = popen(("sh -c " + quote(command + "; echo $?")).c_str(), "r");
    std::string out;
    std::array<char, 256> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    pclose(pipe);
    EXPECT_EQ(out, "1\n");
}

TEST(Cli, WrongUsageIsRefusedBeforeAnyWork)
{
    const fs::path dir = scratch() / "usage";
    fs::create_directories(dir / "empty");
    const std::string out = (dir / "out").string();
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        // An empty output is never the current or the root folder.
        {{"report", demo, demo, "--combined", ""}, "--combined needs a file name"},
        {{"report", demo, "-o", ""}, "-o needs a file or folder name"},
        {{"plot", demo, "--output="}, "-o needs a file or folder name"},
        {{"report", demo, demo, "-o", out, "--combined", out + ".pdf"}, "cannot be used together"},
        {{"report", (dir / "empty").string(), "-o", (dir / "out.pdf").string()}, "--combined"},
        // "--" ends the options; anything else that starts with dashes is named, not cut.
        {{"dump", "---"}, "Unknown option '---'."},
        {{"summary", "--fiber-no", "9223372036854775807", demo}, "from 0 to 999999999"},
        {{"summary", "--fiber-no", "1e19", demo}, "from 0 to 999999999"},
        {{"report", demo, demo, "-o", out, "--fiber-no", "9223372036854775807"}, "from 0 to 999999999"},
        // A single report checks the batch's values too, and reads numbers one way.
        {{"report", demo, "-o", out + ".pdf", "--jobs", "0"}, "--jobs takes a number from 1 to 64"},
        {{"report", demo, "-o", out + ".pdf", "--max-reflectance", "-35dB"}, "takes a number of dB"},
        {{"summary", demo, "--max-reflectance", "-35,5"}, "takes a number of dB"},
        {{"report", demo, "-o", out + ".pdf", "--max-splice-loss"}, "Missing value after '--max-splice-loss'."},
        {{"dump", demo, "--quiet"}, "Unknown option '--quiet'."},
        // The other end is of the same kind as FILE: a trace, or a folder of them.
        {{"report", demo, "--other-end", (dir / "empty").string(), "-o", out + ".pdf"}, "--other-end names a folder"},
        {{"summary", demo, demo, "--other-end", demo}, "--other-end pairs one FILE"},
    };
    for (const auto& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    }
    // Nothing was written anywhere, the root folder included.
    EXPECT_FALSE(fs::exists(dir / "out")) << "no output folder";
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    EXPECT_FALSE(fs::exists(fs::path("/") / "demo.pdf"));

    for (const auto& args : {std::vector<std::string>{"summary", "--", demo}, {"summary", demo, "--"}}) {
        CliRun dashes = cli(args);
        EXPECT_EQ(dashes.status, 0) << dashes.err;
        EXPECT_NE(dashes.out.find("demo.sor"), std::string::npos);
    }
    fs::remove_all(dir);
}

TEST(Cli, BatchNamesAndMessages)
{
    const fs::path dir = scratch() / "batch";
    fs::create_directories(dir);
    // A folder whose name is not UTF-8 is a batch input, and an output folder keeps its bytes.
    const fs::path in = dir / "in\xff";
    fs::create_directories(in);
    fs::copy_file(demo, in / "a.sor", fs::copy_options::overwrite_existing);
    const fs::path out = dir / "fold\xff";
    CliRun r = cli({"report", in.string(), "-o", out.string(), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out / "a.pdf"));

    // The combined document may not replace one of its traces: refused before any trace is worked on.
    CliRun same = cli({"report", in.string(), "--combined", (in / "a.sor").string()});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("is the input trace"), std::string::npos) << same.err;
    EXPECT_EQ(same.err.find("a.sor: failed"), std::string::npos) << same.err;

    // A name that is not there is said, whatever the command.
    CliRun missing = cli({"summary", "/nonexistent"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("/nonexistent"), std::string::npos) << missing.err;
    fs::remove_all(dir);
}

namespace {
std::string pdfText(const std::string& pdf); // the document's text, "" without pdftotext
} // namespace

TEST(Cli, OneFibresWavelengthsMakeOnePageOtherFibresAreRefused)
{
    const fs::path dir = scratch() / "group";
    fs::create_directories(dir);
    const auto trace = [&](const std::string& name, const std::string& fiberId, std::uint16_t nm) {
        sortest::FiberAtWavelength f;
        f.fiberId = fiberId;
        f.wavelength = nm;
        f.events = {{1500, 0.1}};
        std::ofstream(dir / name, std::ios::binary) << sortest::fiberTrace(f);
        return (dir / name).string();
    };
    const std::string a1310 = trace("A1310.sor", "F01", 1310);
    const std::string a1550 = trace("A1550.sor", "F01", 1550);
    const std::string b1550 = trace("B1550.sor", "F02", 1550);
    const std::string pdf = (dir / "A.pdf").string();
    const CliRun one = cli({"report", a1310, a1550, "-o", pdf});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(fs::exists(pdf));
    // Against a profile each wavelength is judged, each failure named with its wavelength.
    std::ofstream(dir / "tight.json") << R"({"name": "tight", "max_splice_loss_db": 0.05})";
    const std::string judgedPdf = (dir / "judged.pdf").string();
    const CliRun judged = cli({"report", a1310, a1550, "--profile", (dir / "tight.json").string(), "-o", judgedPdf});
    EXPECT_EQ(judged.status, 0) << judged.err;
    const std::string judgedText = pdfText(judgedPdf);
    if (!judgedText.empty()) {
        EXPECT_NE(judgedText.find("FAIL: 1310 nm: splice loss at 1,500 m 0.10 dB > 0.05 dB; 1550 nm: splice loss"),
                  std::string::npos)
            << judgedText;
    }

    const struct {
        std::string second;
        std::string message;
    } refused[] = {{b1550, "not traces of one fibre"}, {a1310, "are both at 1310 nm"}};
    for (const auto& c : refused) {
        fs::remove(pdf);
        const CliRun r = cli({"report", a1310, c.second, "-o", pdf});
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find("A1310.sor and " + fs::path(c.second).filename().string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(pdf));
    }
    fs::remove_all(dir);
}

TEST(Cli, HelpAndVersionThatCannotBeWrittenFail)
{
    for (const std::string args : {"--help", "--version", "report --help"}) {
        const std::string command = quote(TRACELUME_CLI) + " " + args + " >/dev/full 2>/dev/null";
        FILE* pipe = popen(("sh -c " + quote(command + "; echo $?")).c_str(), "r");
        std::array<char, 64> buf{};
        const std::size_t n = fread(buf.data(), 1, buf.size(), pipe);
        pclose(pipe);
        EXPECT_EQ(std::string(buf.data(), n), "1\n") << args;
    }
}

TEST(Cli, EditSavesTracesWithNewTexts)
{
    const fs::path dir = scratch() / "edit";
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    const std::string a = (dir / "a.sor").string();
    const std::string b = (dir / "b.sor").string();
    fs::copy_file(demo, a);
    fs::copy_file(demo, b);

    // One trace to a new file: the saved trace reads back with the new texts, the
    // input is untouched, and the change is reported.
    const std::string out = (dir / "fixed.sor").string();
    CliRun one = cli({"edit", a, "-o", out, "--location-a", "Exchange", "--cable-id", "K-7"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("Location A"), std::string::npos) << one.err;
    EXPECT_EQ(slurp(a), slurp(demo));
    CliRun dumped = cli({"dump", out});
    EXPECT_NE(dumped.out.find("\"LocationA\":\"Exchange\""), std::string::npos);
    EXPECT_NE(dumped.out.find("\"CableID\":\"K-7\""), std::string::npos);
    EXPECT_NE(dumped.out.find("\"ChecksumOk\":true"), std::string::npos);

    // Several traces into a folder, one of them missing: the others are still saved.
    CliRun several =
        cli({"edit", a, (dir / "missing.sor").string(), b, "-o", (dir / "out").string(), "--operator", "Ann"});
    EXPECT_EQ(several.status, 1);
    EXPECT_NE(several.err.find("missing.sor: failed"), std::string::npos) << several.err;
    EXPECT_TRUE(fs::exists(dir / "out" / "a.sor"));
    EXPECT_TRUE(fs::exists(dir / "out" / "b.sor"));

    // In place: each input replaced by its edited copy.
    CliRun inPlace = cli({"edit", a, b, "--in-place", "--comment", "checked"});
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_NE(cli({"dump", b}).out.find("\"Comment\":\"checked\""), std::string::npos);

    // A trace whose stored checksum does not match is not saved unless that is accepted,
    // and the saved trace's line still says so: its new checksum would hide the damage.
    std::string damaged = slurp(demo);
    damaged[damaged.size() - 20] ^= 0x01; // a sample near the end
    const std::string bad = (dir / "damaged.sor").string();
    std::ofstream(bad, std::ios::binary) << damaged;
    const std::string kept = (dir / "kept.sor").string();
    const std::string note = "the checksum did not match before this edit: the file may have been damaged";
    CliRun refusedSave = cli({"edit", bad, "-o", kept, "--comment", "x"});
    EXPECT_EQ(refusedSave.status, 1);
    EXPECT_NE(refusedSave.err.find("damaged.sor: failed: " + note), std::string::npos) << refusedSave.err;
    EXPECT_FALSE(fs::exists(kept));
    CliRun accepted = cli({"edit", bad, "-o", kept, "--comment", "x", "--accept-checksum-mismatch"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(accepted.err.find("saved as " + kept + ": Comment"), std::string::npos) << accepted.err;
    EXPECT_NE(accepted.err.find("\"x\"; " + note), std::string::npos) << accepted.err;
    EXPECT_EQ(slurp(bad), damaged);

    // Outputs that would lose something, and incomplete requests.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } refused[] = {
        {{"edit", a, "-o", a}, 1, "is the input trace"},
        {{"edit", a, "-o", "/dev/null"}, 1, "failed"},
        {{"edit", a}, 2, "edit needs -o OUT.sor, -o FOLDER or --in-place"},
        {{"edit", a, "--in-place", "-o", out}, 2, "cannot be used together"},
        {{"edit", a, b, "-o", out}, 2, "several traces need an existing folder"},
    };
    for (const auto& c : refused) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    fs::remove_all(dir);
}

namespace {

// The numbers that follow every `"key":` in a JSON text, in order (null as NaN).
std::vector<double> numbersOf(const std::string& json, const std::string& key)
{
    std::vector<double> values;
    const std::string pattern = "\"" + key + "\":";
    for (std::size_t at = json.find(pattern); at != std::string::npos; at = json.find(pattern, at + 1)) {
        const std::string rest = json.substr(at + pattern.size(), 32);
        values.push_back(rest.starts_with("null") ? std::nan("") : std::strtod(rest.c_str(), nullptr));
    }
    return values;
}

std::string pdfText(const std::string& pdf)
{
    FILE* pipe = popen(("pdftotext -layout " + quote(pdf) + " - 2>/dev/null").c_str(), "r");
    std::string text;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        text.append(buf.data(), n);
    pclose(pipe);
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A trace of 8 km at `wavelength` with its launch, a splice and its end stored as
// key events (positions in metres from this trace's start, losses in dB).
std::string pairTrace(std::uint16_t wavelength, double spliceAt, double spliceLoss, double totalLoss)
{
    using namespace sortest;
    GenFields gen;
    gen.wavelength = wavelength;
    FxdFields fxd;
    fxd.actualWavelength = static_cast<std::uint16_t>(wavelength * 10);
    const auto event = [](std::uint16_t number, double metres, const char* type, double loss, double reflectance) {
        EventFields e;
        e.number = number;
        e.travelTime = static_cast<std::uint32_t>(std::lround(metres * 1.468 / 0.029979181901)); // 0.1 ns
        e.type = type;
        e.spliceLoss = static_cast<std::int16_t>(std::lround(loss * 1000));
        e.reflectance = static_cast<std::int32_t>(std::lround(reflectance * 1000));
        return e;
    };
    KeyEventFields ke;
    ke.events = {event(1, 0, "1F9999LS", 0, -40), event(2, spliceAt, "0F9999LS", spliceLoss, 0),
                 event(3, 8000, "1E9999LS", 0, -14)};
    ke.totalLoss = static_cast<std::int32_t>(std::lround(totalLoss * 1000));
    return SorBuilder()
        .add("GenParams", genParamsBody(gen))
        .add("SupParams", supParamsBody({}))
        .add("FxdParams", fxdParamsBody(fxd))
        .add("KeyEvents", keyEventsBody(ke))
        .add("DataPts", dataPtsBody(std::vector<std::uint16_t>(100, 5000)))
        .build();
}

} // namespace

// --events: the summary, the single report, the batch and edit take the analysis'
// events where asked, and for a trace that stores none.
TEST(Cli, EventsFromTheAnalysis)
{
    const fs::path dir = scratch() / "events";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string bare = (dir / "bare.sor").string(); // the demo trace without key events
    std::ofstream(bare, std::ios::binary) << sortest::demoTraceWithoutEvents();

    const CliRun analysed = cli({"analyse", bare});
    ASSERT_EQ(analysed.status, 0) << analysed.err;
    const std::vector<double> positions = numbersOf(analysed.out, "Position");
    const std::vector<double> totalLoss = numbersOf(analysed.out, "TotalLoss");
    ASSERT_GE(positions.size(), 4u) << analysed.out; // launch, splice, connector, end
    ASSERT_EQ(totalLoss.size(), 1u);
    ASSERT_FALSE(std::isnan(totalLoss[0]));

    // Summary: auto and analysed take the analysis, stored the trace's nothing.
    for (const char* choice : {"auto", "analysed"}) {
        const CliRun s = cli({"summary", bare, "--format", "json", "--events", choice});
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_NE(s.out.find("\"events\":" + std::to_string(positions.size())), std::string::npos) << s.out;
        ASSERT_EQ(numbersOf(s.out, "total_loss_db").size(), 1u);
        EXPECT_NEAR(numbersOf(s.out, "total_loss_db")[0], totalLoss[0], 0.0011) << s.out;
        EXPECT_NEAR(numbersOf(s.out, "fiber_length_m")[0], positions.back(), 0.01) << s.out;
    }
    const CliRun stored = cli({"summary", bare, "--format", "json", "--events", "stored"});
    EXPECT_NE(stored.out.find("\"events\":0,"), std::string::npos) << stored.out;
    EXPECT_NE(stored.out.find("\"total_loss_db\":null"), std::string::npos) << stored.out;
    // A trace with events keeps them under auto; analysed replaces them.
    EXPECT_NE(cli({"summary", demo, "--format", "json"}).out.find("\"total_loss_db\":2.43,"), std::string::npos);
    const CliRun demoAnalysed =
        cli({"summary", demo, "--format", "json", "--events", "analysed", "--end-threshold", "4"});
    EXPECT_NEAR(numbersOf(demoAnalysed.out, "total_loss_db")[0],
                numbersOf(cli({"analyse", demo, "--end-threshold", "4"}).out, "TotalLoss")[0], 0.0011);

    // Reports: the analysed one lists the events, says where they come from, and its
    // "Loss" box holds the analysed total; the instrument's events have no note.
    const std::string note = "Events found by Tracelume's analysis";
    const std::string report = (dir / "bare.pdf").string();
    const CliRun r = cli({"report", bare, "-o", report});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = pdfText(report);
    if (text.empty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_NE(text.find(note), std::string::npos) << text;
    EXPECT_NE(text.find("splice loss 0.05 dB, reflectance -65.0 dB, end of fibre 3.0 dB"), std::string::npos) << text;
    EXPECT_EQ(occurrences(text, "F9999LS") + occurrences(text, "E9999LS"), positions.size()) << text;
    char loss[32];
    std::snprintf(loss, sizeof loss, "%.2f dB", totalLoss[0]);
    EXPECT_NE(text.find(loss), std::string::npos) << loss << "\n" << text;

    const std::string stock = (dir / "demo.pdf").string();
    ASSERT_EQ(cli({"report", demo, "-o", stock}).status, 0);
    EXPECT_EQ(pdfText(stock).find(note), std::string::npos);

    // The batch: the note on the analysed trace's page alone; the summary page counts its events.
    const std::string combined = (dir / "all.pdf").string();
    const CliRun b = cli({"report", bare, demo, "--combined", combined, "--quiet", "--splice-threshold", "0.2"});
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string all = pdfText(combined);
    EXPECT_EQ(occurrences(all, note), 1u) << all;
    EXPECT_NE(all.find("splice loss 0.20 dB"), std::string::npos) << all;

    // edit --events analysed: the analysis stored as the trace's key events, which then
    // read back as the analysis found them.
    const std::string saved = (dir / "saved.sor").string();
    const CliRun e = cli({"edit", bare, "-o", saved, "--events", "analysed"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.err.find("key events: 0 stored -> " + std::to_string(positions.size()) + " analysed"),
              std::string::npos)
        << e.err;
    const CliRun dumped = cli({"dump", saved});
    const std::vector<double> locations = numbersOf(dumped.out, "EventLocM");
    ASSERT_EQ(locations.size(), positions.size()) << dumped.out;
    for (std::size_t i = 0; i < locations.size(); ++i)
        EXPECT_NEAR(locations[i] / 1e5, positions[i], 0.05) << i; // one time step is 2 cm
    EXPECT_NEAR(numbersOf(dumped.out, "TotalLoss")[0], totalLoss[0], 0.0011);
    EXPECT_NE(dumped.out.find("\"ChecksumOk\":true"), std::string::npos);
    fs::remove_all(dir);
}

TEST(Cli, BidirPrintsThePairOrSaysWhyNot)
{
    fs::path dir = scratch();
    const fs::path a = dir / "F07-A.sor", b = dir / "F07-B.sor", other = dir / "F07-B-1310.sor";
    // A splice between unlike fibres: 0.5 dB from A, a 0.3 dB gain from B, 0.1 dB in truth.
    std::ofstream(a, std::ios::binary) << pairTrace(1550, 3000, 0.5, 3.0);
    std::ofstream(b, std::ios::binary) << pairTrace(1550, 5000, -0.3, 3.2);
    std::ofstream(other, std::ios::binary) << pairTrace(1310, 5000, -0.3, 3.2);

    CliRun r = cli({"bidir", a.string(), b.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    std::size_t at = 0;
    for (const char* piece :
         {"{\"Events\":[{\"Position\":0,\"Kind\":\"launch\",\"LossAB\":null,\"LossBA\":null,\"Loss\":null,"
          "\"ReflectanceAB\":-40,\"ReflectanceBA\":-14,\"Reflectance\":-14,\"OneSided\":false}",
          "\"Kind\":\"non-reflective\",\"LossAB\":0.5,\"LossBA\":-0.3,\"Loss\":0.1,", "\"Kind\":\"end\"",
          "],\"FiberLength\":", "\"FiberLengthAB\":", "\"FiberLengthBA\":",
          "\"TotalLoss\":3.1,\"TotalLossAB\":3,\"TotalLossBA\":3.2,\"MatchTolerance\":10.211,\"Shift\":0,"
          "\"Warnings\":[]}\n"}) {
        const std::size_t found = r.out.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << r.out;
        at = found;
    }

    CliRun refused = cli({"bidir", a.string(), other.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_NE(refused.err.find("cannot pair " + a.string() + " with " + other.string() +
                               ": they are measured at different wavelengths (1550 nm and 1310 nm)"),
              std::string::npos)
        << refused.err;
}

namespace {

// One link "measured" from both ends, with the events each end's instrument stores:
// a splice between fibres of different backscatter (0.10 dB in truth, 0.60 dB from A,
// a 0.40 dB gain from B), a connector, and a faint splice that only A's instrument
// lists. The totals carry half the backscatter step each way.
void writePair(const fs::path& a, const fs::path& b, std::uint16_t wavelengthB = 1550)
{
    pairmodel::Link link;
    link.joints = {{3000, 0.10, {}, -1.0}, {5500, 0.30, -45, 0}, {6500, 0.08, {}, 0}};
    const double trueTotal = link.base.attenuation * 8 + 0.48;
    pairmodel::TraceOptions fromA;
    fromA.events = {{0, "1F9999LS", 0, -40},
                    {3000, "0F9999LS", 0.60, {}},
                    {5500, "1F9999LS", 0.30, -45},
                    {6500, "0F9999LS", 0.08, {}},
                    {8000, "1E9999LS", 0, -14}};
    fromA.totalLoss = trueTotal + 0.5;
    pairmodel::TraceOptions fromB;
    fromB.wavelength = wavelengthB;
    fromB.events = {{0, "1F9999LS", 0, -40},
                    {2500, "1F9999LS", 0.30, -47},
                    {5000, "0F9999LS", -0.40, {}},
                    {8000, "1E9999LS", 0, -14}};
    fromB.totalLoss = trueTotal - 0.5;
    std::ofstream(a, std::ios::binary) << pairmodel::traceFile(pairmodel::fromA(link), fromA);
    link.base.seed = 2;
    std::ofstream(b, std::ios::binary) << pairmodel::traceFile(pairmodel::fromB(link), fromB);
}

// Whether a line of `text` holds the parts in this order, each standing alone.
bool lineHolds(const std::string& text, const std::vector<std::string>& parts)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = " " + text.substr(start, end - start) + " ";
        std::size_t at = 0;
        bool all = true;
        for (const auto& part : parts) {
            at = line.find(" " + part + " ", at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += part.size();
        }
        if (all)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

TEST(Cli, FibreMeasuredFromBothEnds)
{
    const fs::path dir = scratch() / "pair";
    fs::remove_all(dir);
    fs::create_directories(dir / "A");
    fs::create_directories(dir / "B");
    writePair(dir / "A" / "F01.sor", dir / "B" / "F01.sor");
    // F02 was measured from end A only.
    writePair(dir / "A" / "F02.sor", dir / "F02-B.sor");
    writePair(dir / "F03-A.sor", dir / "F03-B.sor", 1310);
    const std::string a = (dir / "A" / "F01.sor").string(), b = (dir / "B" / "F01.sor").string();

    // The page: each direction's loss and the average, the one-sided splice marked
    // and explained, the means of length and loss with each direction's beside them.
    const std::string page = (dir / "F01.pdf").string();
    const CliRun r = cli({"report", a, "--other-end", b, "-o", page});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = pdfText(page);
    if (text.empty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(lineHolds(text, {"Non-reflective", "0.60", "-0.40", "0.10"})) << text;
    EXPECT_TRUE(lineHolds(text, {"Reflective", "0.30", "0.30", "0.30", "-45.00"})) << text;
    EXPECT_TRUE(lineHolds(text, {"Non-reflective", "\u2020", "0.08", "0.04"})) << text;
    EXPECT_NE(text.find("\u2020 Seen from one end only"), std::string::npos) << text;
    EXPECT_NE(text.find("Loss A\u2192B [dB]"), std::string::npos) << text;
    EXPECT_NE(text.find("3.28 dB"), std::string::npos) << text;           // the mean total
    EXPECT_NE(text.find("3.78 dB / 2.78 dB"), std::string::npos) << text; // each direction's
    EXPECT_NE(text.find("Length difference"), std::string::npos) << text;
    EXPECT_NE(text.find("8000.01 m / 8000.01 m"), std::string::npos) << text;
    // The link map between the plot and the table draws the averages.
    const auto map = text.find("Link Map");
    ASSERT_NE(map, std::string::npos) << text;
    const std::string strip = text.substr(map, text.find("Event List") - map);
    EXPECT_NE(strip.find("0.10 dB"), std::string::npos) << strip;
    EXPECT_EQ(strip.find("0.60 dB"), std::string::npos) << strip;

    // Against a profile the pair is judged on its averages: the splice that reads 0.60 dB
    // from A passes a 0.15 dB limit at its true 0.10 dB; the connector's 0.30 dB fails 0.25 dB.
    std::ofstream(dir / "acme.json") << R"({"name": "ACME", "max_splice_loss_db": 0.15,
                                           "max_connector_loss_db": 0.25})";
    const std::string judgedPage = (dir / "F01-judged.pdf").string();
    const CliRun judged =
        cli({"report", a, "--other-end", b, "--profile", (dir / "acme.json").string(), "-o", judgedPage});
    ASSERT_EQ(judged.status, 0) << judged.err;
    const std::string judgedText = pdfText(judgedPage);
    EXPECT_NE(judgedText.find("FAIL: connector loss at 5,500 m 0.30 dB > 0.25 dB\n"), std::string::npos) << judgedText;
    const CliRun judgedRows =
        cli({"summary", a, "--other-end", b, "--profile", (dir / "acme.json").string(), "--format", "json"});
    EXPECT_NE(judgedRows.out.find("fail: connector loss at 5,500 m 0.30 dB > 0.25 dB\""), std::string::npos)
        << judgedRows.out;

    // A pair the page cannot be made of: named, both files, nothing written.
    const std::string refusedPage = (dir / "F03.pdf").string();
    const CliRun refused =
        cli({"report", (dir / "F03-A.sor").string(), "--other-end", (dir / "F03-B.sor").string(), "-o", refusedPage});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot pair " + (dir / "F03-A.sor").string() + " with " + (dir / "F03-B.sor").string() +
                               ": they are measured at different wavelengths"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(refusedPage));

    // The folders: F01 paired and averaged, F02 failed with the reason.
    const std::string unpaired = "no trace from end B is named F02.sor";
    const CliRun s = cli({"summary", (dir / "A").string(), "--other-end", (dir / "B").string(), "--format", "json"});
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find(unpaired), std::string::npos) << s.err;
    ASSERT_EQ(numbersOf(s.out, "total_loss_db"), std::vector<double>{3.28}) << s.out;
    EXPECT_EQ(numbersOf(s.out, "worst_splice_loss_db"), std::vector<double>{0.3}) << s.out;
    EXPECT_NEAR(numbersOf(s.out, "fiber_length_m").at(0), 8000, 1) << s.out;
    EXPECT_NE(s.out.find("\"other_end\":" + std::string("\"") + b + "\""), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("\"file\":\"F02.sor\""), std::string::npos) << s.out;

    const fs::path reports = dir / "reports";
    const CliRun batch =
        cli({"report", (dir / "A").string(), "--other-end", (dir / "B").string(), "-o", reports.string(), "--quiet"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find(unpaired), std::string::npos) << batch.err;
    EXPECT_TRUE(fs::exists(reports / "F01.pdf"));
    EXPECT_FALSE(fs::exists(reports / "F02.pdf"));
    const std::string combined = (dir / "all.pdf").string();
    cli({"report", (dir / "A").string(), "--other-end", (dir / "B").string(), "--combined", combined, "--quiet"});
    const std::string all = pdfText(combined);
    EXPECT_TRUE(lineHolds(all, {"F01.sor / F01.sor", "1550", "8000.01", "3.28", "5", "0.30", "-45.00"})) << all;
    EXPECT_NE(all.find(unpaired), std::string::npos) << all;
    EXPECT_TRUE(lineHolds(all, {"0.60", "-0.40", "0.10"})) << all;
    fs::remove_all(dir);
}

// The company beside the title, its logo among the page's images, the cable id typed;
// a logo that cannot be used fails before anything is written, single or batch.
TEST(Cli, ReportsNameTheCompanyAndShowItsLogo)
{
    fs::path dir = scratch();
    const std::string logo = (dir / "logo.png").string();
    QImage image(240, 80, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(QString::fromStdString(logo)));
    const std::string pdf = (dir / "demo.pdf").string();
    CliRun report = cli({"report", demo, "-o", pdf, "--company", "Glasfaser Nord GmbH", "--company-address",
                         "Hafenstraße 7, Kiel", "--logo", logo, "--cable-id", "K-77"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string text = pdfText(pdf);
    if (text.empty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const char* expected : {"Glasfaser Nord GmbH", "Hafenstraße 7, Kiel", "K-77", "Signature:"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    FILE* list = ::popen(("pdfimages -list '" + pdf + "'").c_str(), "r");
    ASSERT_NE(list, nullptr);
    std::string images;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), list) != nullptr)
        images += buffer.data();
    ::pclose(list);
    EXPECT_NE(images.find(" 240    80 "), std::string::npos) << images; // the logo beside the plot

    const std::string notAnImage = (dir / "logo.txt").string();
    std::ofstream(notAnImage) << "text\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"report", demo, "-o", (dir / "bad.pdf").string(), "--logo", notAnImage},
          std::vector<std::string>{"report", demo, demo, "-o", (dir / "folder").string(), "--logo", notAnImage},
          std::vector<std::string>{"report", demo, "-o", (dir / "bad.pdf").string(), "--logo",
                                   (dir / "missing.png").string()}}) {
        CliRun bad = cli(args);
        EXPECT_EQ(bad.status, 1) << bad.err;
        EXPECT_NE(bad.err.find("the logo"), std::string::npos) << bad.err;
        EXPECT_FALSE(fs::exists(dir / "bad.pdf"));
        EXPECT_FALSE(fs::exists(dir / "folder"));
    }
    // The logo is a file the run reads: no report replaces it.
    CliRun over = cli({"report", demo, "-o", logo, "--logo", logo});
    EXPECT_NE(over.status, 0);
    EXPECT_TRUE(QImage(QString::fromStdString(logo)).size() == QSize(240, 80));
    fs::remove_all(dir);
}
