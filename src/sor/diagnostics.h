// The reader's diagnostics. Each is written as a line (a logger line on standard
// error, or a plain line) and also kept in the load's list of warnings, so that
// callers can show them without reading the process's output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sor {

// A logger line ("YYYY/MM/DD HH:MM:SS text") and a warning.
void warn(std::string_view text);
// A plain line and a warning.
void note(std::string_view text);

// While alive, keeps this thread's reader diagnostics in `into`, in order.
class DiagnosticsCollector {
public:
    explicit DiagnosticsCollector(std::vector<std::string>& into);
    ~DiagnosticsCollector();
    DiagnosticsCollector(const DiagnosticsCollector&) = delete;
    DiagnosticsCollector& operator=(const DiagnosticsCollector&) = delete;

private:
    std::vector<std::string>* previous_;
};

} // namespace sor
