// One line per trace for a whole cable: what a customer reads first. Qt-free, so
// that `tracelume-cli summary` loads no toolkit.
#pragma once

#include "analysis/eventChoice.h"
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

// Pass/fail limits; a trace fails when any event or its total exceeds one.
struct Thresholds {
    std::optional<double> maxSpliceLoss;  // dB
    std::optional<double> maxReflectance; // dB, e.g. -35: -30 exceeds it
    std::optional<double> maxTotalLoss;   // dB
    bool any() const { return maxSpliceLoss || maxReflectance || maxTotalLoss; }
};

struct SummaryRow {
    std::string file;                  // the trace's file name, without folders
    std::string path;                  // as given, file-system bytes
    std::string fiberNo;               // the trace's fibre id, or the position given by --fiber-no
    std::string wavelength;            // nm, as the form shows it
    std::optional<double> pulseWidth;  // ns, first pulse width
    std::optional<double> fiberLength; // m, nearest end-of-fibre event
    std::optional<double> totalLoss;   // dB, when the trace holds one
    std::size_t events = 0;
    std::optional<double> worstSpliceLoss;  // dB, the largest splice loss
    std::optional<double> worstReflectance; // dB, the highest reflectance the trace holds
    // Which values exceed their threshold; they are marked in the summary.
    bool spliceFails = false;
    bool reflectanceFails = false;
    bool totalLossFails = false;
    std::optional<std::string> error; // the trace could not be read: nothing else holds
    bool failed() const { return error || spliceFails || reflectanceFails || totalLossFails; }
};

// The summary row of a name that could not be read: failed, with the reason.
SummaryRow unreadableRow(const Unreadable& name);

// The row of a trace, its events, total loss and fibre length from the events
// chosen (analysis::shownEvents).
SummaryRow summarize(const std::string& path, const sor::SorResult& loaded, const Thresholds& thresholds,
                     text::Encoding encoding = text::Encoding::Automatic, const analysis::EventChoice& events = {});

// "pass", "fail: splice loss, …", "failed: <reason>", or "" without thresholds.
std::string verdict(const SummaryRow& row, const Thresholds& thresholds);

// Numbers as the summary prints them: two decimals, "" when missing.
std::string number2(const std::optional<double>& value);

// CSV with a header row (RFC 4180 quoting), and one JSON document.
std::string summaryCsv(const std::vector<SummaryRow>& rows, const Thresholds& thresholds);
std::string summaryJson(const std::vector<SummaryRow>& rows, const Thresholds& thresholds);

} // namespace summary
