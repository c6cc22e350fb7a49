/*
 * Turns the build settings into an updater configuration, checks it and launches the background
 * check. The configuration is validated before an Updater exists, so a bad one ends in a log line.
 * The application object owns the updater, which deletes itself once its check finishes and is
 * cancelled and waited for when the event loop is about to quit.
 */
#include "update/update.h"

#include "log/log.h"
#include "update/qtUpdateUi.h"
#include "update/signature.h"
#include "update/updateAddress.h"
#include "update/updater.h"

#include <QApplication>
#include <QFileInfo>

#include <string_view>

namespace update {

bool updaterEnabled()
{
    return std::string_view(TRACELUME_UPDATER_ENABLED) == "true";
}

void CheckForUpdate(QApplication* app, QWidget* window)
{
    if (!updaterEnabled() || !app)
        return;

    const QString executable = QCoreApplication::applicationFilePath();
    UpdaterConfig config;
    config.updateUrl = QUrl(updateAddress(QStringLiteral(TRACELUME_UPDATE_HOST), QFileInfo(executable).fileName()));
    config.executablePath = executable;
    // A key that does not parse becomes an empty array, whose size validate() then rejects.
    config.publicKey = parsePublicKeyHex(QStringLiteral(TRACELUME_UPDATE_PUBLIC_KEY)).value_or(QByteArray());
    config.restartArguments = originalArguments();

    if (const std::optional<QString> error = Updater::validate(config)) {
        logging::logLine((QStringLiteral("Error while setting up update manager:  ") + *error).toStdString());
        return;
    }

    auto* updater = new Updater(std::move(config), qtUpdateUi(app, window), app);
    updater->setObjectName(QStringLiteral("%1.updater").arg(QStringLiteral(TRACELUME_APP_ID)));
    // The check must not outlive the event loop: an open question or a
    // request in flight would otherwise keep the process from ending.
    QObject::connect(app, &QCoreApplication::aboutToQuit, updater, [updater] {
        updater->cancel();
        // -1 waits without a time limit.
        updater->wait(-1);
    });
    QObject::connect(updater, &Updater::finished, updater, &QObject::deleteLater);
    updater->start();
}

} // namespace update
