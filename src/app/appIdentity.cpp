/*
 * Splits a dotted application id into a name and a domain and registers both with Qt, which a
 * default-constructed QSettings uses to find its storage, so applyAppIdentity has to run before
 * one is created.
 */
#include "app/appIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>

#ifndef TRACELUME_APP_ID
#error "TRACELUME_APP_ID must be defined by the build"
#endif
#if !defined(TRACELUME_VERSION) || !defined(TRACELUME_LICENSE)
#error "TRACELUME_VERSION and TRACELUME_LICENSE must be defined by the build"
#endif

namespace app {

AppIdentity appIdentityFromId(const QString& appId)
{
    QStringList parts = appId.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // An empty id, or one of dots alone, leaves no parts, and takeLast needs a non-empty list.
    if (parts.isEmpty())
        return {};
    AppIdentity identity;
    identity.applicationName = parts.takeLast();
    // "org.example.Viewer" gives the name "Viewer" and the domain "example.org"; an id without
    // dots leaves the domain empty.
    std::reverse(parts.begin(), parts.end());
    identity.organizationDomain = parts.join(QLatin1Char('.'));
    return identity;
}

QString buildAppId()
{
    return QStringLiteral(TRACELUME_APP_ID);
}

QString buildVersion()
{
    return QStringLiteral(TRACELUME_VERSION);
}

QString buildLicense()
{
    return QStringLiteral(TRACELUME_LICENSE);
}

void applyAppIdentity(const QString& appId)
{
    const AppIdentity identity = appIdentityFromId(appId);
    // On Linux the settings use the organisation name as the folder: the domain is stable
    // and unique, where a display name could change.
    QCoreApplication::setOrganizationDomain(identity.organizationDomain);
    QCoreApplication::setOrganizationName(identity.organizationDomain);
    QCoreApplication::setApplicationName(identity.applicationName);
    QCoreApplication::setApplicationVersion(buildVersion());
    // Takes the whole id, since desktops match a window to its desktop entry by that file's base
    // name.
    QGuiApplication::setDesktopFileName(appId);
}

} // namespace app
