#include "batch/batch.h"

#include "batch/cablePage.h"
#include "batch/groupPage.h"
#include "batch/pairPage.h"
#include "batch/reportPage.h"
#include "outfile/outputFile.h"
#include "pdf/document.h"
#include "profile/macrobend.h"
#include "report/report.h"
#include "report/summaryTable.h"
#include "sor/otdrRawData.h"
#include "summary/loadTrace.h"
#include "summary/pairSummary.h"
#include "summary/workers.h"
#include "text/plainText.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace batch {

namespace {

// One trace's work, done on a worker thread.
struct Prepared {
    Outcome outcome;
    std::optional<report::ReportPage> page; // kept for the combined document
};

// The outcome of trace `index` whose work failed for `reason`.
Outcome failedOutcome(const std::string& path, std::size_t index, const std::string& reason, const Options& options)
{
    Outcome o;
    o.row = summary::unreadableRow({path, reason});
    if (options.firstFiberNo)
        o.row.fiberNo = std::to_string(*options.firstFiberNo + static_cast<long long>(index));
    o.error = reason;
    return o;
}

// A trace as the batch holds it between loading it and making its page.
struct HeldTrace {
    summary::LoadedTrace trace; // its facts moved out to the batch's list
    bool samplesLetGo = false;  // over the batch's budget: read again for the page
};

std::size_t samplesBytes(const sor::OtdrRawData& record)
{
    return record.DataPoints.capacity() * sizeof(decltype(record.DataPoints)::value_type);
}

// Every trace loaded once, on the workers: its row, its facts and its record with
// the chosen events. The samples stay for the pages while all that are kept fit
// `options.samplesBudget`; the others are read again when their page is made (their
// events and rows are kept, so the analysis never runs twice).
std::vector<HeldTrace> loadAll(const std::vector<std::string>& files, const Options& options,
                               const std::atomic<bool>& cancel, std::vector<std::optional<profile::TraceFacts>>& facts)
{
    const summary::LoadChoices choices{options.thresholds, options.events, options.textEncoding, options.firstFiberNo,
                                       options.cords};
    std::vector<HeldTrace> held(files.size());
    facts.assign(files.size(), std::nullopt);
    std::atomic<std::size_t> kept{0};
    summary::forEachIndex(
        files.size(), options.jobs, cancel,
        [&](std::size_t i) {
            if (options.onTraceWork)
                options.onTraceWork(files[i]);
            HeldTrace h{summary::loadTrace(files[i], i, choices)};
            const std::size_t bytes = samplesBytes(h.trace.loaded.record);
            if (bytes > 0 && kept.fetch_add(bytes) + bytes > options.samplesBudget) {
                kept.fetch_sub(bytes);
                decltype(h.trace.loaded.record.DataPoints)().swap(h.trace.loaded.record.DataPoints);
                h.samplesLetGo = true;
            }
            facts[i] = std::move(h.trace.facts);
            held[i] = std::move(h);
        },
        [&](std::size_t i, const std::string& reason) {
            held[i] = HeldTrace{};
            held[i].trace.loaded.error = reason;
            held[i].trace.row = failedOutcome(files[i], i, reason, options).row;
            facts[i].reset();
        });
    return held;
}

// The trace's outcome as loaded (failed when it could not be read), and its samples
// back in place when they were let go; false when it cannot make a page.
bool readyForPage(HeldTrace& held, const std::string& path, Outcome& outcome)
{
    outcome.row = held.trace.row;
    if (held.trace.row.error) {
        outcome.error = held.trace.row.error;
        return false;
    }
    if (held.samplesLetGo) {
        sor::SorResult again = sor::ReadSorFile(path);
        if (again.error) {
            outcome.error = again.error;
            outcome.row.error = again.error;
            return false;
        }
        held.trace.loaded.record.DataPoints = std::move(again.record.DataPoints);
        held.samplesLetGo = false;
    }
    return true;
}

std::string eventsNoteOf(const summary::LoadedTrace& trace)
{
    return trace.analysedWith ? analysedEventsNote(*trace.analysedWith) : std::string();
}

// The texts the report of the trace prints.
form::FormTexts textsOf(const summary::LoadedTrace& trace, const Options& options)
{
    form::FormTexts given = options.shared;
    // Numbered fibres print their number, the others their own fibre id where they have one.
    if (!trace.row.fiberNo.empty())
        given.fiberNo = QString::fromStdString(trace.row.fiberNo);
    return textsForTrace(trace.loaded.record, given, options.textEncoding);
}

// Keeps the page of `members` for the combined document (with the first of them) or
// writes it as the first one's report; each member's outcome tells what became of it.
void finish(PageResult built, const std::vector<Prepared*>& members, const std::vector<std::string>& paths,
            const Options& options, bool keepPage)
{
    const auto fail = [&](const std::string& error) {
        for (Prepared* m : members) {
            m->outcome.error = error;
            m->outcome.row.error = error;
            m->outcome.output.clear();
        }
    };
    if (built.error) {
        fail(*built.error);
        return;
    }
    built.page->company = options.company;
    if (keepPage) {
        members.front()->page = std::move(built.page);
        return;
    }
    const std::string output = options.outputFolder + "/" + reportName(paths.front());
    std::vector<std::string> inputs = paths;
    inputs.insert(inputs.end(), options.inputs.begin(), options.inputs.end());
    std::optional<std::string> error = outfile::checkOutput(output, inputs, options.alsoRead);
    if (!error)
        error = report::writeReportPage(output, *built.page);
    if (error)
        fail(*error);
    else
        for (Prepared* m : members)
            m->outcome.output = output;
}

// What a profile's verdict needs of every trace, and the bends found on each fibre.
struct Judging {
    const std::vector<std::optional<profile::TraceFacts>>* facts = nullptr; // nullopt: the trace could not be read
    std::vector<std::optional<std::vector<profile::Bend>>> bends;
};

// The bends of every fibre across the batch's wavelengths: a page can only be judged
// once the batch's other wavelengths of its fibre are known.
Judging judging(const std::vector<std::optional<profile::TraceFacts>>& facts, const Options& options)
{
    Judging j;
    j.facts = &facts;
    std::vector<const profile::TraceFacts*> traces;
    traces.reserve(facts.size());
    for (const auto& f : facts)
        traces.push_back(f ? &*f : nullptr);
    j.bends = profile::findBends(traces, options.profile->macrobendThreshold);
    return j;
}

const profile::TraceFacts* judgedFacts(const Judging& judged, std::size_t index)
{
    if (judged.facts == nullptr || index >= judged.facts->size() || !(*judged.facts)[index])
        return nullptr;
    return &*(*judged.facts)[index];
}

// Judges the page of trace `index` against the batch's profile, when there is one; its
// summary row takes the same verdict.
void judge(PageResult& built, Outcome& outcome, std::size_t index, const Options& options, const Judging& judged)
{
    const profile::TraceFacts* facts = judgedFacts(judged, index);
    if (!built.page || !options.profile || facts == nullptr)
        return;
    const auto& bends = judged.bends[index];
    outcome.row.profileResult =
        judgePage(*built.page, *facts, *options.profile, bends.value_or(std::vector<profile::Bend>{})).result();
    if (bends)
        outcome.row.bends = bends->size();
}

Prepared prepare(HeldTrace held, const std::string& path, std::size_t index, const Options& options, bool keepPage,
                 const Judging& judged)
{
    Prepared p;
    if (!readyForPage(held, path, p.outcome))
        return p;
    const summary::LoadedTrace& t = held.trace;
    PageResult built = reportPage(t.loaded.record, textsOf(t, options), options.recordTime, options.textEncoding,
                                  options.plotRange, nullptr, eventsNoteOf(t), options.cords);
    judge(built, p.outcome, index, options, judged);
    finish(std::move(built), {&p}, {path}, options, keepPage);
    return p;
}

// A fibre measured from both ends: the pair's row and page, named after the trace from end A.
Prepared preparePair(std::size_t index, const std::vector<std::string>& files, const Options& options, bool keepPage)
{
    Prepared p;
    Outcome& o = p.outcome;
    const bidir::TracePair traces{files[index], options.otherEnds[index]};
    bidir::LoadedPair loaded =
        bidir::loadPair(traces.fromA, traces.fromB, options.events, {std::nullopt, options.cords});
    sor::dropFileBytes(loaded.fromA.record);
    sor::dropFileBytes(loaded.fromB.record);
    o.row = summary::summarizePair(traces, loaded, options.thresholds, options.textEncoding);
    if (options.firstFiberNo)
        o.row.fiberNo = std::to_string(*options.firstFiberNo + static_cast<long long>(index));
    if (o.row.error) {
        o.error = o.row.error;
        return p;
    }
    form::FormTexts given = options.shared;
    // Numbered fibres print their number, the others their own fibre id where they have one.
    if (!o.row.fiberNo.empty())
        given.fiberNo = QString::fromStdString(o.row.fiberNo);
    PageResult built = pairReportPage(loaded, given, options.events, options.recordTime, options.textEncoding,
                                      options.plotRange, options.cords);
    // A pair is judged on its averages: what the link loses whichever way the light goes.
    if (built.page && options.profile)
        o.row.profileResult =
            judgePage(*built.page, summary::pairFacts(loaded, options.textEncoding), *options.profile).result();
    finish(std::move(built), {&p}, {traces.fromA, traces.fromB}, options, keepPage);
    return p;
}

// The traces of one fibre at several wavelengths on one page, named after the first.
// A trace that cannot be read fails alone; the others still make the page.
std::vector<Prepared> prepareGroup(std::vector<HeldTrace>& held, const std::vector<std::string>& files,
                                   const std::vector<std::size_t>& group, const Options& options, bool keepPage,
                                   const Judging& judged)
{
    std::vector<Prepared> prepared(group.size());
    std::vector<HeldTrace> read;
    std::vector<Prepared*> members;
    std::vector<std::string> paths;
    for (std::size_t m = 0; m < group.size(); ++m) {
        HeldTrace h = std::move(held[group[m]]);
        if (!readyForPage(h, files[group[m]], prepared[m].outcome))
            continue;
        read.push_back(std::move(h));
        members.push_back(&prepared[m]);
        paths.push_back(files[group[m]]);
    }
    if (read.empty())
        return prepared;
    std::vector<const sor::OtdrRawData*> records;
    records.reserve(read.size());
    for (const HeldTrace& h : read)
        records.push_back(&h.trace.loaded.record);
    // The table marks bends by the profile's threshold, the one its verdict uses.
    PageResult built =
        groupPage(records, textsOf(read.front().trace, options), options.recordTime, options.textEncoding,
                  options.plotRange, eventsNoteOf(read.front().trace),
                  options.profile ? options.profile->macrobendThreshold : profile::kDefaultMacrobendThreshold);
    if (built.page && options.profile) {
        std::vector<const profile::TraceFacts*> facts(group.size(), nullptr);
        std::vector<std::vector<profile::Bend>> bends(group.size());
        for (std::size_t m = 0; m < group.size(); ++m) {
            const std::size_t i = group[m];
            if (prepared[m].outcome.error || judgedFacts(judged, i) == nullptr)
                continue;
            facts[m] = judgedFacts(judged, i);
            bends[m] = judged.bends[i].value_or(std::vector<profile::Bend>{});
        }
        const auto verdicts = judgeGroupPage(*built.page, facts, *options.profile, bends);
        for (std::size_t m = 0; m < group.size(); ++m) {
            if (!verdicts[m])
                continue;
            prepared[m].outcome.row.profileResult = verdicts[m]->result();
            if (judged.bends[group[m]])
                prepared[m].outcome.row.bends = judged.bends[group[m]]->size();
        }
    }
    finish(std::move(built), members, paths, options, keepPage);
    return prepared;
}

report::SummaryTable summaryTable(const std::vector<Outcome>& outcomes, const summary::Thresholds& thresholds,
                                  bool judged)
{
    report::SummaryTable table;
    table.columns = {
        {"File", 40, pdf::Align::Left},
        {"Fiber", 12, pdf::Align::Center},
        {"WL [nm]", 11, pdf::Align::Right},
        {"Pulse [ns]", 15, pdf::Align::Right},
        {"Length [m]", 19, pdf::Align::Right},
        {"Loss [dB]", 14, pdf::Align::Right},
        {"Events", 11, pdf::Align::Right},
        {"Max splice [dB]", 21, pdf::Align::Right},
        {"Max refl. [dB]", 19, pdf::Align::Right},
        {"End refl. [dB]", 19, pdf::Align::Right},
    };
    if (judged || thresholds.any() ||
        std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.error; }))
        table.columns.push_back({"Result", 22, pdf::Align::Left});
    bool implausible = false;
    for (const auto& o : outcomes) {
        const auto& r = o.row;
        if (o.error) {
            // The reason runs over the values a failed trace does not have.
            table.rows.push_back({r.file, r.fiberNo, summary::verdict(r, thresholds)});
            table.marked.push_back({false, false, true});
            continue;
        }
        std::vector<std::string> cells = {r.otherEnd ? r.file + " / " + text::baseName(*r.otherEnd) : r.file,
                                          r.fiberNo,
                                          r.wavelength,
                                          summary::number2(r.pulseWidth),
                                          summary::number2(r.fiberLength),
                                          summary::number2(r.totalLoss),
                                          std::to_string(r.events),
                                          summary::number2(r.worstSpliceLoss),
                                          summary::number2(r.worstReflectance),
                                          summary::number2(r.endReflectance)};
        if (!r.endReflectancePlausible()) {
            cells.back() = "+" + cells.back() + " *";
            implausible = true;
        }
        std::vector<bool> marked(cells.size(), false);
        marked[5] = r.totalLossFails;
        marked[7] = r.spliceFails;
        marked[8] = r.reflectanceFails;
        marked[9] = r.endReflectanceFails;
        if (table.columns.size() > cells.size()) {
            // The values over a limit are marked in their own columns.
            cells.push_back(!judged && !thresholds.any() ? std::string() : r.failed() ? "fail" : "pass");
            marked.push_back(r.failed());
        }
        table.rows.push_back(std::move(cells));
        table.marked.push_back(std::move(marked));
    }
    table.notes.push_back("Max splice and Max refl. are taken over the events between the launch and the end of the "
                          "fibre; Length and End refl. are those of the end of the fibre.");
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.row.otherEnd; }))
        table.notes.push_back("A fibre measured from both ends (A / B): Length and Loss are the means of the two "
                              "directions, Max splice the largest of the events' averaged losses.");
    if (implausible)
        table.notes.push_back("* stored above 0 dB, which no reflection can be: not plausible, not counted in any "
                              "verdict.");
    return table;
}

// "splice loss ≤ 0.30 dB, reflectance ≤ -35.00 dB": the limits given, "" for none.
std::string limitsText(const summary::Thresholds& limits)
{
    std::string text;
    const std::pair<const char*, const std::optional<double>*> named[] = {
        {"splice loss", &limits.maxSpliceLoss},
        {"reflectance", &limits.maxReflectance},
        {"total loss", &limits.maxTotalLoss},
        {"end reflectance", &limits.maxEndReflectance}};
    for (const auto& [name, value] : named)
        if (*value)
            text += (text.empty() ? "" : ", ") + std::string(name) + " \u2264 " + report::formatFixed2(**value) + " dB";
    return text;
}

// What the summary opens with: the job, the date, what the traces were judged against
// and how many passed.
std::vector<std::pair<std::string, std::string>> summaryFacts(const std::vector<Outcome>& outcomes,
                                                              const Options& options)
{
    const bool judged = options.profile.has_value() || options.thresholds.any();
    std::size_t failed = 0;
    for (const Outcome& o : outcomes)
        failed += o.error || (judged && o.row.failed()) ? 1 : 0;
    const std::size_t total = outcomes.size();
    std::string counts = judged ? std::to_string(total - failed) + " pass, " + std::to_string(failed) + " fail"
                                : std::to_string(total - failed) + " reported, " + std::to_string(failed) + " failed";
    const QDate today = QDate::currentDate();
    return {{"Project", options.shared.project.toStdString()},
            {"Customer", options.shared.customer.toStdString()},
            {"Date", today.toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
            {"Profile", options.profile ? profileTitle(*options.profile) : std::string("none")},
            {"Limits", limitsText(options.thresholds)},
            {"Traces", counts}};
}

// The summary pages name the document, and the instrument and the operator when every
// trace shares them.
report::PageFooter summaryFooter(const std::string& combinedPath, const std::vector<Prepared>& prepared)
{
    report::PageFooter footer;
    footer.fileName = form::textFromBytes(std::filesystem::path(combinedPath).filename().string()).toStdString();
    bool first = true;
    for (const auto& p : prepared) {
        if (!p.page)
            continue;
        const report::PageFooter& own = p.page->footer;
        if (first) {
            footer.instrument = own.instrument;
            footer.operatorName = own.operatorName;
            first = false;
        }
        if (own.instrument != footer.instrument)
            footer.instrument.clear();
        if (own.operatorName != footer.operatorName)
            footer.operatorName.clear();
    }
    return footer;
}

std::optional<std::string> writeCombined(const std::vector<std::string>& files, const std::vector<Prepared>& prepared,
                                         const std::vector<Outcome>& outcomes, const Options& options,
                                         const std::optional<cable::Cable>& joints)
{
    std::vector<std::string> inputs = files;
    inputs.insert(inputs.end(), options.otherEnds.begin(), options.otherEnds.end());
    if (auto refused = outfile::checkOutput(options.combinedPath, inputs, options.alsoRead))
        return refused;
    const std::string title = options.shared.title.toStdString();
    report::SummaryTable table = summaryTable(outcomes, options.thresholds, options.profile.has_value());
    table.facts = summaryFacts(outcomes, options);
    std::vector<std::string_view> texts{title};
    for (const auto& row : table.rows)
        texts.insert(texts.end(), row.begin(), row.end());
    for (const auto& fact : table.facts)
        texts.push_back(fact.second);
    texts.push_back(options.company.name);
    texts.push_back(options.company.address);
    for (const auto& p : prepared)
        if (p.page) {
            const auto pageTexts = report::pageTexts(*p.page);
            texts.insert(texts.end(), pageTexts.begin(), pageTexts.end());
        }
    const report::PageFooter summaryPages = summaryFooter(options.combinedPath, prepared);
    texts.push_back(summaryPages.fileName);
    const std::vector<std::string> jointTexts = joints ? cablePageTexts(*joints) : std::vector<std::string>{};
    texts.insert(texts.end(), jointTexts.begin(), jointTexts.end());
    pdf::Document doc;
    report::chooseFonts(doc, texts);
    report::startReportDocument(doc, title);
    report::drawPageHeader(doc, title, options.company);
    report::drawSummarySection(doc, "Summary", table);
    if (joints)
        drawCablePage(doc, *joints);
    std::vector<report::PageSpan> spans = {{1, doc.pageCount(), title, summaryPages}};
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (!prepared[i].page)
            continue;
        doc.addPage();
        spans.push_back(report::drawReportPage(doc, *prepared[i].page, "curve" + std::to_string(i)));
    }
    report::drawPageFrames(doc, spans);
    return doc.writeFile(options.combinedPath);
}

} // namespace

std::size_t Result::written() const
{
    // The traces of one fibre share their report.
    std::set<std::string> outputs;
    for (const Outcome& o : outcomes)
        if (!o.output.empty())
            outputs.insert(o.output);
    return outputs.size();
}

std::size_t Result::failed() const
{
    return static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.error.has_value(); }));
}

Plan planBatch(const Request& request)
{
    Plan plan;
    Options& o = plan.options;
    o.shared = request.shared;
    o.firstFiberNo = summary::firstFiberNumber(request.shared.fiberNo.toStdString());
    o.recordTime = request.recordTime;
    o.plotRange = request.plotRange;
    o.cords = request.cords;
    o.profile = request.profile;
    o.thresholds = request.thresholds;
    o.events = request.events;
    o.outputFolder = request.outputFolder;
    o.combinedPath = request.combinedPath;
    o.cableJoints = request.cableJoints;
    o.textEncoding = request.textEncoding;
    o.company = request.company;
    o.jobs = request.jobs.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

    if (!request.otherEnd.empty()) {
        summary::PairList pairs = summary::collectPairs(request.traces, request.otherEnd, request.recursive);
        for (const bidir::TracePair& pair : pairs.pairs) {
            plan.files.push_back(pair.fromA);
            o.otherEnds.push_back(pair.fromB);
        }
        o.unreadable = std::move(pairs.unpaired);
        if (plan.files.empty()) {
            plan.error = "no pair of traces found";
            return plan;
        }
    } else {
        const summary::TraceList list = summary::collectTraces(request.traces, request.recursive);
        plan.files = list.files;
        o.unreadable = list.unreadable;
        if (plan.files.empty()) {
            plan.error = "no trace file found";
            return plan;
        }
    }
    o.inputs = plan.files;
    o.inputs.insert(o.inputs.end(), o.otherEnds.begin(), o.otherEnds.end());
    o.alsoRead = request.alsoRead;
    if (!o.combinedPath.empty()) {
        if (auto refused = outfile::checkOutput(o.combinedPath, o.inputs, o.alsoRead))
            plan.error = refused;
        return plan;
    }
    if (o.outputFolder.empty()) {
        plan.error = "no output folder was given";
        return plan;
    }
    // Every report the folder may get (a fibre's is named after its first trace): none
    // replaces a file the run reads, such as a link there to another trace. Other
    // refusals (a folder of that name) fail that trace alone when it is written.
    for (const std::string& file : plan.files) {
        const std::string output = o.outputFolder + "/" + reportName(file);
        if (auto refused = outfile::checkOutput(output, o.inputs, o.alsoRead);
            refused && !outfile::checkOutput(output)) {
            plan.error = refused;
            return plan;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(o.outputFolder, ec);
    if (!std::filesystem::is_directory(o.outputFolder))
        plan.error = o.outputFolder + ": cannot create the output folder" + (ec ? ": " + ec.message() : std::string());
    return plan;
}

std::string outcomeSentence(const Result& result, const Options& options)
{
    const std::size_t failed = result.failed();
    const std::string failures = ", " + std::to_string(failed) + " failed";
    if (!options.combinedPath.empty()) {
        if (result.cancelled)
            return "Cancelled: the combined report has not been written.";
        if (result.combinedError)
            return "The combined report could not be written: " + *result.combinedError;
        const std::size_t included = result.outcomes.size() - failed;
        return "The combined report " + options.combinedPath + " has been written with " + std::to_string(included) +
               " trace(s)" + failures + ".";
    }
    std::string sentence =
        std::to_string(result.written()) + " report(s) written to " + options.outputFolder + failures + ".";
    if (result.cancelled)
        sentence += " Cancelled: the remaining traces have not been worked on.";
    return sentence;
}

std::vector<std::string> failureLines(const Result& result)
{
    std::vector<std::string> lines;
    for (const auto& outcome : result.outcomes)
        if (outcome.error)
            lines.push_back(outcome.row.file + ": " + *outcome.error);
    return lines;
}

std::string reportName(const std::string& tracePath)
{
    std::string name =
        tracePath.substr(tracePath.find_last_of('/') == std::string::npos ? 0 : tracePath.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name + ".pdf";
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
Result run(const std::vector<std::string>& files, const Options& options, const Progress& progress,
           const std::atomic<bool>& cancel)
{
    const bool combined = !options.combinedPath.empty();
    const std::size_t total = files.size();
    std::vector<Prepared> prepared(total);
    std::vector<bool> done(total, false);

    // A cable measured from both ends makes one page per pair, whatever its wavelengths,
    // and loads each pair as its page is made. Otherwise every trace is loaded once,
    // here, for its fibre and wavelength, its verdict, its row and its page.
    std::vector<HeldTrace> held;
    std::vector<std::optional<profile::TraceFacts>> facts;
    std::vector<std::vector<std::size_t>> groups;
    if (!options.otherEnds.empty()) {
        for (std::size_t i = 0; i < total; ++i)
            groups.push_back({i});
    } else {
        held = loadAll(files, options, cancel, facts);
        // One fibre's wavelengths share one report, named after the first of them.
        groups = fiberGroups(facts);
    }

    // Two reports that would share a name in the output folder: the later one is not
    // written rather than replacing the other.
    std::map<std::string, std::size_t> firstWithName;
    std::vector<std::optional<std::string>> clash(groups.size());
    if (!combined) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const auto [it, fresh] = firstWithName.emplace(reportName(files[groups[g].front()]), groups[g].front());
            if (!fresh)
                clash[g] = "its report " + it->first + " would replace the report of " + files[it->second];
        }
    }

    // The cable's joints, while every trace's samples are still at hand.
    std::optional<cable::Cable> joints;
    if (combined && options.cableJoints && options.otherEnds.empty()) {
        std::vector<const summary::LoadedTrace*> loaded;
        loaded.reserve(held.size());
        for (const HeldTrace& h : held)
            loaded.push_back(&h.trace);
        joints = batchCable(files, loaded, facts, options);
    }

    Judging judged;
    if (options.profile && options.otherEnds.empty())
        judged = judging(facts, options);

    std::mutex reporting;
    std::size_t finished = 0;
    // The traces of a group whose page will not be made.
    const auto letGo = [&](const std::vector<std::size_t>& group) {
        for (const std::size_t i : group)
            if (i < held.size())
                held[i] = HeldTrace{};
    };
    // Each trace's outcome is kept once, with its progress call.
    const auto keep = [&](const std::vector<std::size_t>& group, std::vector<Prepared>& made) {
        std::lock_guard<std::mutex> lock(reporting);
        for (std::size_t m = 0; m < group.size(); ++m) {
            const std::size_t i = group[m];
            if (done[i])
                continue;
            prepared[i] = std::move(made[m]);
            done[i] = true;
            ++finished;
            if (progress)
                progress(finished, total, prepared[i].outcome);
        }
    };
    summary::forEachIndex(
        groups.size(), options.jobs, cancel,
        [&](std::size_t g) {
            const std::vector<std::size_t>& group = groups[g];
            std::vector<Prepared> made;
            if (clash[g]) {
                for (const std::size_t i : group) {
                    Prepared p;
                    p.outcome.row = summary::summarize(files[i], sor::SorResult{}, options.thresholds);
                    p.outcome.error = clash[g];
                    p.outcome.row.error = clash[g];
                    made.push_back(std::move(p));
                }
                letGo(group);
                keep(group, made);
                return;
            }
            if (options.onTraceWork)
                for (const std::size_t i : group)
                    options.onTraceWork(files[i]);
            if (group.front() < options.otherEnds.size())
                made.push_back(preparePair(group.front(), files, options, combined));
            else if (group.size() == 1)
                made.push_back(prepare(std::move(held[group.front()]), files[group.front()], group.front(), options,
                                       combined, judged));
            else
                made = prepareGroup(held, files, group, options, combined, judged);
            keep(group, made);
        },
        [&](std::size_t g, const std::string& reason) {
            std::vector<Prepared> made(groups[g].size());
            for (std::size_t m = 0; m < groups[g].size(); ++m)
                made[m].outcome = failedOutcome(files[groups[g][m]], groups[g][m], reason, options);
            letGo(groups[g]);
            keep(groups[g], made);
        });

    Result result;
    result.cancelled = cancel.load() && finished < total;
    for (const auto& name : options.unreadable) {
        Outcome missing;
        missing.row = summary::unreadableRow(name);
        missing.error = missing.row.error;
        result.outcomes.push_back(std::move(missing));
    }
    for (std::size_t i = 0; i < total; ++i)
        if (done[i])
            result.outcomes.push_back(prepared[i].outcome);
    if (combined && !result.cancelled)
        result.combinedError = writeCombined(files, prepared, result.outcomes, options, joints);
    return result;
}

} // namespace batch
