// tracelume: the desktop program. Command-line arguments are ignored.
#include "app/appIcon.h"
#include "app/appIdentity.h"
#include "app/dialogs.h"
#include "app/mainWindow.h"
#include "update/update.h"

#include <QApplication>

int main(int /*argc*/, char** argv)
{
    int qtArgc = 1; // only the program's name reaches Qt
    QApplication application(qtArgc, argv);
    app::applyAppIdentity(app::buildAppId());
    application.setWindowIcon(app::applicationIcon());

    app::MainWindow window(app::qtDialogs());
    if (update::updaterEnabled())
        update::CheckForUpdate(&application, &window);
    window.show();
    application.exec();
    return 0;
}
