// tracelume-cli-draw: the commands of tracelume-cli that draw (plot, report). They
// need Qt's GUI library for fonts and painting; tracelume-cli starts this program
// for them, so that the commands that draw nothing load no toolkit at all.
#include "batch/batch.h"
#include "cli/usage.h"
#include "form/traceForm.h"
#include "log/log.h"
#include "outfile/outputFile.h"
#include "plot/plot.h"
#include "png/pngEncoder.h"
#include "report/report.h"
#include "sor/otdrRawData.h"
#include "summary/traceSummary.h"
#include "text/codePage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <unistd.h>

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

// Parses a command's options; returns the FILE arguments (at least one, at most
// one unless `several`), or an exit status.
std::variant<QStringList, int> parseFiles(QCommandLineParser& parser, const QStringList& args,
                                          const QString& description, bool several)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addPositionalArgument(several ? "FILE..." : "FILE",
                                 several ? "trace files (.sor) or folders of them" : "the trace file (.sor)");
    if (!parser.parse(args))
        return usageError(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usageError("missing FILE");
    if (files.size() > 1 && !several)
        return usageError("only one FILE is accepted");
    return files;
}

// Parses a command's options; returns the single FILE argument, or an exit status.
std::variant<QString, int> parseCommand(QCommandLineParser& parser, const QStringList& args, const QString& description)
{
    auto parsed = parseFiles(parser, args, description, false);
    if (auto* status = std::get_if<int>(&parsed))
        return *status;
    return std::get<QStringList>(parsed).first();
}

// Reads the trace, or prints the reason on standard error.
std::optional<sor::OtdrRawData> load(const std::string& file)
{
    sor::SorResult result = sor::ReadSorFile(file);
    sor::logWarnings(result.warnings);
    if (result.error) {
        std::fprintf(stderr, "tracelume-cli: %s\n", result.error->c_str());
        return std::nullopt;
    }
    // Drawing needs the decoded values only: the file's bytes and their hex text go
    // before the plot's own copy of the samples is made.
    sor::dropFileBytes(result.record);
    return std::move(result.record);
}

void printError(const QString& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", qPrintable(message));
}

// Reads the trace unless `output` must not be written (it is the trace itself, a
// device, ...); either refusal is printed.
std::optional<sor::OtdrRawData> loadForOutput(const std::string& input, const std::string& output)
{
    if (auto refused = outfile::checkOutput(output, {input})) {
        printError(QString::fromStdString(*refused));
        return std::nullopt;
    }
    return load(input);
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
    auto record = loadForOutput(input, output);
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

// The options that make `report` a batch over many traces.
struct BatchOptions {
    const QCommandLineOption combined{"combined", "write one document: the summary, then every trace's report",
                                      "FILE.pdf"};
    const QCommandLineOption recursive{"recursive", "look for traces in the folders' sub-folders too"};
    const QCommandLineOption jobs{"jobs", "traces worked on at once (default: the number of cores)", "N"};
    const QCommandLineOption quiet{"quiet", "no progress on standard error"};
    const QCommandLineOption maxSplice{"max-splice-loss", "a trace fails when an event's splice loss exceeds this",
                                       "dB"};
    const QCommandLineOption maxReflectance{"max-reflectance",
                                            "a trace fails when an event's reflectance exceeds this (e.g. -35)", "dB"};
    const QCommandLineOption maxTotal{"max-total-loss", "a trace fails when its total loss exceeds this", "dB"};

    void addTo(QCommandLineParser& parser) const
    {
        parser.addOptions({combined, recursive, jobs, quiet, maxSplice, maxReflectance, maxTotal});
    }
};

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int)
{
    interrupted.store(true);
    std::signal(SIGINT, SIG_DFL); // a second Ctrl+C ends at once
}

// A threshold option's value, or an exit status for a value that is not a number.
std::variant<std::optional<double>, int> threshold(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return std::optional<double>();
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return usageError("--" + option.names().first() + " takes a number of dB");
    return std::optional<double>(value);
}

QString duration(double seconds)
{
    const auto s = static_cast<long long>(std::lround(std::max(0.0, seconds)));
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

// Progress on standard error: a bar on a terminal, a line per trace otherwise.
class ProgressPrinter {
public:
    explicit ProgressPrinter(bool quiet) : quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}

    void operator()(std::size_t finished, std::size_t total, const batch::Outcome& latest)
    {
        const QString name = QFile::decodeName(latest.row.path.c_str());
        if (latest.error) {
            clearBar();
            std::fprintf(stderr, "tracelume-cli: %s: failed: %s\n", qPrintable(name), latest.error->c_str());
        } else if (!quiet_ && !terminal_) {
            std::fprintf(stderr, "%zu/%zu %s%s%s\n", finished, total, qPrintable(name),
                         latest.output.empty() ? "" : " -> ",
                         latest.output.empty() ? "" : qPrintable(QFile::decodeName(latest.output.c_str())));
        }
        if (!quiet_ && terminal_)
            drawBar(finished, total);
        std::fflush(stderr);
    }

    void finish()
    {
        if (!quiet_ && terminal_ && barShown_)
            std::fputc('\n', stderr);
    }

private:
    void drawBar(std::size_t finished, std::size_t total)
    {
        constexpr int kWidth = 30;
        const double elapsed = clock_.elapsed() / 1000.0;
        const double rate = elapsed > 0 ? static_cast<double>(finished) / elapsed : 0;
        const int filled = total == 0 ? kWidth : static_cast<int>(kWidth * finished / total);
        const QString bar = QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('-'));
        const QString left = rate > 0 ? duration(static_cast<double>(total - finished) / rate) : QStringLiteral("?");
        std::fprintf(stderr, "\r[%s] %zu/%zu  %.1f traces/s  %s left ", qPrintable(bar), finished, total, rate,
                     qPrintable(left));
        barShown_ = true;
    }
    void clearBar()
    {
        if (terminal_ && barShown_)
            std::fputs("\r\033[K", stderr);
    }

    bool quiet_;
    bool terminal_;
    bool barShown_ = false;
    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

int runBatch(const Arguments& arguments, const QCommandLineParser& parser, const BatchOptions& options,
             const QStringList& files, const form::FormTexts& shared, const std::optional<QString>& recordTime,
             text::Encoding encoding)
{
    batch::Options o;
    o.textEncoding = encoding;
    o.shared = shared;
    o.recordTime = recordTime;
    for (const auto* option : {&options.maxSplice, &options.maxReflectance, &options.maxTotal}) {
        auto value = threshold(parser, *option);
        if (auto* status = std::get_if<int>(&value))
            return *status;
        const auto limit = std::get<std::optional<double>>(value);
        if (option == &options.maxSplice)
            o.thresholds.maxSpliceLoss = limit;
        else if (option == &options.maxReflectance)
            o.thresholds.maxReflectance = limit;
        else
            o.thresholds.maxTotalLoss = limit;
    }
    o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (parser.isSet(options.jobs)) {
        bool ok = false;
        o.jobs = parser.value(options.jobs).toInt(&ok);
        if (!ok || o.jobs < 1 || o.jobs > 64)
            return usageError("--jobs takes a number from 1 to 64");
    }
    bool numbered = false;
    const long long first = shared.fiberNo.toLongLong(&numbered);
    if (numbered)
        o.firstFiberNo = first;
    if (parser.isSet(options.combined)) {
        o.combinedPath = arguments.path(parser.value(options.combined));
    } else if (parser.isSet(kOutput)) {
        o.outputFolder = arguments.path(parser.value(kOutput));
        if (!QDir().mkpath(QFile::decodeName(o.outputFolder.c_str()))) {
            printError(QFile::decodeName(o.outputFolder.c_str()) + ": cannot create the output folder");
            return 1;
        }
    } else {
        return usageError("a report of several traces needs -o FOLDER or --combined FILE.pdf");
    }

    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(arguments.path(file));
    const summary::TraceList list = summary::collectTraces(names, parser.isSet(options.recursive));
    for (const auto& name : list.unreadable)
        printError(QFile::decodeName(name.path.c_str()) + QStringLiteral(": ") + QString::fromStdString(name.reason) +
                   QStringLiteral(": failed"));
    o.unreadable = list.unreadable;
    if (list.files.empty()) {
        printError(QStringLiteral("no trace file found"));
        return 1;
    }

    // Reader diagnostics of a hundred traces would bury the progress; failures are said per trace.
    logging::setDiagnosticsSilenced(true);
    std::signal(SIGINT, onInterrupt);
    ProgressPrinter printer(parser.isSet(options.quiet));
    const batch::Result result = batch::run(
        list.files, o,
        [&printer](std::size_t d, std::size_t t, const batch::Outcome& latest) { printer(d, t, latest); }, interrupted);
    printer.finish();
    std::signal(SIGINT, SIG_DFL);

    if (result.combinedError)
        printError(QString::fromStdString(*result.combinedError));
    const std::size_t failed = result.failed();
    if (!parser.isSet(options.quiet) || failed > 0 || result.cancelled) {
        const std::size_t ok = result.outcomes.size() - result.failed();
        if (o.combinedPath.empty())
            std::fprintf(stderr, "%zu report%s written, %zu failed%s\n", result.written(),
                         result.written() == 1 ? "" : "s", failed, result.cancelled ? ", interrupted" : "");
        else if (!result.combinedError && !result.cancelled)
            std::fprintf(stderr, "%s written: %zu trace%s, %zu failed\n",
                         qPrintable(QFile::decodeName(o.combinedPath.c_str())), ok, ok == 1 ? "" : "s", failed);
    }
    if (result.cancelled)
        return 130;
    return failed > 0 || result.combinedError ? 1 : 0;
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
    const QCommandLineOption textEncoding("text-encoding",
                                          QString::fromStdString("code page of the trace's texts that are not UTF-8: " +
                                                                 text::encodingNames() + " (default: automatic)"),
                                          "NAME", "automatic");
    parser.addOptions({title, project, customer, remarks, tester, contact, fiberNo, recordTime, textEncoding});
    const BatchOptions batchOptions;
    batchOptions.addTo(parser);
    auto parsed = parseFiles(parser, args,
                             "Writes the one-page PDF report of a trace, or of every trace given (files, folders): "
                             "one report each in the folder -o names, or one --combined document.",
                             true);
    if (auto* status = std::get_if<int>(&parsed))
        return *status;
    if (parser.isSet(recordTime) && !form::parseRecordTime(parser.value(recordTime)))
        return usageError("--record-time must have the form YYYY/MM/DD HH:MM");
    const auto encoding = text::encodingFromName(parser.value(textEncoding).toStdString());
    if (!encoding)
        return usageError(QString::fromStdString("--text-encoding takes one of " + text::encodingNames()));
    const QStringList files = std::get<QStringList>(parsed);
    // The texts given on the command line; the trace fills the others.
    const auto givenTexts = [&] {
        form::FormTexts texts;
        texts.title = arguments.text(parser.value(title));
        texts.project = arguments.text(parser.value(project));
        texts.customer = arguments.text(parser.value(customer));
        texts.remarks = arguments.text(parser.value(remarks));
        texts.tester = arguments.text(parser.value(tester));
        texts.contact = arguments.text(parser.value(contact));
        texts.fiberNo = arguments.text(parser.value(fiberNo));
        return texts;
    };
    if (files.size() > 1 || parser.isSet(batchOptions.combined) ||
        QFileInfo(QFile::decodeName(arguments.path(files.first()).c_str())).isDir()) {
        std::optional<QString> time;
        if (parser.isSet(recordTime))
            time = parser.value(recordTime);
        return runBatch(arguments, parser, batchOptions, files, givenTexts(), time, *encoding);
    }
    if (!parser.isSet(kOutput))
        return usageError("report needs -o OUT.pdf");
    const std::string input = arguments.path(files.first());
    const std::string output = arguments.path(parser.value(kOutput));
    auto record = loadForOutput(input, output);
    if (!record)
        return 1;

    // The same values, and the same format-then-parse road for the time, as in the window.
    const form::TraceFormValues values = form::formValuesFromTrace(*record, *encoding);
    const QString timeText = parser.isSet(recordTime) ? parser.value(recordTime) : values.recordTime;
    const auto time = form::parseRecordTime(timeText);
    if (!time) {
        printError("the trace has no record time; give one with --record-time \"YYYY/MM/DD HH:MM\"");
        return 1;
    }
    const auto plotImage = drawTracePlot(*record);
    if (!plotImage)
        return 1;
    form::FormTexts texts = givenTexts();
    form::applyTraceValues(texts, values);
    auto error = report::RenderPDF(output, form::reportTexts(texts), *plotImage,
                                   form::eventRowsFromTrace(*record, *encoding), *time);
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
