// tracelume-cli-draw: the commands of tracelume-cli that draw (plot, report). They
// need Qt's GUI library for fonts and painting; tracelume-cli starts this program
// for them, so that the commands that draw nothing load no toolkit at all.
#include "cli/usage.h"
#include "form/traceForm.h"
#include "log/log.h"
#include "outfile/outputFile.h"
#include "plot/plot.h"
#include "png/pngEncoder.h"
#include "report/report.h"
#include "sor/otdrRawData.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace {

// The command line as Qt parses it. Qt decodes arguments as UTF-8, which would
// change a file name in another encoding (Latin-1 bytes, say) into a different
// name; such an argument is replaced by a placeholder here, and the placeholder
// maps back to the argument's own bytes.
class Arguments {
public:
    Arguments(int argc, char** argv)
    {
        for (int i = 0; i < argc; ++i) {
            const QByteArray bytes(argv[i]);
            const QString decoded = QString::fromUtf8(bytes);
            if (decoded.toUtf8() == bytes) {
                list_ << decoded;
                continue;
            }
            // "--output=NAME" keeps its option and stands for NAME alone.
            const qsizetype equals = bytes.startsWith("--") ? bytes.indexOf('=') : -1;
            const QByteArray value = equals < 0 ? bytes : bytes.mid(equals + 1);
            const QString placeholder = QStringLiteral("\uFFFF%1\uFFFF").arg(i);
            raw_[placeholder] = value.toStdString();
            list_ << (equals < 0 ? placeholder : QString::fromUtf8(bytes.left(equals + 1)) + placeholder);
        }
    }

    const QStringList& list() const { return list_; }
    // A parsed value as file-system bytes.
    std::string path(const QString& parsed) const
    {
        const auto it = raw_.find(parsed);
        return it != raw_.end() ? it->second : QFile::encodeName(parsed).toStdString();
    }
    // A parsed value as text; bytes that are not UTF-8 show as replacement characters.
    QString text(const QString& parsed) const
    {
        const auto it = raw_.find(parsed);
        return it != raw_.end() ? QString::fromStdString(it->second) : parsed;
    }

private:
    QStringList list_;
    std::map<QString, std::string> raw_;
};

int usageError(const QString& message)
{
    if (!message.isEmpty())
        std::fprintf(stderr, "tracelume-cli: %s\n", qPrintable(message));
    std::fputs(cli::kUsage, stderr);
    return cli::kUsageError;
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
std::optional<sor::OtdrRawData> load(const std::string& file)
{
    sor::SorResult result = sor::ReadSorFile(file);
    if (result.error) {
        std::fprintf(stderr, "tracelume-cli: %s\n", result.error->c_str());
        return std::nullopt;
    }
    return std::move(result.record);
}

void printError(const QString& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", qPrintable(message));
}

// The trace's plot, or nullopt after printing why it could not be drawn.
std::optional<QImage> drawTracePlot(const sor::OtdrRawData& record, plot::DistanceUnit unit = plot::DistanceUnit::Auto)
{
    plot::PlotResult result = plot::drawPlot(record, unit);
    if (result.error) {
        printError(QStringLiteral("Failed rendering graph: ") + QString::fromStdString(*result.error));
        return std::nullopt;
    }
    return std::move(result.image);
}

const QCommandLineOption kOutput({"o", "output"}, "where to write the result", "OUT");

int plotCommand(const Arguments& arguments, const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(kOutput);
    const QCommandLineOption unitOption("unit", "distances in m, km, or auto (metres up to 5 km, kilometres beyond)",
                                        "m|km|auto", "auto");
    parser.addOption(unitOption);
    auto parsed = parseCommand(parser, args, "Draws the trace with its events as a 1536 x 384 PNG.");
    if (auto* status = std::get_if<int>(&parsed))
        return *status;
    if (!parser.isSet(kOutput))
        return usageError("plot needs -o OUT.png");
    const std::map<QString, plot::DistanceUnit> units = {
        {"m", plot::DistanceUnit::Metres}, {"km", plot::DistanceUnit::Kilometres}, {"auto", plot::DistanceUnit::Auto}};
    const auto unit = units.find(parser.value(unitOption));
    if (unit == units.end())
        return usageError("--unit must be m, km or auto");
    const std::string input = arguments.path(std::get<QString>(parsed));
    const std::string output = arguments.path(parser.value(kOutput));
    if (auto refused = outfile::checkOutput(output, {input})) {
        printError(QString::fromStdString(*refused));
        return 1;
    }
    auto record = load(input);
    if (!record)
        return 1;
    const auto image = drawTracePlot(*record, unit->second);
    if (!image)
        return 1;
    const QByteArray png = png::encodePng(*image);
    if (png.isEmpty()) {
        printError(QStringLiteral("Failed rendering graph: Could not encode the plot as PNG."));
        return 1;
    }
    if (auto error = outfile::writeAtomically(output, std::string_view(png.constData(), png.size()))) {
        printError(QString::fromStdString(*error));
        return 1;
    }
    return 0;
}

int reportCommand(const Arguments& arguments, const QStringList& args)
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
    if (parser.isSet(recordTime) && !form::parseRecordTime(parser.value(recordTime)))
        return usageError("--record-time must have the form YYYY/MM/DD HH:MM");
    const std::string input = arguments.path(std::get<QString>(parsed));
    const std::string output = arguments.path(parser.value(kOutput));
    if (auto refused = outfile::checkOutput(output, {input})) {
        printError(QString::fromStdString(*refused));
        return 1;
    }
    auto record = load(input);
    if (!record)
        return 1;

    // The same values, and the same format-then-parse road for the time, as in the window.
    const form::TraceFormValues values = form::formValuesFromTrace(*record);
    const QString timeText = parser.isSet(recordTime) ? parser.value(recordTime) : values.recordTime;
    const auto time = form::parseRecordTime(timeText);
    if (!time) {
        printError("the trace has no record time; give one with --record-time \"YYYY/MM/DD HH:MM\"");
        return 1;
    }
    const auto plotImage = drawTracePlot(*record);
    if (!plotImage)
        return 1;
    form::FormTexts texts;
    texts.title = arguments.text(parser.value(title));
    texts.project = arguments.text(parser.value(project));
    texts.customer = arguments.text(parser.value(customer));
    texts.remarks = arguments.text(parser.value(remarks));
    texts.tester = arguments.text(parser.value(tester));
    texts.contact = arguments.text(parser.value(contact));
    texts.fiberNo = arguments.text(parser.value(fiberNo));
    form::applyTraceValues(texts, values);
    auto error =
        report::RenderPDF(output, form::reportTexts(texts), *plotImage, form::eventRowsFromTrace(*record), *time);
    if (error) {
        printError(QString::fromStdString(*error));
        return 1;
    }
    return 0;
}

// The toolkit's own chatter (run-time folder, font and platform notes) is no
// business of the command line's users; its critical and fatal messages still show.
void quietToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tracelume-cli: %s\n", qPrintable(message));
}

int run(const Arguments& arguments)
{
    const QStringList& args = arguments.list();
    if (args.size() < 2)
        return usageError("missing COMMAND");
    const QString command = args.at(1);
    QStringList rest = args;
    rest.removeAt(1); // the parser sees "tracelume-cli [options] FILE"
    if (command == "plot")
        return plotCommand(arguments, rest);
    if (command == "report")
        return reportCommand(arguments, rest);
    return usageError("unknown command \"" + command + "\"");
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietToolkitMessages);
    // Standard output carries data; the reader's plain diagnostics go with the log.
    logging::setPlainLinesToStderr(true);
    // Drawing text needs a GUI application (for fonts), but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("tracelume-cli");
    QCoreApplication::setApplicationVersion(TRACELUME_VERSION);
    return run(Arguments(argc, argv));
}
