// tracelume [FILE]: the desktop program. Opens FILE, a trace, once the window shows.
#include "app/appIcon.h"
#include "app/appIdentity.h"
#include "app/commandLine.h"
#include "app/dialogs.h"
#include "app/mainWindow.h"
#include "update/update.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A file-size limit (a quota) fails a report's write with "File too large" instead of ending the window.
    std::signal(SIGXFSZ, SIG_IGN);
    const app::CommandLine command = app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Answered before Qt starts, so that they work without a display.
    if (command.error) {
        std::fprintf(stderr, "tracelume: %s\n%s", command.error->toLocal8Bit().constData(), app::kUsage);
        return 2;
    }
    if (command.showHelp) {
        std::fputs(app::kUsage, stdout);
        return 0;
    }
    if (command.showVersion) {
        std::printf("tracelume %s\n", app::buildVersion().toUtf8().constData());
        return 0;
    }

    int qtArgc = 1; // only the program's name reaches Qt
    QApplication application(qtArgc, argv);
    app::applyAppIdentity(app::buildAppId());
    application.setWindowIcon(app::applicationIcon());

    app::MainWindow window(app::qtDialogs());
    window.restoreWindowState();
    if (update::updaterEnabled())
        update::CheckForUpdate(&application, &window);
    window.show();
    // From the event loop, so that a read error's dialog stands over the shown window.
    if (command.file)
        QTimer::singleShot(0, &window, [&window, file = *command.file] { window.openLocalFile(file); });
    application.exec();
    return 0;
}
