/*
 * Formats diagnostic lines and writes them to standard error or standard output. Atomic flags
 * choose the stream and decide whether anything is written, so they can be changed while other
 * threads log. Debug lines pass their own switch first and then logLine, so silencing stops them
 * too.
 */
#include "log/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace logging {

namespace {

std::atomic<bool> plainToStderr{false};
std::atomic<bool> silenced{false};

// The line goes out with its newline in a single fwrite, which keeps lines from different threads
// whole. Flushing makes it visible at once.
void writeLine(std::FILE* stream, std::string_view prefix, std::string_view message)
{
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line.append(prefix).append(message).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

} // namespace

void logLine(std::string_view message)
{
    if (silenced.load())
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[32];
    std::size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
    writeLine(stderr, std::string_view(prefix, n), message);
}

std::atomic<bool>& debugLinesShown()
{
    // From the environment, read once (never changed); setDebugLines overrides it.
    static std::atomic<bool> shown = [] {
        const char* value = std::getenv("TRACELUME_DEBUG");
        // An empty value counts as unset; "false" would still show the lines.
        return value != nullptr && *value != '\0' && std::string_view(value) != "0";
    }();
    return shown;
}

void debugLine(std::string_view message)
{
    if (debugLinesShown().load())
        logLine(message);
}

void setDebugLines(bool shown)
{
    debugLinesShown().store(shown);
}

void plainLine(std::string_view message)
{
    if (silenced.load())
        return;
    writeLine(plainToStderr.load() ? stderr : stdout, {}, message);
}

void setPlainLinesToStderr(bool toStderr)
{
    plainToStderr.store(toStderr);
}

void setDiagnosticsSilenced(bool silence)
{
    silenced.store(silence);
}

} // namespace logging
