// The window tests: a QApplication on the offscreen platform, UTC as the local zone
// (so trace times show fixed digits), and preferences in a folder of their own.
#include "appIdentity.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QApplication application(argc, argv);

    QTemporaryDir settingsDir;
    if (!settingsDir.isValid())
        return 2;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    app::applyAppIdentity(QStringLiteral("org.tracelume.TracelumeTest"));

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
