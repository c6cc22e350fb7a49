// A cable as a whole: every fibre of it is spliced at the same closures, so the
// cable's traces together say where its joints are. Each fibre's loss at each joint
// is its own event's where it has one there, else measured at the joint with the
// analysis' least-squares fits, so that a splice too small to be an event still
// has a loss to report. No Qt.
#pragma once

#include "analysis/analysis.h"
#include "profile/verdict.h"
#include "summary/loadTrace.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cable {

// The least a joint's match tolerance is: 10 m, or two pulse lengths when longer.
inline constexpr double kLeastMatchTolerance = 10; // m
inline constexpr double kPulsesOfTolerance = 2;
// A measured loss whose standard error (from the scatter of the samples about both
// fits) exceeds this is no value: the trace is too noisy there. Our choice: a
// splice closure's loss is read to hundredths of a dB.
inline constexpr double kNoisiestLoss = 0.05; // dB

// One fibre's trace as the cable needs it: what the joints and the summary need, and
// its samples with its events placed on them for measuring at the joints.
struct FibreTrace {
    std::string path;                    // as given, file-system bytes
    summary::SummaryRow row;             // its summary row (failed, with the reason, when it could not be read)
    std::optional<int> wavelength;       // nm
    profile::TraceFacts facts;           // its link's events, its end, its identity
    double tolerance = 0;                // m: max(2 pulse lengths, 10 m)
    analysis::TraceInput input;          // the samples; emptied when let go (read again to measure)
    std::vector<analysis::Event> placed; // its events on the samples: the launch first, the end last
};

// What the cable is worked out with.
struct Options {
    summary::LoadChoices load;            // the events (stored, analysed or auto) and the texts
    std::optional<double> matchTolerance; // m; unset: each wavelength's largest max(2 pulse lengths, 10 m)
    std::optional<std::string> reference; // a trace whose events are the joints
    std::optional<profile::Profile> profile;
    int jobs = 1;
    // Samples kept between loading the traces and measuring them; the others are read again.
    std::size_t samplesBudget = std::size_t{256} << 20;
};

// A fibre's loss at one joint.
struct JointLoss {
    double position = 0;               // m, the joint's
    std::optional<double> loss;        // dB; none when it could not be had, with the reason
    bool found = false;                // the fibre's own event there; false: measured at the joint
    bool bend = false;                 // a macrobend across the fibre's wavelengths lies there
    bool fails = false;                // over the profile's limit
    std::optional<std::string> reason; // why there is no value
};

// An event of a fibre at no joint: that fibre's own.
struct Extra {
    double position = 0; // m
    double loss = 0;     // dB
    std::string kind;    // "reflective", "non-reflective", "gainer"
    bool bend = false;   // a macrobend across the fibre's wavelengths
};

struct Fibre {
    std::string path;
    summary::SummaryRow row;       // file, fibre, wavelength, length, loss, worst event, verdict
    std::optional<int> wavelength; // nm
    std::vector<JointLoss> losses; // one per joint of its wavelength's table, in order
    std::vector<Extra> extra;
};

// Mean, worst and standard deviation of the fibres' losses at one joint: a bad
// closure raises them all, a bad fibre stands out alone.
struct JointStats {
    std::size_t values = 0; // fibres with a value
    std::optional<double> mean;
    std::optional<double> worst;
    std::optional<double> deviation; // sample standard deviation; none for fewer than two values
};

// The joints of the fibres of one wavelength.
struct Table {
    std::optional<int> wavelength;   // nm
    double tolerance = 0;            // m, the one the joints were found with
    std::vector<double> joints;      // m, in order
    std::vector<std::size_t> fibres; // indices into Cable::fibres, in the order given
    std::vector<JointStats> stats;   // one per joint
};

struct Cable {
    std::vector<Fibre> fibres;        // the readable ones first... in the order given
    std::vector<Table> tables;        // one per wavelength, shortest first
    std::optional<std::string> error; // the reference could not be read
    std::optional<double> limit;      // dB, the profile's splice limit the cells were judged by
};

// A trace loaded for the batch or the summary, made ready for the cable (its samples
// read again from `path` when they were let go); `facts` in place of its own when
// they were moved out of it (the batch keeps them apart).
FibreTrace fibreTrace(const std::string& path, const summary::LoadedTrace& loaded,
                      const profile::TraceFacts* facts = nullptr);

// The joints positions of the fibres (each group of one wavelength): where at least
// half of them have an event within `tolerance`.
std::vector<double> findJoints(const std::vector<const profile::TraceFacts*>& fibres, double tolerance);

// The whole cable from traces already loaded.
Cable measureCable(std::vector<FibreTrace> traces, const Options& options,
                   const std::optional<FibreTrace>& reference = std::nullopt);

// Loads every trace (on `options.jobs` threads) and the reference, and measures.
Cable cableOf(const std::vector<std::string>& files, const Options& options);

// The statistics of a joint's values.
JointStats jointStats(const std::vector<double>& losses);

} // namespace cable
