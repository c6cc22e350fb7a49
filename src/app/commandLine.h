// The arguments of `tracelume [FILE]`.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr char kUsage[] = "Usage: tracelume [FILE]\n"
                                 "\n"
                                 "Opens the OTDR trace FILE (.sor) in the Tracelume window.\n"
                                 "\n"
                                 "  -h, --help     show this help and exit\n"
                                 "  -v, --version  show the version and exit\n";

struct CommandLine {
    std::optional<std::string> file; // the trace to open once the window shows, file-system bytes
    bool showHelp = false;
    bool showVersion = false;
    std::optional<QString> error; // wrong usage, one line
};

// `arguments` without the program's name, as the system gave them: a file name
// keeps its bytes, whatever their encoding (a desktop passes any name). "--" ends
// the options, so that a file whose name starts with "-" can be given.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

} // namespace app
