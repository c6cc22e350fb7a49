#include "batch/batch.h"

#include "batch/reportPage.h"
#include "outfile/outputFile.h"
#include "pdf/document.h"
#include "profile/macrobend.h"
#include "report/report.h"
#include "report/summaryTable.h"
#include "sor/otdrRawData.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace batch {

namespace {

// One trace's work, done on a worker thread.
struct Prepared {
    Outcome outcome;
    std::optional<report::ReportPage> page; // kept for the combined document
};

// What a profile's verdict needs of every trace, and the bends found on each fibre.
struct Judging {
    std::vector<std::optional<profile::TraceFacts>> facts; // nullopt: the trace could not be read
    std::vector<std::optional<std::vector<profile::Bend>>> bends;
};

// Runs work(i) for every index below `total` on up to `jobs` threads, each index once;
// no index is started once `cancel` is set.
void forEachIndex(std::size_t total, int jobs, const std::atomic<bool>& cancel,
                  const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (;;) {
            if (cancel.load())
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= total)
                return;
            work(i);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < std::min<int>(std::clamp(jobs, 1, 64), static_cast<int>(total)); ++t)
        threads.emplace_back(worker);
    worker();
    for (auto& t : threads)
        t.join();
}

// The trace with the events the batch shows in place of its own; the note says where they come from.
struct Loaded {
    sor::SorResult loaded;
    std::string eventsNote;
};
Loaded load(const std::string& path, const Options& options)
{
    Loaded l;
    l.loaded = sor::ReadSorFile(path);
    // Laying out a report needs the decoded values only, not the file's bytes.
    sor::dropFileBytes(l.loaded.record);
    // The chosen events replace the trace's own once, for the summary row and the report alike.
    if (!l.loaded.error)
        l.eventsNote = showChosenEvents(l.loaded.record, options.events);
    return l;
}

// Every trace's facts, read ahead of the reports: a page can only be judged once the
// batch's other wavelengths of its fibre are known.
Judging judging(const std::vector<std::string>& files, const Options& options, const std::atomic<bool>& cancel)
{
    Judging j;
    j.facts.resize(files.size());
    forEachIndex(files.size(), options.jobs, cancel, [&](std::size_t i) {
        const Loaded l = load(files[i], options);
        if (!l.loaded.error)
            j.facts[i] = profile::traceFacts(l.loaded.record, options.textEncoding);
    });
    std::vector<const profile::TraceFacts*> traces;
    for (const auto& f : j.facts)
        traces.push_back(f ? &*f : nullptr);
    j.bends = profile::findBends(traces, options.profile->macrobendThreshold);
    return j;
}

Prepared prepare(const std::string& path, std::size_t index, const Options& options, bool keepPage,
                 const Judging& judged)
{
    Prepared p;
    Outcome& o = p.outcome;
    Loaded l = load(path, options);
    const sor::SorResult& loaded = l.loaded;
    const std::string& eventsNote = l.eventsNote;
    o.row =
        summary::summarize(path, loaded, options.thresholds, options.textEncoding, {analysis::EventSource::Stored, {}});
    if (options.firstFiberNo)
        o.row.fiberNo = std::to_string(*options.firstFiberNo + static_cast<long long>(index));
    if (loaded.error) {
        o.error = o.row.error;
        return p;
    }

    form::FormTexts given = options.shared;
    // Numbered fibres print their number, the others their own fibre id where they have one.
    if (!o.row.fiberNo.empty())
        given.fiberNo = QString::fromStdString(o.row.fiberNo);
    PageResult built = reportPage(loaded.record, textsForTrace(loaded.record, given, options.textEncoding),
                                  options.recordTime, options.textEncoding, options.plotRange, nullptr, eventsNote);
    if (built.error) {
        o.error = built.error;
        o.row.error = o.error;
        return p;
    }
    report::ReportPage& page = *built.page;
    if (options.profile && index < judged.facts.size() && judged.facts[index]) {
        const auto& bends = judged.bends[index];
        o.row.profileResult =
            judgePage(page, *judged.facts[index], *options.profile, bends.value_or(std::vector<profile::Bend>{}))
                .result();
        if (bends)
            o.row.bends = bends->size();
    }
    if (keepPage) {
        p.page = std::move(page);
        return p;
    }

    o.output = options.outputFolder + "/" + reportName(path);
    o.error = outfile::checkOutput(o.output, {path});
    if (!o.error)
        o.error = report::writeReportPage(o.output, page);
    if (o.error) {
        o.row.error = o.error;
        o.output.clear();
    }
    return p;
}

report::SummaryTable summaryTable(const std::vector<Outcome>& outcomes, const summary::Thresholds& thresholds,
                                  bool judged)
{
    report::SummaryTable table;
    table.columns = {
        {"File", 44, "L"},           {"Fiber", 12, "C"},          {"WL [nm]", 12, "R"}, {"Pulse [ns]", 14, "R"},
        {"Length [m]", 17, "R"},     {"Loss [dB]", 14, "R"},      {"Events", 11, "R"},  {"Max splice [dB]", 21, "R"},
        {"Max refl. [dB]", 19, "R"}, {"End refl. [dB]", 19, "R"},
    };
    if (judged || thresholds.any() ||
        std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.error; }))
        table.columns.push_back({"Result", 22, "L"});
    bool implausible = false;
    for (const auto& o : outcomes) {
        const auto& r = o.row;
        if (o.error) {
            // The reason runs over the values a failed trace does not have.
            table.rows.push_back({r.file, r.fiberNo, summary::verdict(r, thresholds)});
            table.marked.push_back({false, false, true});
            continue;
        }
        std::vector<std::string> cells = {r.file,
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
    if (implausible)
        table.notes.push_back("* stored above 0 dB, which no reflection can be: not plausible, not counted in any "
                              "verdict.");
    return table;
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
                                         const std::vector<Outcome>& outcomes, const Options& options)
{
    if (auto refused = outfile::checkOutput(options.combinedPath, files))
        return refused;
    const std::string title = options.shared.title.toStdString();
    const report::SummaryTable table = summaryTable(outcomes, options.thresholds, options.profile.has_value());
    std::vector<std::string_view> texts{title};
    for (const auto& row : table.rows)
        texts.insert(texts.end(), row.begin(), row.end());
    for (const auto& p : prepared)
        if (p.page) {
            const auto pageTexts = report::pageTexts(*p.page);
            texts.insert(texts.end(), pageTexts.begin(), pageTexts.end());
        }
    const report::PageFooter summaryPages = summaryFooter(options.combinedPath, prepared);
    texts.push_back(summaryPages.fileName);
    pdf::Document doc;
    report::chooseFonts(doc, texts);
    report::startReportDocument(doc, title);
    report::drawTitle(doc, title);
    report::drawSummarySection(doc, "Summary", table);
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
    return static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.output.empty(); }));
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
    o.profile = request.profile;
    o.thresholds = request.thresholds;
    o.events = request.events;
    o.outputFolder = request.outputFolder;
    o.combinedPath = request.combinedPath;
    o.textEncoding = request.textEncoding;
    o.jobs = request.jobs.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

    const summary::TraceList list = summary::collectTraces(request.traces, request.recursive);
    plan.files = list.files;
    o.unreadable = list.unreadable;
    if (plan.files.empty()) {
        plan.error = "no trace file found";
        return plan;
    }
    if (!o.combinedPath.empty()) {
        if (auto refused = outfile::checkOutput(o.combinedPath, plan.files))
            plan.error = refused;
        return plan;
    }
    if (o.outputFolder.empty()) {
        plan.error = "no output folder was given";
        return plan;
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

Result run(const std::vector<std::string>& files, const Options& options, const Progress& progress,
           const std::atomic<bool>& cancel)
{
    const bool combined = !options.combinedPath.empty();
    const std::size_t total = files.size();
    std::vector<Prepared> prepared(total);
    std::vector<bool> done(total, false);

    // Two traces whose reports would share a name in the output folder: the later
    // one is not written rather than replacing the other's report.
    std::map<std::string, std::size_t> firstWithName;
    std::vector<std::optional<std::string>> clash(total);
    if (!combined) {
        for (std::size_t i = 0; i < total; ++i) {
            const auto [it, fresh] = firstWithName.emplace(reportName(files[i]), i);
            if (!fresh)
                clash[i] = "its report " + it->first + " would replace the report of " + files[it->second];
        }
    }

    Judging judged;
    if (options.profile)
        judged = judging(files, options, cancel);

    std::mutex reporting;
    std::size_t finished = 0;
    forEachIndex(total, options.jobs, cancel, [&](std::size_t i) {
        Prepared p;
        if (clash[i]) {
            p.outcome.row = summary::summarize(files[i], sor::SorResult{}, options.thresholds);
            p.outcome.error = clash[i];
            p.outcome.row.error = clash[i];
        } else {
            p = prepare(files[i], i, options, combined, judged);
        }
        std::lock_guard<std::mutex> lock(reporting);
        prepared[i] = std::move(p);
        done[i] = true;
        ++finished;
        if (progress)
            progress(finished, total, prepared[i].outcome);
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
        result.combinedError = writeCombined(files, prepared, result.outcomes, options);
    return result;
}

} // namespace batch
