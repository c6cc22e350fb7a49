/*
 * Builds the download address of the running build by filling a path template with the system,
 * architecture, suffix and name of the executable. updateAddress() gets the values from
 * currentPlaceholders(), has fillUrlTemplate() insert them and puts the scheme and host in front.
 * On the systems and architectures listed here the preprocessor fixes the values, so they describe
 * the target of the build.
 */
#include "update/updateAddress.h"

#include <QSysInfo>

namespace update {
namespace {

QString currentOs()
{
#if defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("darwin");
#elif defined(Q_OS_FREEBSD)
    return QStringLiteral("freebsd");
#else
    return QSysInfo::kernelType().toLower();
#endif
}

// The short architecture names that download servers commonly use for builds.
QString currentArch()
{
#if defined(__x86_64__) || defined(_M_X64)
    return QStringLiteral("amd64");
#elif defined(__i386__) || defined(_M_IX86)
    return QStringLiteral("386");
#elif defined(__aarch64__) || defined(_M_ARM64)
    return QStringLiteral("arm64");
#elif defined(__arm__)
    return QStringLiteral("arm");
#elif defined(__riscv) && __riscv_xlen == 64
    return QStringLiteral("riscv64");
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    return QStringLiteral("ppc64le");
#elif defined(__powerpc64__)
    return QStringLiteral("ppc64");
#elif defined(__s390x__)
    return QStringLiteral("s390x");
#elif defined(__loongarch64)
    return QStringLiteral("loong64");
#else
    return QSysInfo::buildCpuArchitecture();
#endif
}

QString executableSuffix()
{
#if defined(Q_OS_WIN)
    return QStringLiteral(".exe");
#else
    return {};
#endif
}

} // namespace

UrlPlaceholders currentPlaceholders(const QString& executableFileName)
{
    const QString ext = executableSuffix();
    QString name = executableFileName;
    // The suffix is cut in any letter case: on Windows "Tool.EXE" gives "Tool".
    if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive))
        name.chop(ext.size());
    return {currentOs(), currentArch(), ext, name};
}

QString fillUrlTemplate(const QString& urlTemplate, const UrlPlaceholders& values)
{
    QString out;
    qsizetype pos = 0;
    // Copies the literal text up to each "{{", then the value. With os "linux" and arch "amd64",
    // "/a-{{.OS}}-{{ .Arch }}" becomes "/a-linux-amd64".
    while (pos < urlTemplate.size()) {
        const qsizetype open = urlTemplate.indexOf(QStringLiteral("{{"), pos);
        if (open < 0) {
            out += QStringView(urlTemplate).mid(pos);
            break;
        }
        out += QStringView(urlTemplate).mid(pos, open - pos);
        const qsizetype close = urlTemplate.indexOf(QStringLiteral("}}"), open + 2);
        // Returning the template instead of `out` keeps a half-filled result from getting out.
        if (close < 0)
            return urlTemplate;
        const QString name = urlTemplate.mid(open + 2, close - open - 2).trimmed();
        if (name == QLatin1String(".OS"))
            out += values.os;
        else if (name == QLatin1String(".Arch"))
            out += values.arch;
        else if (name == QLatin1String(".Ext"))
            out += values.ext;
        else if (name == QLatin1String(".Executable"))
            out += values.executable;
        else
            return urlTemplate;
        // The scan moves on in the template, so braces inside an inserted value are not expanded.
        pos = close + 2;
    }
    return out;
}

QString updateAddress(const QString& host, const QString& executableFileName)
{
    return QStringLiteral("https://") + host +
           fillUrlTemplate(QString::fromLatin1(kUpdateUrlTemplate), currentPlaceholders(executableFileName));
}

} // namespace update
