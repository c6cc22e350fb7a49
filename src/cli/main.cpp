// tracelume-cli: the trace reader, plot and report from the command line.
#include "diagnostics.h"
#include "otdrRawData.h"
#include "traceJson.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace {

constexpr int kUsageError = 2;

const char* kUsage =
    "Usage: tracelume-cli COMMAND [options] FILE\n"
    "\n"
    "Commands:\n"
    "  dump FILE              print the decoded trace as JSON on standard output\n"
    "\n"
    "Run tracelume-cli COMMAND --help for the options of a command.\n";

int usageError(const QString& message)
{
    if (!message.isEmpty())
        std::fprintf(stderr, "tracelume-cli: %s\n", qPrintable(message));
    std::fputs(kUsage, stderr);
    return kUsageError;
}

// Parses a command's options; returns the single FILE argument, or an exit status.
std::variant<QString, int> parseCommand(QCommandLineParser& parser, const QStringList& args, const QString& description)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addPositionalArgument("FILE", "the trace file (.sor)");
    if (!parser.parse(args))
        return usageError(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usageError(files.isEmpty() ? "missing FILE" : "only one FILE is accepted");
    return files.first();
}

// Reads the trace, or prints the reason on standard error.
std::optional<sor::OtdrRawData> load(const QString& file)
{
    sor::SorResult result = sor::ReadSorFile(file.toStdString());
    if (result.error) {
        std::string message = *result.error;
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        std::fprintf(stderr, "tracelume-cli: %s\n", message.c_str());
        return std::nullopt;
    }
    return std::move(result.record);
}

int dump(const QStringList& args)
{
    QCommandLineParser parser;
    auto parsed = parseCommand(parser, args, "Prints the decoded trace as one JSON document.");
    if (auto* status = std::get_if<int>(&parsed))
        return *status;
    auto record = load(std::get<QString>(parsed));
    if (!record)
        return 1;
    std::string json = cli::traceJson(*record);
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tracelume-cli");
    QCoreApplication::setApplicationVersion(TRACELUME_VERSION);
    // Standard output carries data; the reader's plain diagnostics go with the log.
    sor::setPlainLinesToStderr(true);

    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return usageError("missing COMMAND");
    const QString command = args.at(1);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version" || command == "-v") {
        std::printf("tracelume-cli %s\n", TRACELUME_VERSION);
        return 0;
    }
    args.removeAt(1); // the parser sees "tracelume-cli [options] FILE"
    if (command == "dump")
        return dump(args);
    return usageError("unknown command \"" + command + "\"");
}
