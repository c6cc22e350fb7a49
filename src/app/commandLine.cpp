#include "app/commandLine.h"

namespace app {

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            result.showHelp = true;
        } else if (!optionsEnded && (argument == QLatin1String("--version") || argument == QLatin1String("-v"))) {
            result.showVersion = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            result.error = QStringLiteral("unknown option \"%1\"").arg(argument);
            return result;
        } else if (result.file) {
            result.error = QStringLiteral("one trace at a time: \"%1\" is one too many").arg(argument);
            return result;
        } else {
            result.file = argument;
        }
    }
    return result;
}

} // namespace app
