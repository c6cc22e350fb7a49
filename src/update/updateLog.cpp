/*
 * Writes a time-stamped line to standard error in the local 8-bit encoding and flushes it at once.
 */
#include "updateLog.h"

#include <QDateTime>

#include <cstdio>

namespace update {

void logLine(const QString& text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    const QByteArray line = (stamp + u' ' + text + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace update
