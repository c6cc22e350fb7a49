/*
 * Checks the writing of output files against a real file system. writeAtomically must either put
 * the complete new contents in place, keeping what belonged to the old file, or leave the old file
 * untouched and give the system's reason. checkOutput must refuse targets that would overwrite
 * something the run reads or that are not regular files. The tests share one scratch folder per
 * process, so they use different names in it, and they change process-wide settings such as the
 * umask and the file size limit, which they put back.
 */
#include "outfile/outputFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path scratch()
{
    // The static makes the folder once, on the first call, and later calls return the same path.
    // Anything left under the same process number is removed first.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tracelume-outfile-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string slurp(const fs::path& p)
{
    // A file that cannot be opened reads as an empty string, so a comparison with the expected
    // contents still fails.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next line runs.
    std::ofstream(p, std::ios::binary) << bytes;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The process's umask as the kernel reports it, read without changing it.
std::string umaskNow()
{
    // The umask call returns the old mask only by setting a new one, which would disturb the
    // writers running in other threads.
    std::ifstream status("/proc/self/status");
    // In "Umask:\t0027" the search starts at index 6, just after the colon, and skips the tab,
    // which leaves "0027".
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return line.substr(line.find_first_not_of(" \t", 6));
    return "?";
}

mode_t modeOf(const fs::path& p)
{
    // Zeroed, so a failed stat gives mode 0 and not a random one.
    struct stat info {};
    ::stat(p.c_str(), &info);
    // Keeps the nine permission bits and the set-user-ID, set-group-ID and sticky bits, and drops
    // the file type.
    return info.st_mode & 07777;
}

std::vector<std::string> hiddenFiles(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("."))
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(OutputFile, WritesNewAndReplacesOldKeepingPermissionsAndFollowingLinks)
{
    const fs::path file = scratch() / "new.pdf";
    ASSERT_EQ(outfile::writeAtomically(file, "first"), std::nullopt);
    EXPECT_EQ(slurp(file), "first");

    ::chmod(file.c_str(), 0640);
    // The second write meets an existing file whose mode was changed on purpose, so the mode must
    // come from that file and not from the defaults for a new one.
    ASSERT_EQ(outfile::writeAtomically(file, "second"), std::nullopt);
    EXPECT_EQ(slurp(file), "second");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const fs::path link = scratch() / "link.pdf";
    fs::create_symlink(file, link);
    // Writing through the link must change the file it points to. Renaming a new file over the
    // link itself would leave "second" in the target.
    ASSERT_EQ(outfile::writeAtomically(link, "third"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(slurp(file), "third");

    for (const auto& entry : fs::directory_iterator(scratch()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "no temporary file is left";
}

// A trace saved in place by root keeps the owner and group it had, as it keeps its
// mode (set-group-ID included, which giving a file away would clear).
TEST(OutputFile, AReplacedFileKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    const fs::path file = scratch() / "owned.sor";
    put(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
    // The mode is set after the owner because chown may clear the set-group-ID bit. The numbers
    // 1234 and 5678 need no matching accounts.
    ASSERT_EQ(::chmod(file.c_str(), 02640), 0);
    ASSERT_EQ(outfile::writeAtomically(file, "new"), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
    EXPECT_EQ(info.st_mode & 07777, 02640u);
    EXPECT_EQ(slurp(file), "new");
}

TEST(OutputFile, RefusesWhatIsNotARegularFileAndTheInputItself)
{
    const fs::path trace = scratch() / "t.sor";
    put(trace, "trace bytes");
    // A hard link shares the file but not the name, so comparing paths would miss it. The dotted
    // path and the symbolic link are two more ways to name the same trace.
    const fs::path hardLink = scratch() / "hard.sor";
    fs::create_hard_link(trace, hardLink);
    const fs::path softLink = scratch() / "soft.pdf";
    fs::create_symlink(trace, softLink);
    const fs::path fifo = scratch() / "fifo";
    // A plain open of a FIFO for writing waits for a reader, and none exists here, so a writer
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = scratch() / "folder";
    fs::create_directories(folder);
    const std::string dotted = (scratch() / "." / "t.sor").string();

    const struct {
        std::string output;
        std::string says;
    } cases[] = {
        {trace.string(), "is the input trace"},    {dotted, "is the input trace"},
        {hardLink.string(), "is the input trace"}, {softLink.string(), "is the input trace"},
        {fifo.string(), "not a regular file"},     {"/dev/null", "not a regular file"},
        {folder.string(), "is a folder"},
    };
    for (const auto& c : cases) {
        const auto refused = outfile::checkOutput(c.output, {trace.string()});
        ASSERT_TRUE(refused.has_value()) << c.output;
        EXPECT_TRUE(contains(*refused, c.says)) << *refused;
    }
    // A name that does not exist yet is a valid output.
    EXPECT_EQ(outfile::checkOutput((scratch() / "other.pdf").string(), {trace.string()}), std::nullopt);

    // A file the run reads besides its traces is named as what it is, through a link too.
    const fs::path profile = scratch() / "p.json";
    put(profile, "{}");
    const fs::path toProfile = scratch() / "report.pdf";
    fs::create_symlink(profile, toProfile);
    // The message names the profile's own path even when the output given was the link
    // "report.pdf".
    for (const fs::path& output : {profile, toProfile}) {
        const auto refused =
            outfile::checkOutput(output.string(), {trace.string()}, {{profile.string(), "the profile"}});
        ASSERT_TRUE(refused.has_value()) << output;
        EXPECT_TRUE(contains(*refused, "is the profile " + profile.string() + ", which this run reads")) << *refused;
    }

    // The writer refuses devices, FIFOs and folders by itself and writes nothing.
    for (const char* target : {"/dev/null", fifo.c_str(), folder.c_str()}) {
        // These targets go straight to the writer, without checkOutput before it, so its own
        // refusal is what is tested.
        const auto error = outfile::writeAtomically(target, "x");
        ASSERT_TRUE(error.has_value()) << target;
        EXPECT_TRUE(contains(*error, "cannot write")) << *error;
    }
    EXPECT_EQ(slurp(trace), "trace bytes");
    // lstat looks at the name itself: it must still be a FIFO and not a regular file renamed over
    // it.
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(OutputFile, AFailedWriteSaysTheSystemsReasonAndKeepsTheOldFile)
{
    const fs::path file = scratch() / "big.pdf";
    put(file, "old report");
    // A file-size limit stands in for a full disk: the write fails part-way.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with "File too large",
    // which the writer can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, because an ordinary process could not raise the hard one
    // again. The write of 100000 bytes then passes the limit of 4096.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto error = outfile::writeAtomically(file, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the handler are back in place before the first assertion, as a failed ASSERT
    // leaves the function at once.
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(contains(*error, "File too large")) << *error;
    EXPECT_TRUE(contains(*error, file.string())) << *error;
    EXPECT_EQ(slurp(file), "old report");
    EXPECT_TRUE(hiddenFiles(scratch()).empty()) << "the temporary file is removed";

    // Missing parent folders are an error and are not created.
    const auto missingFolder = outfile::writeAtomically(scratch() / "no" / "such" / "x.pdf", "x");
    ASSERT_TRUE(missingFolder.has_value());
    EXPECT_TRUE(contains(*missingFolder, "No such file or directory")) << *missingFolder;
}

TEST(OutputFile, NewFilesFollowTheUmaskWhichNoWriteEverChanges)
{
    const fs::path dir = scratch() / "umask";
    fs::create_directories(dir);
    // With 027 a new file gets 0666 without those bits, which is 0640.
    const mode_t previous = ::umask(027);
    const std::string expected = umaskNow();
    ASSERT_EQ(expected, "0027");

    // Another thread watches the umask while writers work in parallel, as the batch's workers do.
    std::atomic<bool> done{false};
    // The watcher alone writes this string while it runs, and the test reads it after the join, so
    // it needs no lock. Only the stop flag is shared between running threads.
    std::string seen = expected;
    // The loop ends at the first mask that differs and keeps it, so a brief change is not
    // overwritten by a later good reading.
    std::thread watcher([&] {
        while (!done.load() && seen == expected)
            seen = umaskNow();
    });
    std::vector<std::thread> writers;
    writers.reserve(4);
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&dir, t] {
            // Each writer uses ten names of its own for 300 writes, so a name is created once and
            // then replaced 29 times.
            for (int i = 0; i < 300; ++i)
                outfile::writeAtomically(dir / ("w" + std::to_string(t) + "-" + std::to_string(i % 10) + ".pdf"), "x");
        });
    // The writers are joined first, so the watcher keeps looking until the last write has ended.
    for (auto& w : writers)
        w.join();
    done.store(true);
    watcher.join();
    ::umask(previous);

    EXPECT_EQ(seen, expected) << "a write changed the process's umask";
    const fs::path fresh = dir / "fresh.pdf";
    // A second mask shows that the current one is used each time: 0666 without 077 is 0600, while
    // the file written earlier keeps 0640.
    const mode_t before = ::umask(077);
    ASSERT_EQ(outfile::writeAtomically(fresh, "x"), std::nullopt);
    ::umask(before);
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(modeOf(dir / "w0-0.pdf"), 0640u);
    EXPECT_TRUE(hiddenFiles(dir).empty());
}

TEST(OutputFile, AnyNameTheFileSystemTakesCanBeWritten)
{
    const fs::path dir = scratch() / "long";
    fs::create_directories(dir);
    // The limit is asked of the file system that holds the folder. pathconf returns -1 when it has
    // no answer, which the next check catches.
    const long longest = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    // The longest name in bytes, and one of two-byte letters (Cyrillic) just as long.
    std::string cyrillic;
    // Four bytes are left for ".pdf". With a limit of 255 the loop stops at 250 bytes, which is
    // 125 letters, and the full name has 254.
    while (static_cast<long>(cyrillic.size()) + 2 <= longest - 4)
        cyrillic += "\xd0\xb6";
    for (const std::string& name :
         {std::string(static_cast<std::size_t>(longest - 4), 'a') + ".pdf", cyrillic + ".pdf"}) {
        const fs::path file = dir / name;
        // A temporary name made by adding to such a long name would pass the limit, so the writer
        // has to form it in another way. The second write repeats this with the file already
        // there.
        ASSERT_EQ(outfile::writeAtomically(file, "first"), std::nullopt) << name.size() << " bytes";
        ASSERT_EQ(outfile::writeAtomically(file, "second"), std::nullopt) << name.size() << " bytes";
        EXPECT_EQ(slurp(file), "second");
    }
    EXPECT_TRUE(hiddenFiles(dir).empty());
}
