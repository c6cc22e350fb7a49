/*
 * Reads further trace files and hands them to the plot on top of the open trace. Both entry points
 * go through readOther(), which makes sure a trace is open and reports a failed read, and both put
 * their own refusals in a dialog before the plot is touched. The open trace gets its legend name
 * only when a second one is about to join it.
 */
#include "app/traceOverlays.h"

#include "app/analysisPanel.h"
#include "app/overlayPanel.h"
#include "app/traceSession.h"
#include "app/traceView.h"
#include "bidir/bidir.h"

#include <QFileInfo>

#include <cmath>

namespace app {
namespace {

// The open trace as the plot shows it: at the form's IOR when it was rescaled.
const sor::OtdrRawData* openRecord(const WindowParts& parts)
{
    return parts.session->shown();
}

// Names the open trace in the legend, once there is more than one trace to tell apart.
void nameOpenTrace(const WindowParts& parts, const sor::OtdrRawData& record)
{
    const QString path = QString::fromStdString(parts.session->path());
    parts.plotImage->setTraceName(legendName(path, record));
}

std::optional<sor::OtdrRawData> readOther(const WindowParts& parts, const Dialogs& dialogs, const QString& path,
                                          const char* title)
{
    // Both callers dereference openRecord() after a successful return without testing it again, so
    // they rely on this check.
    if (openRecord(parts) == nullptr || !parts.plotImage->plot()->hasTrace()) {
        dialogs.warn(parts.window, QLatin1String(title), QStringLiteral("Open a trace first."));
        return std::nullopt;
    }
    sor::SorResult read = sor::ReadSorFile(localPath(path));
    sor::logWarnings(read.warnings);
    if (read.error) {
        dialogs.warn(parts.window, QLatin1String(kReadErrorTitle), QString::fromStdString(*read.error));
        return std::nullopt;
    }
    sor::dropFileBytes(read.record);
    // A member of a local is not moved implicitly; without std::move the whole record would be
    // copied.
    return std::move(read.record);
}

} // namespace

QString legendName(const QString& path, const sor::OtdrRawData& record)
{
    QString name = QFileInfo(path).fileName();
    // A wavelength that is not finite and positive is left out. 1549.6 shows as "1550 nm", and
    // with an empty path that is the whole name.
    if (const auto nm = bidir::wavelength(record); nm && std::isfinite(*nm) && *nm > 0)
        name += (name.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("%1 nm").arg(std::round(*nm));
    return name;
}

bool addTraceFile(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    // Checked before the file is read, so a full plot costs no parsing.
    if (parts.plotImage->plot()->model().overlays.size() >= kMaxOverlays) {
        dialogs.warn(parts.window, QLatin1String(kAddTraceTitle),
                     QStringLiteral("The plot holds up to %1 added traces. Remove one first.").arg(kMaxOverlays));
        return false;
    }
    const auto other = readOther(parts, dialogs, path, kAddTraceTitle);
    if (!other)
        return false;
    nameOpenTrace(parts, *openRecord(parts));
    return parts.plotImage->addTrace(legendName(path, *other), *other);
}

bool openOtherEndFile(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    const auto traceBA = readOther(parts, dialogs, path, kOtherEndTitle);
    if (!traceBA)
        return false;
    const sor::OtdrRawData& traceAB = *openRecord(parts);
    const analysis::EventChoice choice = pairChoice(parts);
    const bidir::Result pair =
        bidir::pairTraces(traceAB, bidir::chosenEvents(traceAB, choice), *traceBA,
                          bidir::chosenEvents(*traceBA, choice), {std::nullopt, chosenCords(parts)});
    if (pair.error) {
        dialogs.warn(parts.window, QLatin1String(kOtherEndTitle), QString::fromStdString(*pair.error));
        return false;
    }
    // The limit is tested only when no other end is shown yet, and after the pairing, so a pair
    // that cannot be made is reported first.
    if (!parts.plotImage->showsOtherEnd() && parts.plotImage->plot()->model().overlays.size() >= kMaxOverlays) {
        dialogs.warn(parts.window, QLatin1String(kOtherEndTitle),
                     QStringLiteral("The plot holds up to %1 added traces. Remove one first.").arg(kMaxOverlays));
        return false;
    }
    nameOpenTrace(parts, traceAB);
    parts.plotImage->showOtherEnd(QStringLiteral("B→A: ") + legendName(path, *traceBA), *traceBA, pair, path);
    // The answer comes from the plot itself, not from having reached this line.
    return parts.plotImage->showsOtherEnd();
}

} // namespace app
