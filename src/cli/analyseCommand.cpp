#include "cli/analyseCommand.h"

#include "analysis/analysis.h"
#include "cli/usage.h"
#include "json/analysisJson.h"
#include "sor/otdrRawData.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace cli {

namespace {

constexpr const char* kAnalyseHelp =
    "Usage: tracelume-cli analyse [options] FILE\n"
    "Finds and measures the trace's events and prints them as one JSON document.\n"
    "\n"
    "Options:\n"
    "  --splice-threshold dB       smallest splice loss (or gain) that is an event\n"
    "  --reflectance-threshold dB  faintest reflectance that is a reflective event, e.g. -65\n"
    "  --end-threshold dB          the fall into the noise that ends the fibre\n"
    "  -h, --help                  Displays help on commandline options.\n"
    "Thresholds not given are the trace's own, else 0.05, -65 and 3 dB.\n"
    "\n"
    "Arguments:\n"
    "  FILE                        the trace file (.sor)\n";

int usage(const std::string& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return kUsageError;
}

std::optional<double> parseNumber(std::string_view text)
{
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

int analyseCommand(const std::string& path, const AnalyseOptions& options)
{
    const sor::SorResult result = sor::ReadSorFile(path);
    if (result.error) {
        std::fprintf(stderr, "tracelume-cli: %s\n", result.error->c_str());
        return 1;
    }
    analysis::TraceInput input = analysis::traceInput(result.record);
    if (options.spliceLoss)
        input.thresholds.spliceLoss = *options.spliceLoss;
    if (options.reflectance)
        input.thresholds.reflectance = *options.reflectance;
    if (options.endOfFiber)
        input.thresholds.endOfFiber = *options.endOfFiber;
    const std::string text = json::analysisJson(analysis::analyseTrace(input));
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tracelume-cli: cannot write to standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    return 0;
}

int analyseArguments(int argc, char** argv)
{
    AnalyseOptions options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kAnalyseHelp, stdout);
            return 0;
        }
        std::optional<double>* target = arg == "--splice-threshold"        ? &options.spliceLoss
                                        : arg == "--reflectance-threshold" ? &options.reflectance
                                        : arg == "--end-threshold"         ? &options.endOfFiber
                                                                           : nullptr;
        if (!target)
            return usage("Unknown option '" + arg.substr(arg.find_first_not_of('-')) + "'.");
        if (i + 1 >= argc)
            return usage(arg + " takes a number of dB");
        *target = parseNumber(argv[++i]);
        if (!*target)
            return usage(arg + " takes a number of dB");
    }
    if (files.size() != 1)
        return usage(files.empty() ? "missing FILE" : "only one FILE is accepted");
    // Thresholds that mean nothing are refused rather than silently replaced.
    if ((options.spliceLoss && *options.spliceLoss <= 0) || (options.endOfFiber && *options.endOfFiber <= 0))
        return usage("--splice-threshold and --end-threshold take a positive number of dB");
    if (options.reflectance && *options.reflectance >= 0)
        return usage("--reflectance-threshold takes a negative number of dB");
    return analyseCommand(files.front(), options);
}

} // namespace cli
