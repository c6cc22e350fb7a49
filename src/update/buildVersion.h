#pragma once

#include <QByteArrayView>
#include <QVersionNumber>

#include <optional>

namespace update {

// Every build carries its version, the project's version number, as the bytes
// "TRACELUME-VERSION:" + "0.1.0" + NUL in its file, so that the update check
// of another build can read it from a download without running it.
inline constexpr char kVersionMarkerPrefix[] = "TRACELUME-VERSION:";
// Our own bound on the digits and dots after the prefix.
inline constexpr qsizetype kMaxVersionTextBytes = 32;

// The version of this build, from its own marker.
QVersionNumber runningVersion();

// The version in a build's bytes: the one marker whose text is a version
// (digits separated by single dots) ended by a NUL. Nothing when no marker
// holds a version, or when markers disagree.
std::optional<QVersionNumber> embeddedVersion(QByteArrayView bytes);

} // namespace update
