// One line per trace for a whole cable: what a customer reads first. Qt-free, so
// that `tracelume-cli summary` loads no toolkit.
#pragma once

#include "analysis/eventChoice.h"
#include "analysis/linkFigures.h"
#include "profile/verdict.h"
#include "sor/linkEvents.h"
#include "sor/otdrRawData.h"
#include "text/codePage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace summary {

// The traces named on a command line: files as given, and every "*.sor" (any
// letter case) in each folder, sorted by name, descending into sub-folders when
// `recursive`. A name that is neither is an error; a folder without traces is
// not.
struct Unreadable {
    std::string path;   // as given, file-system bytes
    std::string reason; // e.g. "No such file or directory"
};
struct TraceList {
    std::vector<std::string> files;
    std::vector<Unreadable> unreadable;
};
TraceList collectTraces(const std::vector<std::string>& arguments, bool recursive);

// The fibre numbers a batch may count from: a whole number of digits up to this
// leaves room to number any cable.
inline constexpr long long kMaxFirstFiberNo = 999'999'999;
// A fibre number given as a whole number (digits only, up to kMaxFirstFiberNo)
// numbers a cable's fibres from it; anything else is a text. `tooLarge` tells
// digits beyond the range.
std::optional<long long> firstFiberNumber(std::string_view text, bool* tooLarge = nullptr);

// Pass/fail limits; a trace fails when an event of its link (sor::linkEvents), its
// end or its total exceeds one.
struct Thresholds {
    std::optional<double> maxSpliceLoss;     // dB
    std::optional<double> maxReflectance;    // dB, e.g. -35: -30 exceeds it
    std::optional<double> maxTotalLoss;      // dB
    std::optional<double> maxEndReflectance; // dB, the end of the fibre's reflectance
    bool any() const { return maxSpliceLoss || maxReflectance || maxTotalLoss || maxEndReflectance; }
};

struct SummaryRow {
    std::string file;                    // the trace's file name, without folders
    std::string path;                    // as given, file-system bytes
    std::optional<std::string> otherEnd; // a pair's B→A trace, as given (its row averages both)
    std::vector<std::string> warnings;   // a pair's warnings (bidir::Result::warnings); none for one trace
    std::string fiberNo;                 // the trace's fibre id, or the position given by --fiber-no
    std::string wavelength;              // nm, as the form shows it
    std::optional<double> pulseWidth;    // ns, first pulse width
    std::optional<double> fiberLength;   // m, the end of the fibre's position (sor::fiberEndEvent)
    std::optional<double> totalLoss;     // dB, when the trace holds one
    std::size_t events = 0;              // every stored event, counted or not
    // Over the events of the link only (sor::linkEvents): not the launch, not the
    // end, nothing after the end, no reflectance that cannot be measured.
    std::optional<double> worstSpliceLoss;  // dB, the largest splice loss
    std::optional<double> worstReflectance; // dB, the highest measured reflectance
    // The end of the fibre's reflectance as stored (dB); a stored value above 0 dB
    // is kept here to be shown with its mark, but never fails the trace.
    std::optional<double> endReflectance;
    bool endReflectancePlausible() const;
    // Which values exceed their threshold; they are marked in the summary.
    bool spliceFails = false;
    bool reflectanceFails = false;
    bool totalLossFails = false;
    bool endReflectanceFails = false;
    std::optional<std::string> error; // the trace could not be read: nothing else holds
    // Bends found on the trace's fibre by comparing its wavelengths; nullopt when the
    // fibre has one wavelength only (profileRows.h).
    std::optional<std::size_t> bends;
    // With a profile, its verdict ("pass" or "fail: ..."), which replaces the one of
    // the thresholds but for the end of the fibre's limit, which profiles do not hold.
    std::optional<std::string> profileResult;
    // With a profile, what failed, as values (TraceVerdict::failedChecks).
    std::vector<profile::TraceVerdict::Failure> failures;
    // The link between the cords (the whole fibre without them): where it lies, its
    // length and its loss, stored or measured on the trace (analysis::linkLoss).
    std::optional<double> spanStart;  // m
    std::optional<double> spanEnd;    // m
    std::optional<double> linkLength; // m
    std::optional<double> linkLoss;   // dB
    std::optional<analysis::LossSource> linkLossSource;
    bool failed() const
    {
        return error || endReflectanceFails ||
               (profileResult ? *profileResult != "pass" : spliceFails || reflectanceFails || totalLossFails);
    }
};

// The summary row of a name that could not be read: failed, with the reason.
SummaryRow unreadableRow(const Unreadable& name);

// The row of a trace, its events, total loss and fibre length from the events
// chosen (analysis::shownEvents).
SummaryRow summarize(const std::string& path, const sor::SorResult& loaded, const Thresholds& thresholds,
                     text::Encoding encoding = text::Encoding::Automatic, const analysis::EventChoice& events = {},
                     const sor::Cords& cords = {});

// What a verdict needs of the trace between the cords, with the link's loss as the
// page prints it (analysis::linkLoss: measured on the trace where the file lacks it).
profile::TraceFacts linkFacts(const sor::OtdrRawData& record, text::Encoding encoding, const sor::Cords& cords,
                              const analysis::LinkFigures& figures);
profile::TraceFacts linkFacts(const sor::OtdrRawData& record, text::Encoding encoding, const sor::Cords& cords = {});

// Marks the values over their threshold.
void applyThresholds(SummaryRow& row, const Thresholds& thresholds);

// "pass", "fail: splice loss, reflectance, total loss, end reflectance" (those
// over their limit), "failed: <reason>", or "" without thresholds; with a profile,
// its verdict (and the end reflectance when over its own limit).
std::string verdict(const SummaryRow& row, const Thresholds& thresholds);

// Numbers as the summary prints them: two decimals, "" when missing.
std::string number2(const std::optional<double>& value);

// A CSV text cell (RFC 4180 quoting). Spreadsheets evaluate a cell that begins with
// "=", "+", "-" or "@" (and some a tab or carriage return) as a formula: such a cell
// starts with an apostrophe, which they take as "text" and do not show.
std::string csvField(const std::string& cell);

// CSV with a header row (RFC 4180 quoting), and one JSON document. A pair's warnings
// are the CSV's last column (joined by "; ") and a pair row's "warnings" in the JSON.
std::string summaryCsv(const std::vector<SummaryRow>& rows, const Thresholds& thresholds);
std::string summaryJson(const std::vector<SummaryRow>& rows, const Thresholds& thresholds);

} // namespace summary
