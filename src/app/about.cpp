/*
 * Builds the rich text of the About box from the build's version and licence and a fixed table of
 * libraries, and shows it.
 */
#include "app/about.h"

#include "app/appIdentity.h"

#include <QMessageBox>

namespace app {
namespace {

struct Library {
    const char* name;
    const char* license; // SPDX identifier
};

// Every library linked into the installed programs.
constexpr Library kLibraries[] = {
    {"Qt", "LGPL-3.0"}, {"libharu", "Zlib"}, {"libpng", "Libpng"}, {"libsodium", "ISC"}, {"zlib", "Zlib"},
};

QString licenseName(const QString& spdx)
{
    // Only this identifier is spelled out; another one is shown as it stands.
    if (spdx == QLatin1String("GPL-3.0-or-later"))
        return QStringLiteral("GNU General Public License, version 3 or any later version (GPL-3.0-or-later); "
                              "Tracelume comes with no warranty");
    return spdx;
}

} // namespace

QString aboutText()
{
    QString libraries;
    for (const Library& library : kLibraries) {
        QString name = QLatin1String(library.name);
        // qVersion() tells the Qt the program runs with, which can differ from the one it was
        // compiled against.
        if (name == QLatin1String("Qt"))
            name += QLatin1Char(' ') + QLatin1String(qVersion());
        libraries += QStringLiteral("<li>%1 (%2)</li>").arg(name, QLatin1String(library.license));
    }
    // Version and licence are escaped because the text is HTML; `libraries` is not, as it carries
    // its own list tags.
    return QStringLiteral("<h3>Tracelume %1</h3>"
                          "<p>Opens OTDR traces (.sor), shows the trace and its events and writes PDF reports.</p>"
                          "<p>Licence: %2</p>"
                          "<p>Built with these libraries (licence):</p><ul>%3</ul>")
        .arg(buildVersion().toHtmlEscaped(), licenseName(buildLicense()).toHtmlEscaped(), libraries);
}

void showAbout(QWidget* parent)
{
    QMessageBox::about(parent, QLatin1String(kAboutTitle), aboutText());
}

} // namespace app
