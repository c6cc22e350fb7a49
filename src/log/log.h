// The reader's two diagnostic channels: the logger (standard error, each line
// prefixed with the local date and time) and plain lines (standard output, or
// standard error for tools whose standard output carries data).
#pragma once

#include <string_view>

namespace logging {

// "YYYY/MM/DD HH:MM:SS message" on standard error.
void logLine(std::string_view message);
// "message" on the plain channel.
void plainLine(std::string_view message);

// "YYYY/MM/DD HH:MM:SS message" on standard error, only when the environment variable
// TRACELUME_DEBUG is set (to anything but "0"): what a developer needs, not a user.
void debugLine(std::string_view message);
// Shows or hides debug lines whatever the environment says.
void setDebugLines(bool shown);

// Sends plain lines to standard error instead of standard output.
void setPlainLinesToStderr(bool toStderr);

// Drops every diagnostic line; for the fuzz target and benchmarks, which decode
// thousands of broken or identical files.
void setDiagnosticsSilenced(bool silenced);

} // namespace logging
