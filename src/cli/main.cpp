// tracelume-cli: the trace reader, plot and report from the command line.
//
// This program links no toolkit: `dump` starts in a few milliseconds. The commands
// that draw (plot, report) are run by tracelume-cli-draw, which this program
// becomes (exec) with the same arguments.
#include "cli/analyseCommand.h"
#include "cli/usage.h"
#include "json/traceJson.h"
#include "log/log.h"
#include "sor/otdrRawData.h"
#include "summary/traceSummary.h"
#include "text/codePage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char* kDumpHelp = "Usage: tracelume-cli dump [options] FILE\n"
                                  "Prints the decoded trace as one JSON document.\n"
                                  "\n"
                                  "Options:\n"
                                  "  -h, --help  Displays help on commandline options.\n"
                                  "\n"
                                  "Arguments:\n"
                                  "  FILE        the trace file (.sor)\n";

int usageError(const std::string& message)
{
    if (!message.empty())
        std::fprintf(stderr, "tracelume-cli: %s\n", message.c_str());
    std::fputs(cli::kUsage, stderr);
    return cli::kUsageError;
}

// Writes the text and flushes: a full disk, a closed or broken standard output
// means the data did not arrive, and that is said. Returns the error, if any.
std::optional<std::string> writeStandardOutput(std::string_view text)
{
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (written && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return std::nullopt;
    const int err = errno;
    std::string reason = err != 0 ? std::strerror(err) : "write error";
    std::fprintf(stderr, "tracelume-cli: cannot write to standard output: %s\n", reason.c_str());
    return reason;
}

int dumpCommand(int argc, char** argv)
{
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            std::fputs(kDumpHelp, stdout);
            return 0;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("Unknown option '" + std::string(arg.substr(arg.find_first_not_of('-'))) + "'.");
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.size() != 1)
        return usageError(files.empty() ? "missing FILE" : "only one FILE is accepted");

    sor::SorResult result = sor::ReadSorFile(files.front());
    if (result.error) {
        std::fprintf(stderr, "tracelume-cli: %s\n", result.error->c_str());
        return 1;
    }
    if (auto error = json::writeTraceJson(result.record, stdout)) {
        std::fprintf(stderr, "tracelume-cli: cannot write to standard output: %s\n", error->c_str());
        return 1;
    }
    return 0;
}

constexpr const char* kSummaryHelp =
    "Usage: tracelume-cli summary [options] FILE...\n"
    "Prints one summary row per trace (files, or every *.sor in the folders given).\n"
    "\n"
    "Options:\n"
    "  -h, --help               Displays help on commandline options.\n"
    "  --format <csv|json>      CSV with a header row (default), or one JSON document\n"
    "  --recursive              look for traces in the folders' sub-folders too\n"
    "  --fiber-no <N>           number the fibres from N in the order of the rows\n"
    "  --max-splice-loss <dB>   a trace fails when an event's splice loss exceeds this\n"
    "  --max-reflectance <dB>   a trace fails when an event's reflectance exceeds this (e.g. -35)\n"
    "  --max-total-loss <dB>    a trace fails when its total loss exceeds this\n"
    "  --text-encoding <NAME>   code page of texts that are not UTF-8 (default: automatic)\n";

std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int summaryCommand(int argc, char** argv)
{
    std::vector<std::string> names;
    summary::Thresholds thresholds;
    bool json = false;
    bool recursive = false;
    std::optional<long long> firstFiberNo;
    text::Encoding encoding = text::Encoding::Automatic;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kSummaryHelp, stdout);
            return 0;
        }
        if (arg == "--recursive") {
            recursive = true;
        } else if (arg == "--format") {
            if (!takeValue() || (value != "csv" && value != "json"))
                return usageError("--format takes csv or json");
            json = value == "json";
        } else if (arg == "--fiber-no") {
            const auto n = takeValue() ? parseNumber(value) : std::nullopt;
            if (!n || *n != std::floor(*n))
                return usageError("--fiber-no takes a whole number");
            firstFiberNo = static_cast<long long>(*n);
        } else if (arg == "--text-encoding") {
            const auto chosen = takeValue() ? text::encodingFromName(value) : std::nullopt;
            if (!chosen)
                return usageError("--text-encoding takes one of " + text::encodingNames());
            encoding = *chosen;
        } else if (arg == "--max-splice-loss" || arg == "--max-reflectance" || arg == "--max-total-loss") {
            const auto limit = takeValue() ? parseNumber(value) : std::nullopt;
            if (!limit)
                return usageError(arg + " takes a number of dB");
            (arg == "--max-splice-loss"   ? thresholds.maxSpliceLoss
             : arg == "--max-reflectance" ? thresholds.maxReflectance
                                          : thresholds.maxTotalLoss) = limit;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("Unknown option '" + arg.substr(arg.find_first_not_of('-')) + "'.");
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty())
        return usageError("missing FILE");

    const summary::TraceList list = summary::collectTraces(names, recursive);
    std::vector<summary::SummaryRow> rows;
    for (const auto& name : list.unreadable)
        rows.push_back(summary::unreadableRow(name));
    logging::setDiagnosticsSilenced(true);
    for (std::size_t i = 0; i < list.files.size(); ++i) {
        summary::SummaryRow row =
            summary::summarize(list.files[i], sor::ReadSorFile(list.files[i]), thresholds, encoding);
        if (firstFiberNo)
            row.fiberNo = std::to_string(*firstFiberNo + static_cast<long long>(i));
        if (row.error)
            std::fprintf(stderr, "tracelume-cli: %s: failed: %s\n", list.files[i].c_str(), row.error->c_str());
        rows.push_back(std::move(row));
    }
    const std::string text = json ? summary::summaryJson(rows, thresholds) : summary::summaryCsv(rows, thresholds);
    if (auto error = writeStandardOutput(text))
        return 1;
    const bool anyFailed = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.error.has_value(); });
    return anyFailed ? 1 : 0;
}

// The folder of the running executable, from the kernel's own link.
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

int runDrawProgram(char** argv)
{
    const std::string folder = ownFolder();
    const std::string candidates[] = {
        folder + "/" + cli::kDrawProgram,                      // the build tree, or a flat install
        folder + "/../libexec/tracelume/" + cli::kDrawProgram, // the package's private folder
    };
    for (const auto& program : candidates) {
        if (::access(program.c_str(), X_OK) == 0) {
            ::execv(program.c_str(), argv);
            std::fprintf(stderr, "tracelume-cli: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::fprintf(stderr, "tracelume-cli: %s is not installed beside tracelume-cli\n", cli::kDrawProgram);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Standard output carries data; the reader's plain diagnostics go with the log.
    logging::setPlainLinesToStderr(true);
    if (argc < 2)
        return usageError("missing COMMAND");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(cli::kUsage, stdout);
        return 0;
    }
    if (command == "--version" || command == "-v") {
        std::printf("tracelume-cli %s\n", TRACELUME_VERSION);
        return 0;
    }
    if (command == "dump")
        return dumpCommand(argc, argv);
    if (command == "summary")
        return summaryCommand(argc, argv);
    if (command == "analyse")
        return cli::analyseArguments(argc, argv);
    if (command == "plot" || command == "report")
        return runDrawProgram(argv);
    return usageError("unknown command \"" + std::string(command) + "\"");
}
