// tracelume-cli: the trace reader, plot and report from the command line.
#include "diagnostics.h"
#include "otdrRawData.h"
#include "pdf.h"
#include "plot.h"
#include "traceForm.h"
#include "traceJson.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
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
    "  plot FILE -o OUT.png   draw the trace with its events as a PNG\n"
    "  report FILE -o OUT.pdf write the one-page PDF report of the trace\n"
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

void printError(const QString& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", qPrintable(message));
}

// The plot's failures are printed, there being no window to show them over.
void reportPlotError(const QString& title, const QString& message)
{
    printError(title + ": " + message);
}

const QCommandLineOption kOutput({"o", "output"}, "where to write the result", "OUT");

int plot(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(kOutput);
    auto parsed = parseCommand(parser, args, "Draws the trace with its events as a 1536 x 384 PNG.");
    if (auto* status = std::get_if<int>(&parsed))
        return *status;
    if (!parser.isSet(kOutput))
        return usageError("plot needs -o OUT.png");
    auto record = load(std::get<QString>(parsed));
    if (!record)
        return 1;
    QByteArray png = app::renderPlot(*record, reportPlotError);
    if (png.isEmpty())
        return 1;
    QSaveFile out(parser.value(kOutput));
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit()) {
        printError(parser.value(kOutput) + ": " + out.errorString());
        return 1;
    }
    return 0;
}

int report(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(kOutput);
    const QCommandLineOption title("title", "report title", "TEXT", "OTDR Report");
    const QCommandLineOption project("project", "project", "TEXT");
    const QCommandLineOption customer("customer", "customer", "TEXT");
    const QCommandLineOption remarks("remarks", "remarks", "TEXT");
    const QCommandLineOption tester("tester", "tester's name", "TEXT");
    const QCommandLineOption contact("contact", "tester's contact", "TEXT");
    const QCommandLineOption fiberNo("fiber-no", "fibre number", "TEXT");
    const QCommandLineOption recordTime("record-time", "record time instead of the trace's own", "YYYY/MM/DD HH:MM");
    parser.addOptions({title, project, customer, remarks, tester, contact, fiberNo, recordTime});
    auto parsed = parseCommand(parser, args, "Writes the one-page PDF report of the trace.");
    if (auto* status = std::get_if<int>(&parsed))
        return *status;
    if (!parser.isSet(kOutput))
        return usageError("report needs -o OUT.pdf");
    if (parser.isSet(recordTime) && !app::parseRecordTime(parser.value(recordTime)))
        return usageError("--record-time must have the form YYYY/MM/DD HH:MM");
    auto record = load(std::get<QString>(parsed));
    if (!record)
        return 1;

    // The same values, and the same format-then-parse road for the time, as in the window.
    const app::TraceFormValues form = app::formValuesFromTrace(*record);
    const QString timeText = parser.isSet(recordTime) ? parser.value(recordTime) : form.recordTime;
    const auto time = app::parseRecordTime(timeText);
    if (!time) {
        printError("the trace has no record time; give one with --record-time \"YYYY/MM/DD HH:MM\"");
        return 1;
    }
    const QImage plotImage = QImage::fromData(app::renderPlot(*record, reportPlotError), "PNG");
    auto text = [&](const QCommandLineOption& o) { return parser.value(o).toStdString(); };
    auto error = pdf::RenderPDF(parser.value(kOutput).toStdString(), text(title), form.wavelength.toStdString(),
                                form.pulseWidth.toStdString(), plotImage, form.fiberType.toStdString(),
                                form.locationStart.toStdString(), form.locationEnd.toStdString(), text(project),
                                text(customer), text(remarks), form.ior.toStdString(), text(tester), text(contact),
                                text(fiberNo), app::eventRowsFromTrace(*record), form.fiberLength.toStdString(), *time);
    if (error) {
        printError(QString::fromStdString(*error).trimmed());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Plots need fonts, hence a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
    if (command == "plot")
        return plot(args);
    if (command == "report")
        return report(args);
    return usageError("unknown command \"" + command + "\"");
}
