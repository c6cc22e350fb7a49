#include "outfile/outputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outfile {

namespace {

std::string reason(int err)
{
    return std::strerror(err);
}

// The file a write to `path` lands in: the target of a symbolic link, else the path.
std::string resolvedTarget(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path; // a dangling link: the write creates nothing through it
    return resolved;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes, int& err)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates an empty temporary file in `folder` and returns its descriptor (-1 and
// errno on failure), its path in `temp`. The name has a fixed length, so that any
// name the file system takes for the target works, and the file is created with
// the usual mode for a new file (the kernel applies the umask): the process's
// umask is never read by changing it, which would race with other threads.
int createTemporary(const std::string& folder, std::string& temp)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        temp = folder;
        temp += "/.tracelume-";
        for (unsigned char r : random)
            temp += kLetters[r % (sizeof kLetters - 1)];
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno is EEXIST
}

// Whether `path` names the file `out` is (same device and inode).
bool sameFile(const std::string& path, const struct stat& out)
{
    struct stat in {};
    return ::stat(path.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// The replacement's owner and group are the old file's. Only root may give a file
// away; a user may still give it one of their groups. Neither failure stops the
// write: the file then belongs to the writer, as a new file would.
void keepOwner(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

} // namespace

std::optional<std::string> checkOutput(const std::string& output, const std::vector<std::string>& inputs,
                                       const std::vector<ReadFile>& alsoRead)
{
    struct stat out {};
    if (::stat(output.c_str(), &out) != 0)
        return std::nullopt; // nothing there yet (or unreachable: the write says why)
    if (!S_ISREG(out.st_mode)) {
        if (S_ISDIR(out.st_mode))
            return output + " is a folder; give a file name";
        return output + " exists and is not a regular file (a device, FIFO or socket); refusing to replace it";
    }
    for (const auto& input : inputs)
        if (sameFile(input, out))
            return output + " is the input trace " + input + "; choose another output file";
    for (const auto& read : alsoRead)
        if (sameFile(read.path, out))
            return output + " is " + read.what + " " + read.path + ", which this run reads; choose another output file";
    return std::nullopt;
}

std::optional<std::string> writeAtomically(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return std::string("cannot write a file without a name");
    if (auto refused = checkOutput(path))
        return "cannot write " + *refused;
    const std::string target = resolvedTarget(path);

    // The old file's permissions, to give to its replacement.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;

    std::string temp;
    const int fd = createTemporary(folderOf(target), temp);
    if (fd < 0)
        return "cannot create " + path + ": " + reason(errno);

    int err = 0;
    bool ok = writeAll(fd, bytes, err);
    // Owner first: giving a file away clears its set-user-ID and set-group-ID bits, which the mode then restores.
    if (ok && replacing)
        keepOwner(fd, old);
    if (ok && replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
        err = errno;
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return "cannot write " + path + ": " + reason(err);
    }
    return std::nullopt;
}

} // namespace outfile
