// Bidirectional analysis: one fibre measured from both ends at one wavelength, the
// B→A trace turned around onto the A→B distance axis, its events matched with the
// A→B ones and averaged. A splice between fibres of different backscatter shows
// L + (S_A − S_B)/2 from A and L − (S_A − S_B)/2 from B; the mean of the two is the
// splice's true loss. A pure function of two decoded traces and their chosen
// events; no toolkit.
#pragma once

#include "analysis/analysis.h"
#include "analysis/eventChoice.h"
#include "sor/linkEvents.h"
#include "sor/otdrRawData.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bidir {

using analysis::EventKind;

// One event of one direction, in metres from that trace's own start.
struct Event {
    EventKind kind = EventKind::NonReflective;
    double position = 0;               // metres
    std::optional<double> loss;        // dB, negative for a gainer; none for the launch and the end
    std::optional<double> reflectance; // dB
};

// The events chosen for one trace (the instrument's or Tracelume's own), with the
// totals that go with them.
struct TraceEvents {
    std::vector<Event> events;         // by position; nothing past the end of fibre
    std::optional<double> fiberLength; // metres: the end of fibre
    std::optional<double> totalLoss;   // dB
    bool analysed = false;             // from the analysis, not the trace's stored events
    bool lossMeasured = false;         // the total was measured on the trace: the file holds none it can stand by
};

// The trace's stored key events: the end of fibre by the one rule (sor/fiberEnd.h),
// the launch by the one rule (sor::linkEvents, within the launch's dead zone), kinds from the
// type code, a reflectance of 0 dB or more (no reflection can be) as none.
TraceEvents storedEvents(const sor::OtdrRawData& record);
// The analysis' events and totals.
TraceEvents analysedEvents(const analysis::Analysis& result);
// The events a trace is paired with: its stored ones, the analysis with the
// thresholds given, or (auto) the stored ones where it has any.
TraceEvents chosenEvents(const sor::OtdrRawData& record, const analysis::EventChoice& choice);

struct Options {
    std::optional<double> matchTolerance; // metres; unset: one pulse of the longer pulse or 3 samples
    // The cords of the measurement from end A: B→A's launch cord is A→B's receive cord.
    sor::Cords cords = {};
};

// Where a paired event lies against the link between the cords.
enum class Place { Link, LaunchCord, ReceiveCord };

// One event of the pair on the A→B axis.
struct PairedEvent {
    double position = 0; // metres: the A→B position, or the B→A one turned around when seen from B only
    EventKind kind = EventKind::NonReflective;
    std::optional<double> positionBA; // metres: the B→A event turned around onto the A→B axis
    std::optional<double> lossAB;     // dB as measured from each end; none where that end does not see it
    std::optional<double> lossBA;
    // The mean, to 0.001 dB as losses are stored (and judged); an event seen from one end
    // only counts 0 dB from the other.
    std::optional<double> loss;
    std::optional<double> reflectanceAB;
    std::optional<double> reflectanceBA;
    std::optional<double> reflectance; // the worse (higher) of the two
    bool oneSided = false;             // seen from one end only
    Place place = Place::Link;         // on a cord: listed greyed, not judged
    bool spanConnector = false;        // the connector at an end of the span: judged as a connector
};

struct Result {
    std::optional<std::string> error;  // the pair was refused: why, naming both files
    std::vector<PairedEvent> events;   // by position: the launch, the events between, the end
    std::optional<double> fiberLength; // metres, the mean of the two
    std::optional<double> fiberLengthAB;
    std::optional<double> fiberLengthBA;
    std::optional<double> totalLoss; // dB, the mean of the two to 0.001 dB; none when either is missing
    std::optional<double> totalLossAB;
    std::optional<double> totalLossBA;
    bool lossMeasured = false;           // either direction's total was measured on its trace
    std::optional<sor::SpanBounds> span; // with cords: where the link lies on the A→B axis
    double matchTolerance = 0;           // metres, the one used
    double shift = 0;                    // metres added to the turned B→A positions when aligned by the events
    std::size_t matched = 0;             // events between the launch and the end seen from both ends
    std::vector<std::string> warnings;
};

// Where a B→A position x_B lies on the A→B axis: (L_B − x_B) · L_A / L_B + shift.
double turnAround(double positionBA, double lengthAB, double lengthBA, double shift = 0);

// The B→A trace's samples on the A→B axis, for drawing both on one plot: (metres,
// level in dB) in order of position. Empty when the pair was refused.
std::vector<std::pair<double, double>> turnedSamples(const sor::OtdrRawData& traceBA, const Result& pair);

// The trace's wavelength in nm (sor::wavelengthNm): the general parameters' nominal
// one, else the actual wavelength; nullopt when the trace stores neither.
std::optional<double> wavelength(const sor::OtdrRawData& record);

// Pairs the A→B trace with the B→A one. Refused (Result::error) when both were read
// from the same bytes (one trace given for both ends), the wavelengths differ, or
// either trace has no end of fibre among its chosen events.
Result pairTraces(const sor::OtdrRawData& traceAB, const TraceEvents& eventsAB, const sor::OtdrRawData& traceBA,
                  const TraceEvents& eventsBA, const Options& options = {});

// Two trace files read and paired with the events chosen for each.
struct LoadedPair {
    sor::SorResult fromA; // as read: its own events, its reader's warnings
    sor::SorResult fromB;
    Result pair;                      // its error: refused
    std::optional<std::string> error; // a trace could not be read, or the pair was refused
};
// Refused without reading when both paths name one file (after resolving links).
LoadedPair loadPair(const std::string& pathA, const std::string& pathB, const analysis::EventChoice& choice,
                    const Options& options = {});

} // namespace bidir
