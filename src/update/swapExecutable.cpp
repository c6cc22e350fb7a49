#include "update/swapExecutable.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {
namespace {

QString systemError(const QString& what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QString> removeIfPresent(const QString& path)
{
    // Looked up first: on a read-only file system unlink fails with EROFS
    // before it finds out that there is nothing to remove.
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 && errno == ENOENT)
        return std::nullopt;
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    return systemError(QStringLiteral("cannot remove ") + path, errno);
}

bool isNotWritable(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

timespec toTimespec(const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return {static_cast<time_t>(seconds), static_cast<long>((ms - seconds * 1000) * 1000000)};
}

} // namespace

SwapPaths swapPathsFor(const QString& executablePath)
{
    const QFileInfo info(executablePath);
    const QString dir = info.absolutePath() + u'/';
    const QString name = info.fileName();
    return {executablePath, dir + u'.' + name + QStringLiteral(".new"), dir + u'.' + name + QStringLiteral(".old")};
}

StagedExecutable::StagedExecutable(const QString& executablePath) : paths_(swapPathsFor(executablePath)) {}

StagedExecutable::~StagedExecutable()
{
    unmap();
    if (fd_ >= 0)
        ::close(fd_);
    if (created_ && !installed_)
        ::unlink(QFile::encodeName(paths_.newFile).constData());
}

std::optional<QString> StagedExecutable::create()
{
    if (created_)
        return QStringLiteral("%1 is already open").arg(paths_.newFile);
    if (auto error = removeIfPresent(paths_.newFile))
        return error;
    // O_EXCL and O_NOFOLLOW: we never write through a file or link that
    // someone else put there.
    fd_ =
        ::open(QFile::encodeName(paths_.newFile).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && isNotWritable(errno))
        return systemError(QStringLiteral("cannot install updates: the program's folder %1 is not writable")
                               .arg(QFileInfo(paths_.newFile).absolutePath()),
                           errno);
    if (fd_ < 0)
        return systemError(QStringLiteral("cannot create ") + paths_.newFile, errno);
    created_ = true;
    return std::nullopt;
}

std::optional<QString> StagedExecutable::append(QByteArrayView bytes)
{
    if (fd_ < 0 || mapping_)
        return QStringLiteral("%1 is not open for writing").arg(paths_.newFile);
    const char* data = bytes.data();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return systemError(QStringLiteral("cannot write ") + paths_.newFile, n < 0 ? errno : EIO);
        data += n;
        left -= static_cast<size_t>(n);
        size_ += n;
    }
    return std::nullopt;
}

std::optional<QString> StagedExecutable::map()
{
    if (fd_ < 0)
        return QStringLiteral("%1 is not open").arg(paths_.newFile);
    if (mapping_ || size_ == 0) // nothing to map in an empty file
        return std::nullopt;
    void* mapping = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapping == MAP_FAILED)
        return systemError(QStringLiteral("cannot read back ") + paths_.newFile, errno);
    mapping_ = mapping;
    return std::nullopt;
}

void StagedExecutable::unmap()
{
    if (mapping_)
        ::munmap(mapping_, static_cast<size_t>(size_));
    mapping_ = nullptr;
}

std::optional<QString> StagedExecutable::install(const QDateTime& modified)
{
    if (fd_ < 0)
        return QStringLiteral("%1 is not open").arg(paths_.newFile);
    unmap();
    // A server's clock can be wrong; a file time in the future would make every
    // later build look older than this one.
    const timespec times[2] = {{0, UTIME_OMIT}, toTimespec(std::min(modified, QDateTime::currentDateTimeUtc()))};
    if (::fchmod(fd_, 0755) != 0 || ::futimens(fd_, times) != 0 || ::fsync(fd_) != 0)
        return systemError(QStringLiteral("cannot write ") + paths_.newFile, errno);
    // A file still open for writing cannot be started ("text file busy").
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return systemError(QStringLiteral("cannot write ") + paths_.newFile, errno);

    const QByteArray exe = QFile::encodeName(paths_.executable);
    const QByteArray newFile = QFile::encodeName(paths_.newFile);
    const QByteArray oldFile = QFile::encodeName(paths_.oldFile);
    if (auto error = removeIfPresent(paths_.oldFile))
        return error;
    if (::rename(exe.constData(), oldFile.constData()) != 0)
        return systemError(QStringLiteral("cannot move ") + paths_.executable + QStringLiteral(" aside"), errno);
    if (::rename(newFile.constData(), exe.constData()) != 0) {
        QString message = systemError(QStringLiteral("cannot move the new file to ") + paths_.executable, errno);
        if (::rename(oldFile.constData(), exe.constData()) != 0)
            message += systemError(QStringLiteral("; restoring the old file from ") + paths_.oldFile +
                                       QStringLiteral(" failed too"),
                                   errno);
        return message;
    }
    installed_ = true;
    // A running program's file can be unlinked on Linux; should it fail
    // anyway, the leading dot keeps it hidden and the next update removes it.
    ::unlink(oldFile.constData());
    return std::nullopt;
}

} // namespace update
