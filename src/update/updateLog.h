#pragma once

#include <QString>

namespace update {

// One logger line on standard error, prefixed with the local date and time
// as "YYYY/MM/DD HH:MM:SS " like every logger line of the program.
void logLine(const QString& text);

} // namespace update
