// The arguments of `tracelume [FILE]`.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

inline constexpr char kUsage[] = "Usage: tracelume [FILE]\n"
                                 "\n"
                                 "Opens the OTDR trace FILE (.sor) in the Tracelume window.\n"
                                 "\n"
                                 "  -h, --help     show this help and exit\n"
                                 "  -v, --version  show the version and exit\n";

struct CommandLine {
    std::optional<QString> file; // the trace to open once the window shows
    bool showHelp = false;
    bool showVersion = false;
    std::optional<QString> error; // wrong usage, one line
};

// `arguments` without the program's name. "--" ends the options, so that a file
// whose name starts with "-" can be given.
CommandLine parseCommandLine(const QStringList& arguments);

} // namespace app
