// tracelume-cli under a file-size limit and the signals that end a batch: no
// hidden temporary file is left, finished reports stay whole, the status says why.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The process id in the path keeps test processes running at once apart. An existing directory is
// deleted first, so a loop that asks for the same name again starts each case with an empty one.
fs::path scratch(const std::string& name)
{
    fs::path dir = fs::temp_directory_path() / ("tracelume-signals-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string and raises no error, so callers that
// compare contents must rule that out themselves.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// tracelume-cli started in a child, its standard error on a pipe (which no file-size limit touches).
struct Child {
    pid_t pid = -1;
    // The read end of the pipe, open until finish() closes it; each started child goes to finish()
    // once.
    int err = -1;
};

// The limit is set after the fork, so it binds the child alone and the test itself can go on
// writing files of any size.
Child start(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = ::fork();
    // This branch never returns into the test: execv replaces the process, or _exit ends it with
    // 127 without running the exit handlers copied from the parent.
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        // Soft and hard limit are set together, so an unprivileged child cannot raise its own
        // limit again.
        const struct rlimit limit {
            fileSizeLimit, fileSizeLimit
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The pointers refer to strings in the child's own copy of memory, which lasts until execv
        // has taken them over.
        std::vector<char*> argv{const_cast<char*>(TRACELUME_CLI)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TRACELUME_CLI, argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

// Waits for the child; its exit status (-signal when a signal ended it) and standard error.
std::pair<int, std::string> finish(const Child& child)
{
    std::string err;
    char buf[4096];
    // Standard error is drained before waitpid, because a child that fills the pipe would block
    // and never exit. The loop ends when the last write end closes, which is why start() closes
    // the parent's copy.
    for (ssize_t n; (n = ::read(child.err, buf, sizeof buf)) > 0;)
        err.append(buf, static_cast<std::size_t>(n));
    ::close(child.err);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), err};
}

// Each file holds the same bytes under another name, t0.sor onwards, so the outputs made from them
// can be compared with one another.
std::vector<std::string> traces(const fs::path& dir, int count)
{
    const std::string demo = slurp(std::string(TRACELUME_SAMPLES_DIR) + "/demo.sor");
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path file = dir / ("t" + std::to_string(i) + ".sor");
        std::ofstream(file, std::ios::binary) << demo;
        files.push_back(file.string());
    }
    return files;
}

// Names with a leading dot are listed too, which is how a leftover temporary file comes to light.
// The order is unspecified.
std::vector<fs::path> filesIn(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        found.push_back(entry.path());
    return found;
}

bool hidden(const fs::path& p)
{
    return p.filename().string().starts_with(".");
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ProcessSignals, AFileSizeLimitFailsEachWriteByNameAndLeavesNothingBehind)
{
    const fs::path in = scratch("limit-in");
    const auto files = traces(in, 3);
    // One output directory serves all four commands: it must be empty after each of them, so
    // nothing needs clearing in between.
    const fs::path out = scratch("limit-out");
    const std::string single = (out / "one.pdf").string();
    const std::string plot = (out / "one.png").string();
    const std::string combined = (out / "all.pdf").string();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> named; // each output the errors must name
    } cases[] = {
        {{"report", files[0], "-o", single}, {single}},
        {{"plot", files[0], "-o", plot}, {plot}},
        {{"report", in.string(), "--combined", combined}, {combined}},
        // The batch goes on after a trace whose report cannot be written.
        {{"report", in.string(), "-o", out.string(), "--jobs", "2"},
         {(out / "t0.pdf").string(), (out / "t1.pdf").string(), (out / "t2.pdf").string()}},
    };
    for (const auto& c : cases) {
        // Going past the limit of 2000 bytes raises SIGXFSZ, which by default ends a process.
        // finish() would report that as a negative number, so status 1 shows that the program
        // outlived the signal and reported the failed write.
        const auto [status, err] = finish(start(c.args, 2000));
        EXPECT_EQ(status, 1) << c.args[0] << " " << c.args.back() << "\n" << err;
        // This is the system's text for EFBIG. The exact count asks for one message for each
        // output, three for the batch, and no repeats.
        EXPECT_EQ(count(err, "File too large"), c.named.size()) << err;
        for (const auto& name : c.named)
            EXPECT_NE(err.find(name), std::string::npos) << name << " not named in\n" << err;
        for (const auto& file : filesIn(out))
            ADD_FAILURE() << file << " was left behind";
    }
}

TEST(ProcessSignals, SignalsStopABatchKeepingFinishedReportsWhole)
{
    const fs::path in = scratch("signal-in");
    traces(in, 60);
    // The statuses are 128 plus the signal's number, so SIGTERM, 15, gives 143. A child killed
    // outright by it would come back from finish() as -15, so these values show that it handled
    // the signal and exited by itself.
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}};
    for (const auto& c : cases) {
        const fs::path out = scratch("signal-out");
        const Child child = start({"report", in.string(), "-o", out.string(), "--jobs", "2"});
        // Wait for the first report, then signal while the others are being written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The deadline keeps a child that writes nothing from hanging the test.
        while (filesIn(out).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::kill(child.pid, c.signal);
        const auto [status, err] = finish(child);

        EXPECT_EQ(status, c.status) << strsignal(c.signal) << "\n" << err;
        EXPECT_NE(err.find("Cancelled"), std::string::npos) << err;
        const auto written = filesIn(out);
        EXPECT_LT(written.size(), 60u) << "the batch stopped early";
        for (const auto& file : written) {
            EXPECT_FALSE(hidden(file)) << file << " was left behind";
            const std::string pdf = slurp(file);
            // A PDF starts with %PDF and closes with %%EOF, so a report cut off while being
            // written lacks the second mark.
            EXPECT_TRUE(pdf.starts_with("%PDF") && pdf.find("%%EOF") != std::string::npos) << file << " is partial";
        }
    }
}

TEST(ProcessSignals, SignalsStopAnEditBetweenTraces)
{
    const fs::path in = scratch("edit-in");
    constexpr int kTraces = 1000;
    traces(in, kTraces);
    // What each saved trace holds: the same edit of the same trace.
    const fs::path reference = scratch("edit-reference");
    const auto [done, doneErr] =
        finish(start({"edit", (in / "t0.sor").string(), "-o", reference.string(), "--comment", "checked"}));
    ASSERT_EQ(done, 0) << doneErr;
    const std::string whole = slurp(reference / "t0.sor");
    // An unreadable reference would be empty too, and the comparisons below would then accept
    // empty outputs.
    ASSERT_FALSE(whole.empty());

    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        const fs::path out = scratch("edit-out");
        const Child child = start({"edit", in.string(), "-o", out.string(), "--comment", "checked"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Hidden files do not count here, so the wait ends only once an output stands under its
        // final name.
        const auto saved = [&] {
            auto files = filesIn(out);
            std::erase_if(files, hidden);
            return !files.empty();
        };
        while (!saved() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(child.pid, c.signal);
        const auto [status, err] = finish(child);

        // Only the last 400 characters of the errors are printed; the min keeps the start of the
        // substring from going below zero when there are fewer.
        EXPECT_EQ(status, c.status) << strsignal(c.signal) << "\n"
                                    << err.substr(err.size() - std::min<std::size_t>(err.size(), 400));
        EXPECT_NE(err.find("stopped: "), std::string::npos);
        const auto written = filesIn(out);
        EXPECT_LT(written.size(), static_cast<std::size_t>(kTraces)) << "the edit stopped early";
        for (const auto& file : written) {
            EXPECT_FALSE(hidden(file)) << file << " was left behind";
            // Byte equality works because the inputs are identical and the comment is the same. It
            // would break if an edit wrote anything that depends on the file's name or the time.
            EXPECT_EQ(slurp(file), whole) << file << " is partial";
        }
    }
}
