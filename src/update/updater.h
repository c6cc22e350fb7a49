#pragma once

#include "update/answerHandoff.h"
#include "update/buildVersion.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVersionNumber>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QThread;

namespace update {

// Our own bound: no build of the program comes near it, so a larger
// download is a fault of the server and is abandoned.
inline constexpr qint64 kMaxExecutableBytes = 512LL * 1024 * 1024;

// Our own bound: a request that receives nothing for this long has failed.
inline constexpr std::chrono::milliseconds kInactivityTimeout{60000};

// How the new executable is started after an accepted restart.
struct RestartCommand {
    QString program;
    QStringList arguments; // without the program name
    QString workingDirectory;
    QProcessEnvironment environment;
};

// Starts the program as a detached process that inherits our standard
// input, output and error. The reason it failed, or nullopt.
std::optional<QString> startDetached(const RestartCommand& command);

// The command-line arguments this process was started with, without the
// program name, exactly as given (before the toolkit removed its own).
QStringList originalArguments();

// Everything the check shows to the user; every member must be set. Every
// call comes from the background check: an implementation must reach widgets
// only on the user-interface thread and must not block. qtUpdateUi() shows
// Qt's dialogs over the main window.
struct UpdateUi {
    // A yes/no question; the answer goes into `answer`, once.
    std::function<void(const QString& title, const QString& message, std::shared_ptr<AnswerHandoff> answer)> ask;
    // A progress dialog whose Cancel button calls `cancel` (on the
    // user-interface thread).
    std::function<void(std::function<void()> cancel)> showProgress;
    // total <= 0: the server announced no length.
    std::function<void(qint64 received, qint64 total)> setProgress;
    std::function<void()> hideProgress;
    std::function<void(const QString& message)> showError;
    // Something the user should know that is no error.
    std::function<void(const QString& message)> showNotice;
    std::function<void()> quitApplication;
};

struct UpdaterConfig {
    QUrl updateUrl; // https only, see allowLoopbackHttp
    // The running program's file; its time is a hint of the local build's date
    // (a download is installed only if the version built into it is newer).
    QString executablePath;
    // A download is installed only when it carries a newer version than this.
    QVersionNumber currentVersion = runningVersion();
    QByteArray publicKey; // 32 bytes, Ed25519
    QStringList restartArguments;
    // Where the last offer dealt with (declined, not newer, installed) is
    // remembered, so that it is not offered again: an ini file, or the
    // program's own settings when empty.
    QString settingsPath;
    qint64 maxExecutableBytes = kMaxExecutableBytes;
    std::chrono::milliseconds inactivityTimeout = kInactivityTimeout; // per request
    // Lets tests serve http from 127.0.0.1. The program's own set-up never
    // sets it, and the program has no setting that could.
    bool allowLoopbackHttp = false;
    std::function<std::optional<QString>(const RestartCommand&)> startProcess = startDetached;
};

enum class CheckOutcome { NotNewer, Declined, Failed, RestartDeclined, Restarted, Cancelled };

struct CheckResult {
    CheckOutcome outcome = CheckOutcome::Cancelled;
    std::optional<QString> error; // set with Failed
};

// The dialog texts of the check.
inline constexpr const char* kQuestionTitle = "Application Update";
inline constexpr const char* kOfferMessage = "New version found\n\nDo you wish to update?\n";
inline constexpr const char* kRestartMessage = "The application was updated.\nDo you wish to restart it?\n";
inline constexpr const char* kProgressTitle = "Application update";
inline constexpr const char* kProgressLabel = "Downloading update";
inline constexpr const char* kProgressCancel = "Cancel";

// The settings that remember the last offer dealt with: the server's date of the
// build, its version (empty when the offer was declined before the download)
// and what became of it ("declined", "not newer", "installed").
inline constexpr const char* kOfferDateKey = "update/lastOffer/date";
inline constexpr const char* kOfferVersionKey = "update/lastOffer/version";
inline constexpr const char* kOfferOutcomeKey = "update/lastOffer/outcome";

// One update check on a background thread: HEAD, offer, signature and
// executable download (streamed to a file beside the executable),
// verification of the signature, the file format and the version, swap,
// restart question and restart.
class Updater : public QObject {
    Q_OBJECT
public:
    // Why the configuration cannot be used, or nullopt.
    static std::optional<QString> validate(const UpdaterConfig& config);

    Updater(UpdaterConfig config, UpdateUi ui, QObject* parent = nullptr);
    ~Updater() override;

    void start(); // returns at once
    // Ends the check soon: aborts the request in flight and answers an open
    // question with "no". Safe from any thread.
    void cancel();
    bool wait(int msecs); // true when the check has ended
    CheckResult result() const;

signals:
    void finished();
    void cancelRequested();

private:
    struct Fetch;
    // Takes each piece of a body as it arrives; an error aborts the request.
    using Sink = std::function<std::optional<QString>(QByteArrayView)>;

    CheckResult run();
    Fetch fetch(QNetworkAccessManager& network, const QByteArray& verb, const QUrl& url,
                const QByteArray& ifModifiedSince, qint64 limit, const Sink& sink, bool showProgress);
    bool ask(const char* message);
    CheckResult fail(const QString& error);

    UpdaterConfig config_;
    UpdateUi ui_;
    std::function<void()> cancelFromUi_; // made on the owner's thread, called there
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<AnswerHandoff> openQuestion_; // guarded by mutex_
    CheckResult result_;                          // guarded by mutex_
};

} // namespace update
