// Reports for a whole cable in one step: every trace decoded, plotted and laid
// out independently on a pool of threads, written as one report per trace or as
// one combined document that opens with the summary.
#pragma once

#include "analysis/eventChoice.h"
#include "form/traceForm.h"
#include "outfile/outputFile.h"
#include "plot/plotAxes.h"
#include "profile/profile.h"
#include "report/report.h"
#include "summary/traceSummary.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace batch {

// Our own bound on the samples a batch holds between loading its traces and making
// their pages: some 500 traces of 30k samples (16 bytes each), 80 of 200k.
inline constexpr std::size_t kSamplesBudget = std::size_t{256} << 20; // 256 MiB

struct Options {
    form::FormTexts shared;                // title, project, customer, tester, contact, remarks, fibre no.
    std::optional<long long> firstFiberNo; // fibres numbered from here in the summary's order
    std::optional<QString> recordTime;     // instead of each trace's own, record-time format
    summary::Thresholds thresholds;
    analysis::EventChoice events; // the events the reports and the summary show
    std::string outputFolder;     // one report per trace: <folder>/<trace name>.pdf ...
    std::string combinedPath;     // ... or, when set, one document
    int jobs = 1;
    text::Encoding textEncoding = text::Encoding::Automatic; // reads the traces' texts that are not UTF-8
    std::vector<summary::Unreadable> unreadable; // names given that could not be read: failed, first in the summary
    plot::PlotRange plotRange = plot::PlotRange::Fibre; // how far each report's plot runs
    sor::Cords cords;                                   // the launch and receive cords: the link lies between them
    // A cable measured from both ends: the trace from end B of each file, in the files'
    // order; each pair makes one page and one row. Empty: every file on its own.
    std::vector<std::string> otherEnds;
    // Every file the run reads: its traces (both ends) and the others (the profile's).
    // No report is written over one of them, whatever name or link leads there.
    std::vector<std::string> inputs;
    std::vector<outfile::ReadFile> alsoRead;
    // Every page judged against it, with the bends found on each fibre across the
    // batch's wavelengths; the summary rows take the same verdicts.
    std::optional<profile::Profile> profile;
    report::CompanyHeader company; // beside every page's title
    // Every trace is decoded once; its samples wait for its page while those kept fit
    // this many bytes, the rest are read again from the file when their page is made.
    std::size_t samplesBudget = kSamplesBudget;
    // Called on a worker with a trace's path as the work on it starts: once as it is
    // loaded, once as its page is made. A test's way to make one trace's work fail;
    // whatever it throws fails that trace alone.
    std::function<void(const std::string& path)> onTraceWork;
    // The combined document's "Cable joints" page (batch/cablePage.h) after the summary.
    bool cableJoints = false;
};

// A batch as the user asks for it, on the command line or in the window's dialog.
struct Request {
    std::vector<std::string> traces; // files, and folders whose *.sor files are all taken; file-system bytes
    bool recursive = false;          // folders' sub-folders too
    std::string outputFolder;        // one report per trace ...
    std::string combinedPath;        // ... or one document, when set
    summary::Thresholds thresholds;
    analysis::EventChoice events; // the instrument's events, the analysis', or auto
    std::optional<int> jobs;      // unset: the number of cores
    text::Encoding textEncoding = text::Encoding::Automatic;
    form::FormTexts shared;            // the texts every report prints; a whole-number fibre no. numbers the fibres
    std::optional<QString> recordTime; // instead of each trace's own
    plot::PlotRange plotRange = plot::PlotRange::Fibre;
    sor::Cords cords; // the launch and receive cords (a pair's: A→B's receive cord is B→A's launch cord)
    // The traces from end B (files, folders) to pair with `traces`, the ones from end A
    // (bidir::pairFolders); the traces left unpaired fail with the reason.
    std::vector<std::string> otherEnd;
    std::optional<profile::Profile> profile; // the acceptance profile each report is judged against
    std::vector<outfile::ReadFile> alsoRead; // files read besides the traces (the profile's): never an output
    bool cableJoints = false;                // the combined document's "Cable joints" page
    report::CompanyHeader company;           // the company, its address and logo, beside every page's title
};

// A request made ready to run: the traces found and the options, or why it cannot run.
struct Plan {
    std::vector<std::string> files; // for pairs, the traces from end A

    Options options;
    std::optional<std::string> error; // nothing to do, or an output that must not be written
};
// Finds the traces, checks the outputs before anything is written (the combined
// document, and every report the folder would get, is none of the files the run
// reads; the output folder exists or can be made, and only once there is a trace
// to write) and builds the options.
Plan planBatch(const Request& request);

struct Outcome {
    summary::SummaryRow row;
    std::string output;               // the report written (one per trace), file-system bytes
    std::optional<std::string> error; // nothing was written for this trace
};

struct Result {
    std::vector<Outcome> outcomes;            // the unreadable names, then the files in the order given
    std::optional<std::string> combinedError; // the combined document could not be written
    bool cancelled = false;
    std::size_t written() const;
    std::size_t failed() const;
};

// Called after each trace, from the worker that finished it, one call at a time.
using Progress = std::function<void(std::size_t finished, std::size_t total, const Outcome& latest)>;

// Runs the batch. `cancel` stops it between traces: every report already written
// stays complete, none is left half-written, and the combined document is not written.
Result run(const std::vector<std::string>& files, const Options& options, const Progress& progress,
           const std::atomic<bool>& cancel);

// How a batch ended, in one sentence: what was written, how many failed, whether it
// was cancelled.
std::string outcomeSentence(const Result& result, const Options& options);
// One line per trace that failed: "<file>: <reason>".
std::vector<std::string> failureLines(const Result& result);

// "<trace name>.pdf": the report's file name for a trace.
std::string reportName(const std::string& tracePath);

} // namespace batch
