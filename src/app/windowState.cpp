/*
 * Reads and writes the recent traces and dialog folders in QSettings. Each function makes its own
 * QSettings object and caches nothing; changing the list means reading it, editing it and storing
 * it whole.
 */
#include "app/windowState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace app {
namespace {

void storeRecentTraces(QStringList paths)
{
    while (paths.size() > kMaxRecentTraces)
        paths.removeLast();
    QSettings().setValue(QLatin1String(kRecentTracesKey), paths);
}

} // namespace

QStringList recentTraces()
{
    // A hand-edited file may hold anything under the key; only texts are paths.
    const QVariant value = QSettings().value(QLatin1String(kRecentTracesKey));
    // QSettings can hand a list of one entry back as a plain string, so that counts as a list of
    // one.
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList paths;
    for (const QVariant& item : value.toList())
        if (item.typeId() == QMetaType::QString && !item.toString().isEmpty() && paths.size() < kMaxRecentTraces)
            paths << item.toString();
    return paths;
}

void addRecentTrace(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = recentTraces();
    // Removed before it is put in front, so a trace opened again moves up instead of appearing
    // twice.
    paths.removeAll(absolute);
    paths.prepend(absolute);
    storeRecentTraces(paths);
}

void removeRecentTrace(const QString& path)
{
    QStringList paths = recentTraces();
    // Compared as text: the path must be spelled as recentTraces() gave it.
    paths.removeAll(path);
    storeRecentTraces(paths);
}

QString rememberedFolder(const char* key)
{
    const QString folder = QSettings().value(QLatin1String(key)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolderOf(const char* key, const QString& filePath)
{
    QSettings().setValue(QLatin1String(key), QFileInfo(filePath).absolutePath());
}

} // namespace app
