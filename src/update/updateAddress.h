#pragma once

#include <QString>

namespace update {

// The download path of a build, behind "https://" and the server's host.
inline constexpr const char* kUpdateUrlTemplate = "/tracelume/tracelume-{{.OS}}-{{.Arch}}{{.Ext}}";

struct UrlPlaceholders {
    QString os;         // "{{.OS}}": "linux", "windows", "darwin", ...
    QString arch;       // "{{.Arch}}": "amd64", "arm64", "386", ...
    QString ext;        // "{{.Ext}}": suffix of executables, "" on Linux
    QString executable; // "{{.Executable}}": the executable's name without that suffix
};

// The values for this build and the given executable file name.
UrlPlaceholders currentPlaceholders(const QString& executableFileName);

// Replaces every "{{.Name}}" (blanks inside the braces allowed) of the four
// placeholders. A template that is malformed or names anything else is
// returned unchanged, as a whole.
QString fillUrlTemplate(const QString& urlTemplate, const UrlPlaceholders& values);

// "https://" + host + the filled template.
QString updateAddress(const QString& host, const QString& executableFileName);

} // namespace update
