// "Save trace as…": the open trace written as a trace file with the form's location
// names (and fibre id and comment where the form holds them) and the events the
// table shows, through the trace writer. The output rules are the report's: never
// the trace that was opened, never a device, FIFO or socket, and written whole or
// not at all.
#pragma once

#include "app/dialogs.h"
#include "app/workflows.h"
#include "sor/writer.h"

#include <QString>

#include <optional>
#include <vector>

namespace app {

inline constexpr char kSaveTraceErrorTitle[] = "Failed saving trace";
inline constexpr char kSaveTraceTitle[] = "Save trace";
inline constexpr char kTraceFileSuffix[] = "sor";
// A trace whose stored checksum did not match is saved only when the user says so,
// and the outcome says it again: the saved file's checksum is valid whatever its data.
inline constexpr char kChecksumMismatchNote[] =
    "The checksum did not match before this edit: the file may have been damaged.";
inline constexpr char kChecksumMismatchQuestion[] =
    "The checksum did not match before this edit: the file may have been damaged. The saved trace gets a valid "
    "checksum over the same data, and will no longer show the damage. Save it anyway?";

// What the save changes: each location, fibre id or comment the form holds and that
// differs from what the trace gave it (an emptied fibre number or remark keeps the
// stored text), and the events when they are Tracelume's or were edited.
sor::TraceEdits traceEdits(const WindowParts& parts);

// The name the save dialog proposes: "<trace name>-edited.sor" beside the trace.
QString suggestedTraceName(const WindowParts& parts);

// Asks where to save and writes there; the path written, nullopt when cancelled or failed.
std::optional<QString> saveTraceAs(const WindowParts& parts, const Dialogs& dialogs);
// Writes the open trace with the form's texts and the shown events to `path`, and tells
// the user the outcome (with the writer's notes). A trace the reader found with a
// checksum that did not match is written only when the user confirms. Returns whether
// it was written.
bool writeTrace(const WindowParts& parts, const Dialogs& dialogs, const QString& path);

// The form's entries, to put back after the saved trace has been opened in its place.
struct FormSnapshot {
    std::vector<QString> entries;
    int tab = 0;
};
FormSnapshot snapshotForm(const WindowParts& parts);
void restoreForm(const WindowParts& parts, const FormSnapshot& snapshot);

// The save dialog (a ".sor" suffix is added to a name typed without it).
std::optional<QString> askSaveTraceFile(QWidget* parent, const QString& suggested);

} // namespace app
