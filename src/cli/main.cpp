// tracelume-cli: the trace reader, plot and report from the command line.
//
// This program links no toolkit: `dump` starts in a few milliseconds. The commands
// that draw (plot, report) are run by tracelume-cli-draw, which this program
// becomes (exec) with the same arguments.
#include "cli/usage.h"
#include "json/traceJson.h"
#include "log/log.h"
#include "sor/otdrRawData.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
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
    const std::string json = json::traceJson(result.record);
    // A full disk, a closed or broken standard output: the JSON did not arrive, say so.
    errno = 0;
    const bool written = std::fwrite(json.data(), 1, json.size(), stdout) == json.size();
    if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno;
        std::fprintf(stderr, "tracelume-cli: cannot write the JSON to standard output: %s\n",
                     err != 0 ? std::strerror(err) : "write error");
        return 1;
    }
    return 0;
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
    if (command == "plot" || command == "report")
        return runDrawProgram(argv);
    return usageError("unknown command \"" + std::string(command) + "\"");
}
