// tracelume-cli-draw: the commands of tracelume-cli that draw (plot, report). They
// need Qt's GUI library for fonts and painting; tracelume-cli starts this program
// for them, so that the commands that draw nothing load no toolkit at all.
#include "batch/batch.h"
#include "batch/groupPage.h"
#include "batch/pairPage.h"
#include "batch/reportPage.h"
#include "cli/arguments.h"
#include "cli/processSignals.h"
#include "form/traceForm.h"
#include "log/log.h"
#include "outfile/outputFile.h"
#include "plot/plot.h"
#include "png/pngEncoder.h"
#include "profile/macrobend.h"
#include "report/report.h"
#include "sor/otdrRawData.h"
#include "summary/pairSummary.h"
#include "summary/traceSummary.h"
#include "text/codePage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

QString fromBytes(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void printError(const std::string& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", cli::printable(message).c_str());
}

void printError(const QString& message)
{
    printError(message.toStdString());
}

// Reads the trace, or prints the reason on standard error.
std::optional<sor::OtdrRawData> load(const std::string& file)
{
    sor::SorResult result = sor::ReadSorFile(file);
    sor::logWarnings(result.warnings);
    if (result.error) {
        printError(*result.error);
        return std::nullopt;
    }
    // Drawing needs the decoded values only: the file's bytes and their hex text go
    // before the plot's own copy of the samples is made.
    sor::dropFileBytes(result.record);
    return std::move(result.record);
}

// Files the run reads besides its traces: no output replaces one.
std::vector<outfile::ReadFile> alsoRead(const cli::Request& request)
{
    std::vector<outfile::ReadFile> read;
    if (!request.profileFile.empty())
        read.push_back({request.profileFile, "the profile"});
    if (!request.logo.empty())
        read.push_back({request.logo, "the logo"});
    return read;
}

// Reads the trace unless `output` must not be written (it is the trace itself, the
// profile, a device, ...); either refusal is printed.
std::optional<sor::OtdrRawData> loadForOutput(const std::string& input, const cli::Request& request)
{
    if (auto refused = outfile::checkOutput(request.output, {input}, alsoRead(request))) {
        printError(QString::fromStdString(*refused));
        return std::nullopt;
    }
    return load(input);
}

// The trace's plot, or nullopt after printing why it could not be drawn.
std::optional<QImage> drawTracePlot(const sor::OtdrRawData& record, plot::DistanceUnit unit, plot::PlotRange range)
{
    plot::PlotResult result = plot::drawPlot(record, unit, range);
    if (result.error) {
        printError(QStringLiteral("Failed rendering graph: ") + QString::fromStdString(*result.error));
        return std::nullopt;
    }
    return std::move(result.image);
}

// Checked by the parser: "fibre" or "scan".
plot::PlotRange plotRange(const cli::Request& request)
{
    return plot::plotRangeFromName(request.plotRange).value_or(plot::PlotRange::Fibre);
}

int plotCommand(const cli::Request& request)
{
    const std::map<std::string, plot::DistanceUnit> units = {
        {"m", plot::DistanceUnit::Metres}, {"km", plot::DistanceUnit::Kilometres}, {"auto", plot::DistanceUnit::Auto}};
    const std::string& input = request.files.front();
    auto record = loadForOutput(input, request);
    if (!record)
        return 1;
    const auto image = drawTracePlot(*record, units.at(request.unit), plotRange(request));
    if (!image)
        return 1;
    const QByteArray png = png::encodePng(*image);
    if (png.isEmpty()) {
        printError(std::string("Failed rendering graph: Could not encode the plot as PNG."));
        return 1;
    }
    if (auto error = outfile::writeAtomically(request.output, std::string_view(png.constData(), png.size()))) {
        printError(*error);
        return 1;
    }
    return 0;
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
        // Names keep their bytes, but never reach the terminal as escape sequences.
        const std::string name = cli::printable(latest.row.path);
        if (latest.error) {
            clearBar();
            std::fprintf(stderr, "tracelume-cli: %s: failed: %s\n", name.c_str(),
                         cli::printable(*latest.error).c_str());
        } else if (!quiet_ && !terminal_) {
            std::fprintf(stderr, "%zu/%zu %s%s%s\n", finished, total, name.c_str(), latest.output.empty() ? "" : " -> ",
                         cli::printable(latest.output).c_str());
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
        const double elapsed = static_cast<double>(clock_.elapsed()) / 1000.0;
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

// The texts given on the command line; the trace fills the others.
form::FormTexts givenTexts(const cli::Request& request)
{
    form::FormTexts texts;
    texts.title = fromBytes(request.title);
    texts.project = fromBytes(request.project);
    texts.customer = fromBytes(request.customer);
    texts.remarks = fromBytes(request.remarks);
    texts.tester = fromBytes(request.tester);
    texts.contact = fromBytes(request.contact);
    texts.fiberNo = fromBytes(request.fiberNo);
    if (request.cableId)
        texts.cableId = fromBytes(*request.cableId);
    return texts;
}

std::optional<QString> recordTime(const cli::Request& request)
{
    if (!request.recordTime)
        return std::nullopt;
    return fromBytes(*request.recordTime);
}

int runBatch(const cli::Request& request, const report::CompanyHeader& company)
{
    batch::Request asked;
    asked.traces = request.files;
    asked.recursive = request.recursive;
    asked.outputFolder = request.output;
    asked.combinedPath = request.combined;
    asked.cableJoints = request.cableJoints;
    asked.thresholds = request.limits;
    asked.events = request.eventChoice();
    asked.jobs = request.jobs;
    asked.textEncoding = request.textEncoding;
    asked.shared = givenTexts(request);
    asked.recordTime = recordTime(request);
    asked.plotRange = plotRange(request);
    asked.cords = request.cords;
    if (!request.otherEnd.empty())
        asked.otherEnd = {request.otherEnd};
    asked.profile = request.profile;
    asked.alsoRead = alsoRead(request);
    asked.company = company;
    const batch::Plan plan = batch::planBatch(asked);
    for (const auto& name : plan.options.unreadable)
        printError(name.path + ": " + name.reason + ": failed");
    if (plan.error) {
        printError(*plan.error);
        return 1;
    }

    // Reader diagnostics of a hundred traces would bury the progress; failures are said per trace.
    logging::setDiagnosticsSilenced(true);
    const cli::DeferredStop stop;
    ProgressPrinter printer(request.quiet);
    const batch::Result result = batch::run(
        plan.files, plan.options,
        [&printer](std::size_t d, std::size_t t, const batch::Outcome& latest) { printer(d, t, latest); },
        stop.requested());
    printer.finish();

    const std::size_t failed = result.failed();
    if (!request.quiet || failed > 0 || result.cancelled || result.combinedError)
        std::fprintf(stderr, "%s\n", cli::printable(batch::outcomeSentence(result, plan.options)).c_str());
    // A stop asked for while the combined document was being written still ends as stopped.
    if (result.cancelled || stop.requested().load())
        return stop.exitStatus();
    return failed > 0 || result.combinedError ? 1 : 0;
}

// One fibre's traces at several wavelengths on one page, its texts the first trace's.
int groupReport(const cli::Request& request, const report::CompanyHeader& company)
{
    if (auto refused = outfile::checkOutput(request.output, request.files, alsoRead(request))) {
        printError(*refused);
        return 1;
    }
    std::vector<sor::OtdrRawData> records;
    std::vector<std::string> notes;
    for (const std::string& file : request.files) {
        auto record = load(file);
        if (!record)
            return 1;
        notes.push_back(batch::showChosenEvents(*record, request.eventChoice()));
        records.push_back(std::move(*record));
    }
    std::vector<const sor::OtdrRawData*> traces;
    traces.reserve(records.size());
    for (const auto& record : records)
        traces.push_back(&record);
    const form::FormTexts texts = batch::textsForTrace(records.front(), givenTexts(request), request.textEncoding);
    batch::PageResult built =
        batch::groupPage(traces, texts, recordTime(request), request.textEncoding, plotRange(request), notes.front(),
                         request.profile ? request.profile->macrobendThreshold : profile::kDefaultMacrobendThreshold);
    if (built.error) {
        printError(*built.error);
        return 1;
    }
    if (request.profile) {
        // Each wavelength judged on its own, with the bends the wavelengths show together.
        std::vector<profile::TraceFacts> facts;
        facts.reserve(records.size());
        for (const auto& record : records)
            facts.push_back(summary::linkFacts(record, request.textEncoding, request.cords));
        std::vector<const profile::TraceFacts*> judged;
        judged.reserve(facts.size());
        for (const auto& f : facts)
            judged.push_back(&f);
        const auto found = profile::findBends(judged, request.profile->macrobendThreshold);
        std::vector<std::vector<profile::Bend>> bends;
        bends.reserve(found.size());
        for (const auto& b : found)
            bends.push_back(b.value_or(std::vector<profile::Bend>{}));
        batch::judgeGroupPage(*built.page, judged, *request.profile, bends);
    }
    built.page->company = company;
    if (auto error = report::writeReportPage(request.output, *built.page)) {
        printError(*error);
        return 1;
    }
    return 0;
}

// The page of one fibre measured from both ends.
int pairReportCommand(const cli::Request& request, const report::CompanyHeader& company)
{
    const std::string& fromA = request.files.front();
    if (auto refused = outfile::checkOutput(request.output, {fromA, request.otherEnd}, alsoRead(request))) {
        printError(*refused);
        return 1;
    }
    bidir::LoadedPair loaded =
        bidir::loadPair(fromA, request.otherEnd, request.eventChoice(), {request.matchTolerance, request.cords});
    sor::logWarnings(loaded.fromA.warnings);
    sor::logWarnings(loaded.fromB.warnings);
    if (loaded.error) {
        printError(*loaded.error);
        return 1;
    }
    sor::dropFileBytes(loaded.fromA.record);
    sor::dropFileBytes(loaded.fromB.record);
    batch::PageResult built =
        batch::pairReportPage(loaded, givenTexts(request), request.eventChoice(), recordTime(request),
                              request.textEncoding, plotRange(request), request.cords);
    if (built.error) {
        printError(*built.error + (request.recordTime ? "" : "; give one with --record-time \"YYYY/MM/DD HH:MM\""));
        return 1;
    }
    if (request.profile)
        batch::judgePage(*built.page, summary::pairFacts(loaded, request.textEncoding), *request.profile);
    built.page->company = company;
    if (auto error = report::writeReportPage(request.output, *built.page)) {
        printError(*error);
        return 1;
    }
    return 0;
}

// The company's name, address and logo beside every page's title; nullopt after
// printing why the logo cannot be used, before anything is written.
std::optional<report::CompanyHeader> companyHeader(const cli::Request& request)
{
    report::CompanyHeader company{request.company, request.companyAddress, {}};
    if (!request.logo.empty()) {
        report::LogoResult logo = report::loadLogo(request.logo);
        if (logo.error) {
            printError(*logo.error);
            return std::nullopt;
        }
        company.logo = std::move(logo.logo);
    }
    return company;
}

int reportCommand(const cli::Request& request)
{
    const std::optional<report::CompanyHeader> company = companyHeader(request);
    if (!company)
        return 1;
    if (request.isBatch())
        return runBatch(request, *company);
    if (!request.otherEnd.empty())
        return pairReportCommand(request, *company);
    if (request.isGroup())
        return groupReport(request, *company);
    auto record = loadForOutput(request.files.front(), request);
    if (!record)
        return 1;
    const std::string eventsNote = batch::showChosenEvents(*record, request.eventChoice());
    const form::FormTexts texts = batch::textsForTrace(*record, givenTexts(request), request.textEncoding);
    batch::PageResult built = batch::reportPage(*record, texts, recordTime(request), request.textEncoding,
                                                plotRange(request), nullptr, eventsNote, request.cords);
    if (built.error) {
        printError(*built.error + (request.recordTime ? "" : "; give one with --record-time \"YYYY/MM/DD HH:MM\""));
        return 1;
    }
    // One trace alone: no other wavelength of its fibre to find bends by.
    if (request.profile)
        batch::judgePage(*built.page, summary::linkFacts(*record, request.textEncoding, request.cords),
                         *request.profile);
    built.page->company = *company;
    if (auto error = report::writeReportPage(request.output, *built.page)) {
        printError(*error);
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

} // namespace

int main(int argc, char** argv)
{
    cli::setUpProcessSignals();
    const cli::Parsed parsed = cli::parseArguments(argc, argv);
    if (!parsed.request)
        return cli::finish(parsed);
    const cli::Request& request = *parsed.request;
    qInstallMessageHandler(quietToolkitMessages);
    // Standard output carries data; the reader's plain diagnostics go with the log.
    logging::setPlainLinesToStderr(true);
    // Drawing text needs a GUI application (for fonts), but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("tracelume-cli");
    if (request.recordTime && !form::parseRecordTime(fromBytes(*request.recordTime))) {
        std::fputs("tracelume-cli: --record-time must have the form YYYY/MM/DD HH:MM\n", stderr);
        return cli::kUsageError;
    }
    switch (request.command) {
    case cli::Command::Plot:
        return plotCommand(request);
    case cli::Command::Report:
        return reportCommand(request);
    default:
        printError(std::string("this program draws plots and reports; run tracelume-cli"));
        return cli::kUsageError;
    }
}
