// The traces of one folder, in the order a technician reads a cable's fibres:
// names compared with their numbers as numbers ("fibre2" before "fibre10").
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// Absolute paths of the folder's ".sor" files (any letter case), in that order.
QStringList tracesInFolder(const QString& folder);

// The trace `step` places from `current` in its folder's list; nullopt past either end
// or when `current` is not in the list any more.
std::optional<QString> neighbourTrace(const QString& current, int step);

} // namespace app
