#include "update/buildVersion.h"

#include <QString>

#include <algorithm>

namespace update {

// External linkage and a use in runningVersion() keep the marker in every
// program that can update itself.
extern const char kVersionMarker[];
const char kVersionMarker[] = "TRACELUME-VERSION:" TRACELUME_VERSION;

namespace {

constexpr qsizetype kPrefixBytes = sizeof(kVersionMarkerPrefix) - 1;

// The version whose text starts at `text` and ends at a NUL within the bound.
std::optional<QVersionNumber> versionAt(QByteArrayView text)
{
    const qsizetype end = text.first(std::min(text.size(), kMaxVersionTextBytes + 1)).indexOf('\0');
    if (end <= 0)
        return std::nullopt;
    const QByteArrayView digits = text.first(end);
    for (const char c : digits)
        if (!(c >= '0' && c <= '9') && c != '.')
            return std::nullopt;
    qsizetype suffix = 0;
    const QString asText = QString::fromLatin1(digits);
    QVersionNumber version = QVersionNumber::fromString(asText, &suffix);
    if (version.isNull() || suffix != asText.size())
        return std::nullopt;
    return version.normalized();
}

} // namespace

QVersionNumber runningVersion()
{
    // sizeof includes the NUL that ends the version.
    return versionAt(QByteArrayView(kVersionMarker, sizeof(kVersionMarker)).sliced(kPrefixBytes))
        .value_or(QVersionNumber());
}

std::optional<QVersionNumber> embeddedVersion(QByteArrayView bytes)
{
    const QByteArrayView prefix(kVersionMarkerPrefix, kPrefixBytes);
    std::optional<QVersionNumber> found;
    for (qsizetype at = bytes.indexOf(prefix); at >= 0; at = bytes.indexOf(prefix, at + 1)) {
        const std::optional<QVersionNumber> version = versionAt(bytes.sliced(at + kPrefixBytes));
        if (!version)
            continue; // the prefix alone, as a program that searches for it holds it
        if (found && *found != *version)
            return std::nullopt;
        found = version;
    }
    return found;
}

} // namespace update
