// The one main of the test suites that need Qt: a QApplication on the offscreen
// platform (unless told otherwise), UTC as the local zone so that trace times show
// fixed digits, and preferences in a temporary folder of their own.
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
    QCoreApplication::setOrganizationDomain(QStringLiteral("test.tracelume.org"));
    QCoreApplication::setApplicationName(QStringLiteral("TracelumeTest"));

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
