#include "sor/diagnostics.h"
#include "sor/hexFields.h"
#include "sor/otdrRawData.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sor {

namespace {

// FNV-1a over every byte: enough to tell two files apart, not a defence against forgery.
std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string systemError(const std::string& path, int err)
{
    return path + ": " + std::strerror(err);
}

// Reads the whole regular file at `path` into `bytes`; the error names the path and the reason.
std::optional<std::string> readWholeFile(const std::string& path, std::string& bytes)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return systemError(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return systemError(path, errno);
    if (S_ISDIR(info.st_mode))
        return systemError(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        return path + ": not a regular file";
    if (info.st_size > kMaxTraceFileSize)
        return path + ": " + std::to_string(info.st_size) +
               " bytes is far larger than any trace file (the limit is 64 MiB)";

    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            int err = errno;
            bytes.clear();
            return systemError(path, err);
        }
        if (n == 0) {
            bytes.clear();
            return path + ": the file shrank while it was being read";
        }
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

} // namespace

SorResult DecodeSor(std::string bytes, const std::string& fileName)
{
    SorResult result;
    std::vector<Warning>& warnings = result.warnings;
    OtdrRawData& d = result.record;
    d.FileName = fileName;
    d.HexContent = toHex(bytes);
    d.ContentSize = bytes.size();
    d.ContentDigest = fnv1a(bytes);
    // The bytes are the hex text decoded again; keep them rather than decoding.
    d.Content = std::move(bytes);

    if (auto error = d.GetOrder(warnings)) {
        result.error = std::move(error);
        return result;
    }
    // Data points and key events need the fixed parameters; the fibre length needs the key events.
    d.getBellCoreVersion(warnings);
    d.getTotalLoss();
    d.getSupParams(warnings);
    d.getGenParams(warnings);
    d.getFixedParams(warnings);
    d.getDataPoints(warnings);
    d.getKeyEvents(warnings);
    d.getFiberLength();
    d.getSetupParams();
    d.getMiscParams();
    d.getViewParams();
    d.getSystemParams();
    d.getAnalysisParams();
    d.getAcqParam();
    d.getChecksum(warnings);
    return result;
}

void dropFileBytes(OtdrRawData& record)
{
    std::string().swap(record.Content);
    std::string().swap(record.HexContent);
}

SorResult ReadSorFile(const std::string& path)
{
    std::string bytes;
    if (auto error = readWholeFile(path, bytes)) {
        SorResult failed;
        failed.record.FileName = path;
        failed.error = std::move(error);
        return failed;
    }
    // Said plainly: a copy that was cut off or never finished writing leaves an empty file.
    if (bytes.empty()) {
        SorResult failed;
        failed.record.FileName = path;
        failed.error = path + " is empty";
        return failed;
    }
    return DecodeSor(std::move(bytes), path);
}

} // namespace sor
