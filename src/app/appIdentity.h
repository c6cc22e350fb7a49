// The application's identity: a reverse-domain identifier fixed by the build (for
// example "org.tracelume.Tracelume"). The settings are found through it.
#pragma once

#include <QString>

namespace app {

struct AppIdentity {
    QString organizationDomain; // "tracelume.org"
    QString applicationName;    // "Tracelume"
};

// The last dot-separated part names the application; the parts before it, reversed,
// are the organisation's domain.
AppIdentity appIdentityFromId(const QString& appId);

// The identifier this build was made with.
QString buildAppId();
// The program's version ("0.1.0"), the project's one version number.
QString buildVersion();
// The program's licence as an SPDX identifier, fixed by the build.
QString buildLicense();

// Sets the organisation and application names (and the desktop file name and version) of the
// running QCoreApplication, so that the settings land in the same place on every run.
void applyAppIdentity(const QString& appId);

} // namespace app
