// Everything the window remembers between runs, in the application's settings (found
// through the application identity, appIdentity.h): every key it stores and how each
// kind of value is read back. Nothing else in the window opens the settings. The key
// strings are what users' settings files hold: renaming one loses what was stored under it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// The job texts, remembered as they are typed.
inline constexpr char kTesterKey[] = "tester";
inline constexpr char kContactKey[] = "contact";
inline constexpr char kTitleKey[] = "job/title";
inline constexpr char kProjectKey[] = "job/project";
inline constexpr char kCustomerKey[] = "job/customer";

// The report settings: who the reports come from, beside every page's title.
inline constexpr char kReportCompanyKey[] = "report/company";
inline constexpr char kReportAddressKey[] = "report/address";
inline constexpr char kReportLogoKey[] = "report/logo"; // the logo file's path ("": none)

// The menus' choices, as the names their actions carry.
inline constexpr char kTextEncodingKey[] = "textEncoding"; // a name of text::encodings()
inline constexpr char kProfileKey[] = "profile";           // "", a built-in profile's name, or a customer file's path
inline constexpr char kPlotRangeKey[] = "plotRange";       // plot::plotRangeName of the choice

// The analysis thresholds in dB; absent: the trace's own.
inline constexpr char kSpliceThresholdKey[] = "analysis/spliceThreshold";
inline constexpr char kReflectanceThresholdKey[] = "analysis/reflectanceThreshold";
inline constexpr char kEndThresholdKey[] = "analysis/endThreshold";

// The link's cords: their lengths in metres, and 1 when they are used.
inline constexpr char kLaunchCordKey[] = "link/launchCord";
inline constexpr char kReceiveCordKey[] = "link/receiveCord";
inline constexpr char kCordsUsedKey[] = "link/cordsUsed";

// The batch report's pass/fail limits (dB), each under the group; absent: no limit.
inline constexpr char kBatchLimitsGroup[] = "batch/limits";
inline constexpr char kMaxSpliceLossKey[] = "batch/limits/maxSpliceLoss";
inline constexpr char kMaxReflectanceKey[] = "batch/limits/maxReflectance";
inline constexpr char kMaxTotalLossKey[] = "batch/limits/maxTotalLoss";

// The window itself.
inline constexpr char kWindowGeometryKey[] = "window/geometry";
inline constexpr char kWindowTabKey[] = "window/tab";
inline constexpr char kFolderPanelKey[] = "window/folderPanel";
inline constexpr char kRecentTracesKey[] = "recentTraces";
inline constexpr int kMaxRecentTraces = 10;
inline constexpr char kOpenFolderKey[] = "folders/open";
inline constexpr char kSaveFolderKey[] = "folders/save";

// The report settings as stored ("" for each one not set).
struct ReportSettings {
    QString company;
    QString address;
    QString logo; // a PNG or JPEG file's path
};
ReportSettings storedReportSettings();
// Stores them; the error says why they could not be stored.
std::optional<QString> storeReportSettings(const ReportSettings& settings);

// Whether anything is stored under `key`.
bool isStored(const char* key);

// The text stored under `key`, or "" when the key is missing or holds no text (a
// hand-edited file may hold anything).
QString storedText(const char* key);
// Stores the text; the error says why it could not be stored (a folder that cannot be written).
std::optional<QString> storeText(const char* key, const QString& value);

// The finite number stored under `key`, or nullopt.
std::optional<double> storedNumber(const char* key);
// Stores the number, or forgets the key for nullopt.
void storeNumber(const char* key, std::optional<double> value);

// The traces opened last, newest first, at most kMaxRecentTraces.
QStringList recentTraces();
// Puts the trace first in the list (once), dropping the oldest beyond the limit.
void addRecentTrace(const QString& path);
void removeRecentTrace(const QString& path);

// The folder stored under `key`, or "" when none is stored or it no longer exists.
QString rememberedFolder(const char* key);
// Stores the folder that holds `filePath` under `key`.
void rememberFolderOf(const char* key, const QString& filePath);

// The window's geometry as QWidget::saveGeometry gave it ("" for none), its tab (nullopt
// for none) and whether the folder panel was shown (not by default).
QByteArray storedWindowGeometry();
std::optional<int> storedWindowTab();
bool storedFolderPanelShown();
void storeWindowGeometry(const QByteArray& geometry);
void storeWindowTab(int tab);
void storeFolderPanelShown(bool shown);

} // namespace app
