#include "update/swapExecutable.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {
namespace {

QString systemError(const QString& what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QString> removeIfPresent(const QByteArray& path)
{
    if (::unlink(path.constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    return systemError(QStringLiteral("cannot remove ") + QString::fromLocal8Bit(path), errno);
}

// O_EXCL: we never write through a file or link that someone else put there.
std::optional<QString> writeNewFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(QStringLiteral("cannot create ") + QString::fromLocal8Bit(path), errno);
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (error == 0 && ::fchmod(fd, 0755) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(path.constData());
        return systemError(QStringLiteral("cannot write ") + QString::fromLocal8Bit(path), error);
    }
    return std::nullopt;
}

} // namespace

SwapPaths swapPathsFor(const QString& executablePath)
{
    const QFileInfo info(executablePath);
    const QString dir = info.absolutePath() + u'/';
    const QString name = info.fileName();
    return {executablePath, dir + u'.' + name + QStringLiteral(".new"), dir + u'.' + name + QStringLiteral(".old")};
}

std::optional<QString> replaceExecutable(const QString& executablePath, const QByteArray& verifiedBytes)
{
    const SwapPaths paths = swapPathsFor(executablePath);
    const QByteArray exe = QFile::encodeName(paths.executable);
    const QByteArray newFile = QFile::encodeName(paths.newFile);
    const QByteArray oldFile = QFile::encodeName(paths.oldFile);

    if (auto error = removeIfPresent(newFile))
        return error;
    if (auto error = removeIfPresent(oldFile))
        return error;
    if (auto error = writeNewFile(newFile, verifiedBytes))
        return error;

    if (::rename(exe.constData(), oldFile.constData()) != 0) {
        const int e = errno;
        ::unlink(newFile.constData());
        return systemError(QStringLiteral("cannot move ") + paths.executable + QStringLiteral(" aside"), e);
    }
    if (::rename(newFile.constData(), exe.constData()) != 0) {
        const int e = errno;
        QString message = systemError(QStringLiteral("cannot move the new file to ") + paths.executable, e);
        if (::rename(oldFile.constData(), exe.constData()) != 0)
            message += systemError(QStringLiteral("; restoring the old file from ") + paths.oldFile +
                                       QStringLiteral(" failed too"),
                                   errno);
        ::unlink(newFile.constData());
        return message;
    }
    // A running program's file can be unlinked on Linux; should it fail
    // anyway, the leading dot keeps it hidden and the next update removes it.
    ::unlink(oldFile.constData());
    return std::nullopt;
}

} // namespace update
