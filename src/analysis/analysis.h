// Trace analysis: finds the events of a trace and measures them (losses by
// least-squares fits of the backscatter, reflectances from the peak heights), the
// sections between them and the totals. A pure function of the samples and the
// acquisition's parameters; no toolkit.
#pragma once

#include "sor/otdrRawData.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace analysis {

// What decides that something is an event. The defaults apply where the trace
// stores none.
struct Thresholds {
    double spliceLoss = 0.05; // dB: smaller steps (up or down) are not events
    double reflectance = -65; // dB: fainter peaks are not reflective events
    double endOfFiber = 3;    // dB: the fall into the noise that ends the fibre
};

// The values each threshold may take, ends included. The analysis puts its default
// in place of a value outside them, so a user's must lie within (the command line
// refuses one outside).
struct ThresholdRange {
    double low;
    double high;
    constexpr bool holds(double v) const { return v >= low && v <= high; } // false for NaN
};
inline constexpr ThresholdRange kSpliceLossRange{0.001, 20}; // dB
inline constexpr ThresholdRange kReflectanceRange{-120, 0};  // dB
inline constexpr ThresholdRange kEndOfFiberRange{0.01, 60};  // dB

struct TraceInput {
    std::vector<double> samples; // level in dB (higher is more light), one per spacing from the start
    double spacing = 0;          // metres between samples
    double origin = 0;           // metres of the first sample from the instrument's zero (negative: a lead before it)
    double pulseWidth = 0;       // ns
    double groupIndex = 0;       // e.g. 1.4680
    double backscatter = 0;      // backscatter coefficient, dB for a 1 ns pulse (e.g. -80)
    Thresholds thresholds;
};

enum class EventKind { Launch, Reflective, NonReflective, Gainer, End };
enum class LossMethod { LeastSquares, TwoPoint };

// "launch", "reflective", "non-reflective", "gainer", "end".
std::string_view kindName(EventKind kind);
// "LS", "2P".
std::string_view methodName(LossMethod method);

struct Event {
    EventKind kind = EventKind::NonReflective;
    std::size_t index = 0;             // sample where the event begins
    double position = 0;               // metres, origin + index * spacing
    std::size_t endIndex = 0;          // first sample past its dead zone
    std::optional<double> loss;        // dB, negative for a gainer; none for the launch and the end
    std::optional<double> reflectance; // dB, reflective events and a reflective end
    bool saturated = false;            // the peak is cut at the top: its reflectance is a lower bound
    // A reflection of nothing: light a stronger reflection before it sent back once
    // more, at a multiple of its distance, with no loss of its own (or past the end).
    // Listed, never counted in the link.
    bool ghost = false;
    LossMethod method = LossMethod::LeastSquares;
    std::optional<double> attenuation; // dB/km of the section that leads into it; none for the launch
};

struct Section {
    double from = 0;                   // metres, the position of the event it starts at
    double to = 0;                     // metres, the position of the event it ends at
    double length = 0;                 // metres
    std::optional<double> loss;        // dB along it (attenuation times length)
    std::optional<double> attenuation; // dB/km, least squares
};

struct Analysis {
    std::vector<Event> events; // by position; the end of fibre, when found, is the last
    std::vector<Section> sections;
    std::optional<double> fiberLength; // metres: the end's position (the fibre length of sor/fiberEnd.h)
    std::optional<double> totalLoss;   // dB from the launch to the end, measured on the trace
    Thresholds thresholds;             // the values used
};

// Finds and measures the events. Never fails: a trace with too little in it gives
// fewer events (a launch alone, or nothing for no samples).
Analysis analyseTrace(const TraceInput& input);

// Events placed by hand (or taken from the instrument), measured with the same fits.

// The first sample past the dead zone of an event that begins at `sample`: one pulse
// length past the highest sample within two pulse lengths of it (its peak, for a
// reflective event; the sample itself, for a step down).
std::size_t deadZoneEnd(const TraceInput& input, std::size_t sample);
// The same for many events at once, in the order given; each one's search stops where
// the next begins (by position), so the trace is read about once however many there are.
std::vector<std::size_t> deadZoneEnds(const TraceInput& input, const std::vector<std::size_t>& samples);
// An event at `sample` measured among `events` (by position, the launch first, each
// with its dead zone), as the analysis measures its own: the loss between the fits of
// the neighbouring stretches (LS, or 2P where a side is too short), the attenuation
// leading into it, and where the trace peaks within two pulse lengths more than the
// reflectance threshold allows, its reflectance (the event is then reflective).
// The kind is reflective, non-reflective or gainer; a sample inside the launch's dead
// zone or past the trace gives nullopt.
std::optional<Event> measureEventAt(const TraceInput& input, const std::vector<Event>& events, std::size_t sample);

// Metres of a sample from the instrument's zero; the sample nearest a distance,
// nullopt for a distance off the trace; and the sample nearest a distance taken onto
// the trace (the first or the last sample for one before or past it). Both give
// nullopt for a trace without samples or spacing, or a distance that is no number.
double metresAt(const TraceInput& input, std::size_t sample);
std::optional<std::size_t> sampleNear(const TraceInput& input, double metres);
std::optional<std::size_t> sampleWithin(const TraceInput& input, double metres);

// The thresholds stored in the trace's fixed parameters, each replaced by the
// default where the trace leaves it at 0.
Thresholds storedThresholds(const sor::OtdrRawData& record);
// The record's first-pulse samples and parameters, with its stored thresholds; and
// the same without the samples, for placing distances on them.
TraceInput traceInput(const sor::OtdrRawData& record);
TraceInput traceFrame(const sor::OtdrRawData& record);

// By-hand measurements with the same fits.

// A least-squares line over samples [first, last], in dB against metres.
struct Line {
    double level = 0;      // dB at `origin`
    double slope = 0;      // dB per metre (negative as the trace falls)
    double origin = 0;     // metres
    std::size_t first = 0; // the samples fitted, inclusive
    std::size_t last = 0;
    double at(double metres) const { return level + slope * (metres - origin); }
    double attenuation() const { return -slope * 1000; } // dB/km
};
// Nullopt when the range holds fewer than two samples or the spacing is not positive.
std::optional<Line> fitLine(const TraceInput& input, std::size_t first, std::size_t last);

// An event's least-squares loss with the two stretches fitted, for drawing them.
struct EventLoss {
    double loss = 0; // dB: before minus after, both taken to the event's position
    LossMethod method = LossMethod::LeastSquares;
    std::optional<Line> before;
    std::optional<Line> after;
};
// The loss of the event at `index` of `analysis.events`, measured as the analysis
// does; nullopt for the launch, the end, or an index out of range.
std::optional<EventLoss> eventLoss(const TraceInput& input, const Analysis& analysis, std::size_t index);

} // namespace analysis
