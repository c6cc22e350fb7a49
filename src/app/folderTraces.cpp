#include "app/folderTraces.h"

#include "app/dialogs.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace app {
namespace {

// Whether `a` comes before `b` with runs of digits compared as numbers and letters
// without regard to case: "fibre2" < "fibre10" < "Fibre11".
// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
bool namesInOrder(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Leading zeros do not count; then the longer run is the larger number.
            QStringView numberA = QStringView(a).mid(startA, i - startA);
            QStringView numberB = QStringView(b).mid(startB, j - startB);
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0'))
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0'))
                numberB = numberB.mid(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int c = numberA.compare(numberB); c != 0)
                return c < 0;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // the same but for case or zeros: any fixed order
}

} // namespace

QStringList tracesInFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    QStringList names = dir.entryList({QLatin1String(kTraceFilePattern)}, QDir::Files | QDir::Readable);
    std::sort(names.begin(), names.end(), namesInOrder);
    QStringList paths;
    for (const QString& name : names)
        paths << dir.absoluteFilePath(name);
    return paths;
}

std::optional<QString> neighbourTrace(const QString& current, int step)
{
    const QFileInfo info(current);
    const QStringList traces = tracesInFolder(info.absolutePath());
    const qsizetype at = traces.indexOf(info.absoluteFilePath());
    if (at < 0)
        return std::nullopt;
    const qsizetype next = at + step;
    if (next < 0 || next >= traces.size())
        return std::nullopt;
    return traces[next];
}

} // namespace app
