// The events the window shows and saves: the instrument's or Tracelume's own, with
// the technician's edits (deleted, added at a marker, type changed) kept beside the
// values they replace until the trace is saved. Plain records and functions; the
// widgets in analysisPanel.cpp only call them.
#pragma once

#include "analysis/analysis.h"
#include "analysis/eventChoice.h"
#include "sor/otdrRawData.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {

enum class EventSource { Instrument, Tracelume };

struct EditableEvent {
    sor::OTDREvent event;                   // as shown, and as it will be saved
    std::optional<sor::OTDREvent> original; // the values it had when listed; nullopt for one added by hand
    bool deleted = false;                   // shown struck out until saved, then gone
    std::size_t sample = 0;                 // where it begins on the trace
    std::size_t deadZoneEnd = 0;            // first sample past its dead zone
};

struct EventList {
    std::vector<EditableEvent> rows; // by position
    bool edited() const;
    // The events a save writes: every row not deleted, numbered 1..n in order.
    std::vector<sor::OTDREvent> kept() const;
};

// The type codes a technician can give an event, as the table names them.
enum class EventType { NonReflective, Reflective, EndOfFiber };
// "Non-reflective", "Reflective", "End of fibre".
const char* eventTypeName(EventType type);

// The trace's stored events, each placed on the trace's samples.
EventList storedEventList(const sor::OtdrRawData& record, const analysis::TraceInput& input);
// The analysis' events, the launch first, as the key events of `record`.
EventList analysedEventList(const analysis::Analysis& result, const sor::OtdrRawData& record);

// Marks the row deleted, or for a deleted row restores it; an event added by hand
// goes at once. False when `row` is out of range.
bool toggleDeleted(EventList& list, std::size_t row);
// The same, and when an event added by hand goes, the attenuation leading into the
// next event is fitted again over the section it now closes (or is its own again).
bool toggleDeleted(EventList& list, std::size_t row, const sor::OtdrRawData& record, const analysis::TraceInput& input,
                   const analysis::Analysis& analysed);
// Adds an event at `metres`, measured with the analysis' fits among the list's
// other events: its loss and the attenuation of the section leading into it, and
// the next event's attenuation fitted again over the section that now leads into
// it. The fits start past each event's dead zone as the analysis found it, where it
// found the event. Returns its row, or nullopt where no event can stand (inside the
// launch's dead zone, past the trace, or on an event already listed).
std::optional<std::size_t> addEventAt(EventList& list, const sor::OtdrRawData& record,
                                      const analysis::TraceInput& input, const analysis::Analysis& analysed,
                                      double metres);
// Gives the row's event another type: the first character of its code and, for
// the end of fibre, the second ('E'); an event that was the end becomes one moved
// by the user ('M'). False when `row` is out of range.
bool setEventType(EventList& list, std::size_t row, EventType type);

// The list as the analysis' events (the launch first, then every row not deleted),
// for measuring a row's loss with eventLoss; the index of `row` in it, when kept.
// An event the analysis also found keeps the longer of the two dead zones.
struct MeasuredList {
    analysis::Analysis events;
    std::optional<std::size_t> index;
};
MeasuredList measuredList(const EventList& list, const analysis::Analysis& analysed, std::size_t row);

} // namespace app
