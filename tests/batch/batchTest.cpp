// Many traces at once: order, failures, the combined document, and no partial file.
#include "batch/batch.h"

#include "support/pdfTestSupport.h"
#include "support/sorBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Returns the sample's raw bytes, opened as binary so that no newline is translated. A file that
// cannot be opened gives an empty string instead of an error, which then shows up as wrong counts
// in the tests.
std::string slurpDemo()
{
    std::ifstream in(TRACELUME_SAMPLES_DIR "/demo.sor", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process id keeps test runs that overlap from sharing a folder. The folder is emptied on
// every call, so asking twice for one name within a run discards what the first call's user wrote
// there.
fs::path scratch(const std::string& name)
{
    fs::path dir = fs::temp_directory_path() / ("tracelume-batch-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Traces whose splice losses grow with their number; every fourth one is broken.
std::vector<std::string> traces(const fs::path& dir, int count)
{
    std::vector<std::string> files;
    const std::string demo = slurpDemo();
    for (int i = 0; i < count; ++i) {
        char name[32];
        // Two padded digits keep the names in the order of their numbers, and the tests below rely
        // on names such as f03.sor.
        std::snprintf(name, sizeof name, "f%02d.sor", i);
        const fs::path file = dir / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a batch opens it. The remainder test breaks numbers 3, 7, 11 and so on: 8 traces hold 2
        // broken ones, 3 traces hold none.
        std::ofstream(file, std::ios::binary) << (i % 4 == 3 ? std::string("not a trace") : demo);
        files.push_back(file.string());
    }
    return files;
}

} // namespace

TEST(Batch, OneReportPerTraceInTheSameOrderWhateverTheJobs)
{
    const fs::path in = scratch("in");
    const auto files = traces(in, 8);
    std::vector<std::vector<std::string>> orders;
    // The same files go through one worker and then two, each into a folder of its own, so that
    // the two lists of outcomes can be compared after the loop.
    for (const int jobs : {1, 2}) {
        batch::Options o;
        o.shared.title = "Cable 7";
        o.outputFolder = scratch("out" + std::to_string(jobs)).string();
        o.jobs = jobs;
        std::atomic<bool> cancel{false};
        // A plain counter is enough only as long as the calls to the callback never overlap, even
        // with two workers.
        std::size_t calls = 0;
        const batch::Result r = batch::run(
            files, o,
            [&](std::size_t, std::size_t total, const batch::Outcome&) {
                ++calls;
                EXPECT_EQ(total, files.size());
            },
            cancel);
        EXPECT_EQ(calls, files.size());
        // Of the 8 traces, f03 and f07 are broken, which leaves 6 reports. The progress callback
        // still counts all 8.
        EXPECT_EQ(r.written(), 6u);
        EXPECT_EQ(r.failed(), 2u);
        EXPECT_FALSE(r.cancelled);
        std::vector<std::string> order;
        for (const auto& outcome : r.outcomes) {
            // The suffix makes the comparison of the two runs cover which traces failed as well as
            // their order.
            order.push_back(outcome.row.file + (outcome.error ? " failed" : ""));
            EXPECT_TRUE(outcome.error || fs::exists(outcome.output)) << outcome.output;
        }
        orders.push_back(order);
        EXPECT_FALSE(fs::exists(fs::path(o.outputFolder) / "f03.pdf")) << "nothing is written for a bad trace";
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0].front(), "f00.sor");
    EXPECT_EQ(orders[0][3], "f03.sor failed");
}

TEST(Batch, CombinedDocumentHasTheSummaryThenAPagePerTrace)
{
    if (!pdftest::haveTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const fs::path in = scratch("combined");
    const auto files = traces(in, 4); // three good, one broken
    batch::Options o;
    o.shared.title = "Cable 7";
    o.shared.project = "Riverside ring";
    o.shared.customer = "Stadtwerke Nord";
    o.combinedPath = (in / "all.pdf").string();
    // All three good traces exceed this limit, and the two that cannot be read count as failed
    // too, hence the "0 pass, 5 fail" expected in the summary.
    o.thresholds.maxSpliceLoss = 0.4; // the demo's 0.42 dB splice is over it
    o.jobs = 2;
    // This path is not among the files handed to the run; it arrives with its reason already
    // known. Its outcome comes before those of the 4 files, which makes 5 in all.
    o.unreadable = {{(in / "gone.sor").string(), "No such file or directory"}};
    std::atomic<bool> cancel{false};
    const batch::Result r = batch::run(files, o, {}, cancel);
    ASSERT_FALSE(r.combinedError) << *r.combinedError;
    ASSERT_EQ(r.outcomes.size(), files.size() + 1);
    EXPECT_EQ(r.outcomes.front().error, "No such file or directory");
    // The two failures are gone.sor and the broken f03.sor. Neither gets a page, so the document
    // has the summary and three traces: 4 pages.
    EXPECT_EQ(r.failed(), 2u);
    const auto info = pdftest::runTool("pdfinfo '" + o.combinedPath + "'").value_or("");
    EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
    const auto summary = pdftest::runTool("pdftotext -layout -f 1 -l 1 '" + o.combinedPath + "' -").value_or("");
    EXPECT_NE(summary.find("Summary"), std::string::npos) << summary;
    // The newline right after the word ties this to a row ending in the verdict, which "failed:"
    // with its reason cannot satisfy.
    EXPECT_TRUE(std::regex_search(summary, std::regex(R"(\sfail\n)"))) << summary;
    EXPECT_NE(summary.find("failed:"), std::string::npos) << summary;
    EXPECT_TRUE(std::regex_search(summary, std::regex(R"(gone\.sor\s.*failed: No such file)"))) << summary;
    // It opens with the job, what the traces were judged against and how many passed.
    for (const char* fact : {"Riverside ring", "Stadtwerke Nord", "splice loss \u2264 0.40 dB", "0 pass, 5 fail"})
        EXPECT_NE(summary.find(fact), std::string::npos) << fact << "\n" << summary;
    EXPECT_TRUE(std::regex_search(summary, std::regex(R"(Profile:[\s\S]*none)"))) << summary;
    for (const auto& outcome : r.outcomes)
        EXPECT_TRUE(outcome.error || outcome.row.spliceFails) << outcome.row.file;

    // Every page's footer counts the whole document; the summary's names the document and
    // what all traces share, a trace's page that trace.
    const std::string shared =
        R"(Instrument: Tracelume Demo OTDR SN TL-000001, module SM-1550 SN MOD-0001 .*Operator: J\. Novak +)";
    // Indexed by page number less one: the summary carries the document's own name, then come the
    // good traces. The dots are escaped because the names become part of a regular expression.
    const char* names[] = {"all\\.pdf", "f00\\.sor", "f01\\.sor", "f02\\.sor"};
    for (int page = 1; page <= 4; ++page) {
        const auto text = pdftest::runTool("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                           std::to_string(page) + " '" + o.combinedPath + "' -")
                              .value_or("");
        // A dot in the expression does not match a newline, so the name, the shared facts and the
        // page count must all stand on one line of the footer.
        EXPECT_TRUE(std::regex_search(text, std::regex(std::string(names[page - 1]) + " .*" + shared + "Page " +
                                                       std::to_string(page) + " of 4\n")))
            << text;
    }
}

// Work on one trace that throws, as the trace is loaded or as its page is made, fails
// that trace alone with the reason; the others are written, alone or combined.
TEST(Batch, WorkThatThrowsFailsItsTraceAlone)
{
    const fs::path in = scratch("throws");
    const auto files = traces(in, 3); // three good traces
    const struct {
        const char* name;
        int failingCall; // 1: as the trace is loaded, 2: as its page is made
        std::function<void()> raise;
        bool combined;
        // The expected text depends on what is thrown: running out of memory has its own wording,
        // a standard exception adds its message, and a thrown int has no message to add.
        const char* reason;
    } cases[] = {
        {"out of memory while loading", 1, [] { throw std::bad_alloc(); }, false,
         "out of memory while working on the trace"},
        {"an error while making the page", 2, [] { throw std::runtime_error("disk on fire"); }, false,
         "unexpected error while working on the trace: disk on fire"},
        {"anything thrown, combined", 2, [] { throw 42; }, true, "unexpected error while working on the trace"},
    };
    for (const auto& c : cases) {
        batch::Options o;
        // The first two cases share a folder name, but it is emptied each time, so a report left
        // by one case cannot affect the next.
        const fs::path out = scratch(std::string("throws-out-") + (c.combined ? "combined" : "one"));
        o.outputFolder = out.string();
        if (c.combined)
            o.combinedPath = (out / "all.pdf").string();
        o.jobs = 2;
        std::atomic<int> calls{0};
        o.onTraceWork = [&](const std::string& path) {
            // The counter moves only for the second trace, because the path is compared first.
            // With a failing call of 2, the first call passes at count 1 and the second throws. It
            // is atomic since the hook may run on worker threads.
            if (path == files[1] && ++calls == c.failingCall)
                c.raise();
        };
        std::atomic<bool> cancel{false};
        const batch::Result r = batch::run(files, o, {}, cancel);
        ASSERT_EQ(r.outcomes.size(), files.size()) << c.name;
        EXPECT_EQ(r.outcomes[1].row.file, "f01.sor") << c.name;
        EXPECT_EQ(r.outcomes[1].error, c.reason) << c.name;
        // The reason must reach both the outcome and its row.
        EXPECT_EQ(r.outcomes[1].row.error, c.reason) << c.name;
        EXPECT_EQ(r.failed(), 1u) << c.name;
        if (c.combined) {
            EXPECT_FALSE(r.combinedError) << c.name;
            // One failed trace does not spoil the combined document: it is still written and
            // reports no error of its own.
            EXPECT_TRUE(fs::exists(o.combinedPath)) << c.name;
        } else {
            EXPECT_EQ(r.written(), 2u) << c.name;
            EXPECT_FALSE(fs::exists(out / "f01.pdf")) << c.name;
        }
    }
}

TEST(Batch, CancelledBeforeTheStartWritesNothing)
{
    const fs::path in = scratch("cancel");
    const auto files = traces(in, 3);
    batch::Options o;
    o.outputFolder = (in / "out").string();
    // The folder must exist beforehand, as fs::is_empty throws for a path that is not there.
    fs::create_directories(o.outputFolder);
    o.combinedPath.clear();
    // The flag is already set when the run begins, so no trace may get as far as a report.
    std::atomic<bool> cancel{true};
    const batch::Result r = batch::run(files, o, {}, cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(fs::is_empty(o.outputFolder));
}

// The umask belongs to the whole process, so a worker that changed it even briefly would alter the
// permissions of files that other threads create at that moment.
TEST(Batch, ParallelWorkersLeaveTheUmaskAlone)
{
    const fs::path in = scratch("umask");
    const auto files = traces(in, 16);
    batch::Options o;
    o.outputFolder = (in / "out").string();
    fs::create_directories(o.outputFolder);
    o.jobs = 4;
    // A mask of 027 takes write from the group and everything from others: 0666 becomes 0640, the
    // mode expected of each report below.
    const mode_t previous = ::umask(027);
    std::atomic<bool> cancel{false};
    const batch::Result r = batch::run(files, o, {}, cancel);
    // The umask can only be read by setting it, so this one call both restores the earlier value
    // and returns what the run left behind.
    const mode_t after = ::umask(previous);

    EXPECT_EQ(after, 027u) << "the umask was changed while the workers wrote";
    // Of 16 traces, numbers 3, 7, 11 and 15 are broken.
    EXPECT_EQ(r.written(), 12u);
    for (const auto& outcome : r.outcomes) {
        if (outcome.error)
            continue;
        struct stat info {};
        ASSERT_EQ(::stat(outcome.output.c_str(), &info), 0);
        // The mask drops the file type bits from st_mode, leaving the permissions to compare.
        EXPECT_EQ(info.st_mode & 07777, 0640u) << outcome.output;
    }
}
