/*
 * Reads and writes the application's persistent settings. Reads check or convert the stored type
 * and give an empty value or nullopt for what does not fit, so callers need no error path. Plain
 * writes are handed to QSettings unchecked; storeText() syncs at once and reports a failure, and
 * storeReportSettings() builds on it. The list of recent traces is read, edited and stored whole
 * on each change.
 */
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace app {
namespace {

QVariant storedValue(const char* key)
{
    return QSettings().value(QLatin1String(key));
}

void storeValue(const char* key, const QVariant& value)
{
    QSettings().setValue(QLatin1String(key), value);
}

void storeRecentTraces(QStringList paths)
{
    // The list runs newest first, so the oldest paths go from the end.
    while (paths.size() > kMaxRecentTraces)
        paths.removeLast();
    storeValue(kRecentTracesKey, paths);
}

} // namespace

bool isStored(const char* key)
{
    return QSettings().contains(QLatin1String(key));
}

QString storedText(const char* key)
{
    const QVariant value = storedValue(key);
    // toString() would also turn a stored number or flag into text, so the type is checked first.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QString> storeText(const char* key, const QString& value)
{
    // One object does the write, the sync and the status query, since the status belongs to the
    // object; without sync() a failed write could go unnoticed here.
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return std::nullopt;
    // The settings say only that they failed; the folder tells why.
    const QString file = settings.fileName();
    QString folder = QFileInfo(file).absolutePath();
    // The settings folder may not exist yet, so its nearest existing ancestor is examined: with
    // /a/b/c and /a/b missing and /a present, /a decides. The root is its own parent and would
    // keep the loop running.
    while (!folder.isEmpty() && !QFileInfo::exists(folder) && folder != QStringLiteral("/"))
        folder = QFileInfo(folder).absolutePath();
    QString reason = QStringLiteral("the file cannot be written");
    if (!QFileInfo(folder).isDir())
        reason = QStringLiteral("%1 is not a folder").arg(folder);
    else if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("%1: %2").arg(file, reason);
}

std::optional<double> storedNumber(const char* key)
{
    bool isNumber = false;
    const double value = storedValue(key).toDouble(&isNumber);
    // Text such as "inf" converts without an error, hence the extra test.
    return isNumber && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

void storeNumber(const char* key, std::optional<double> value)
{
    if (value)
        storeValue(key, *value);
    else
        QSettings().remove(QLatin1String(key));
}

QStringList recentTraces()
{
    // A hand-edited file may hold anything under the key; only texts are paths.
    const QVariant value = storedValue(kRecentTracesKey);
    // An INI file can give a list of one back as a plain string.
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
    // Removing first moves a known path instead of doubling it: adding c to a, b, c gives c, a, b.
    paths.removeAll(absolute);
    paths.prepend(absolute);
    storeRecentTraces(paths);
}

void removeRecentTrace(const QString& path)
{
    QStringList paths = recentTraces();
    // The text must match exactly, so pass a path as recentTraces() returned it.
    paths.removeAll(path);
    storeRecentTraces(paths);
}

QString rememberedFolder(const char* key)
{
    const QString folder = storedValue(key).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolderOf(const char* key, const QString& filePath)
{
    storeValue(key, QFileInfo(filePath).absolutePath());
}

QByteArray storedWindowGeometry()
{
    return storedValue(kWindowGeometryKey).toByteArray();
}

std::optional<int> storedWindowTab()
{
    bool isNumber = false;
    const int tab = storedValue(kWindowTabKey).toInt(&isNumber);
    return isNumber ? std::optional<int>(tab) : std::nullopt;
}

bool storedFolderPanelShown()
{
    // A missing key gives an invalid QVariant, which reads as false.
    return storedValue(kFolderPanelKey).toBool();
}

void storeWindowGeometry(const QByteArray& geometry)
{
    storeValue(kWindowGeometryKey, geometry);
}

void storeWindowTab(int tab)
{
    storeValue(kWindowTabKey, tab);
}

void storeFolderPanelShown(bool shown)
{
    storeValue(kFolderPanelKey, shown);
}

ReportSettings storedReportSettings()
{
    return {storedText(kReportCompanyKey), storedText(kReportAddressKey), storedText(kReportLogoKey)};
}

std::optional<QString> storeReportSettings(const ReportSettings& settings)
{
    // Stops at the first failure; texts stored before it stay stored.
    for (const auto& [key, value] :
         {std::pair{kReportCompanyKey, &settings.company}, std::pair{kReportAddressKey, &settings.address},
          std::pair{kReportLogoKey, &settings.logo}})
        if (auto error = storeText(key, *value))
            return error;
    return std::nullopt;
}

} // namespace app
