// What the window remembers between runs, in the application's QSettings: the traces
// opened last, the folders of the open and save dialogs, and (in MainWindow) its
// geometry and tab.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

inline constexpr char kRecentTracesKey[] = "recentTraces";
inline constexpr int kMaxRecentTraces = 10;
inline constexpr char kOpenFolderKey[] = "folders/open";
inline constexpr char kSaveFolderKey[] = "folders/save";
inline constexpr char kWindowGeometryKey[] = "window/geometry";
inline constexpr char kWindowTabKey[] = "window/tab";

// The traces opened last, newest first, at most kMaxRecentTraces.
QStringList recentTraces();
// Puts the trace first in the list (once), dropping the oldest beyond the limit.
void addRecentTrace(const QString& path);
void removeRecentTrace(const QString& path);

// The folder stored under `key`, or "" when none is stored or it no longer exists.
QString rememberedFolder(const char* key);
// Stores the folder that holds `filePath` under `key`.
void rememberFolderOf(const char* key, const QString& filePath);

} // namespace app
