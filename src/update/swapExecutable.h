#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace update {

struct SwapPaths {
    QString executable; // the running program's file
    QString newFile;    // ".NAME.new" beside it
    QString oldFile;    // ".NAME.old" beside it
};

SwapPaths swapPathsFor(const QString& executablePath);

// A new build on its way into place, held in ".NAME.new" beside the
// executable: the download is written there as it arrives, read back through
// a read-only mapping for the checks, and finally renamed over the executable.
// Unless install() succeeded, the file is removed again on destruction.
class StagedExecutable {
public:
    explicit StagedExecutable(const QString& executablePath);
    ~StagedExecutable();
    StagedExecutable(const StagedExecutable&) = delete;
    StagedExecutable& operator=(const StagedExecutable&) = delete;

    // Creates ".NAME.new" afresh (mode 0600): a stale file or link of that
    // name is removed first, and nothing that appears there meanwhile is
    // followed or reused. A folder that cannot be written is said to be so.
    std::optional<QString> create();
    std::optional<QString> append(QByteArrayView bytes);
    qint64 size() const { return size_; }

    // Everything appended, mapped read-only; valid until install() or the end.
    std::optional<QString> map();
    QByteArrayView bytes() const
    {
        return mapping_ ? QByteArrayView(static_cast<const char*>(mapping_), size_) : QByteArrayView();
    }

    // Makes the file executable (0755), gives it the modification time
    // `modified` (or now, when `modified` is in the future), writes it to disk and swaps it in: the executable is moved
    // aside to ".NAME.old" (a stale one is removed first), the new file takes
    // its name, and the old file is moved back if that fails. Finally
    // ".NAME.old" is deleted.
    std::optional<QString> install(const QDateTime& modified);

private:
    void unmap();

    SwapPaths paths_;
    int fd_ = -1;
    bool created_ = false;
    qint64 size_ = 0;
    void* mapping_ = nullptr;
    bool installed_ = false;
};

} // namespace update
