/*
 * Reads the arguments in one pass from left to right into a CommandLine. The first wrong argument
 * stops the pass and sets the error, while help and version only set flags and let it go on.
 */
#include "app/commandLine.h"

namespace app {

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // Shown in a message: bytes that are not UTF-8 as replacement characters.
        const QString shown = QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
        // Only the first "--" is swallowed. In "-- -a.sor" the second argument is therefore taken
        // as the file, and a second "--" would be too.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.showHelp = true;
        } else if (!optionsEnded && (argument == "--version" || argument == "-v")) {
            result.showVersion = true;
        } else if (!optionsEnded && argument.starts_with('-')) {
            result.error = QStringLiteral("unknown option \"%1\"").arg(shown);
            return result;
        } else if (result.file) {
            result.error = QStringLiteral("one trace at a time: \"%1\" is one too many").arg(shown);
            return result;
        } else {
            result.file = argument;
        }
    }
    return result;
}

} // namespace app
