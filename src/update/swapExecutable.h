#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace update {

struct SwapPaths {
    QString executable; // the running program's file
    QString newFile;    // ".NAME.new" beside it
    QString oldFile;    // ".NAME.old" beside it
};

SwapPaths swapPathsFor(const QString& executablePath);

// Installs already verified bytes as the executable: writes ".NAME.new"
// (mode 0755), moves the executable aside to ".NAME.old", renames the new
// file into place, moving the old file back if that fails, and finally
// deletes ".NAME.old". Stale ".new" and ".old" files are removed first.
// The reason it failed, or nullopt.
std::optional<QString> replaceExecutable(const QString& executablePath, const QByteArray& verifiedBytes);

} // namespace update
