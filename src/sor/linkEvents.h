// Which stored events belong to the link a technician certifies: the events
// between the launch at the start and the end of the fibre. The launch is the
// instrument's own connector, the end's loss is the fall into the noise, and what
// follows the end (ghosts, noise) is no part of the fibre: none of them is a
// splice or a connector of the link.
#pragma once

#include "sor/otdrRawData.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace sor {

// Whether an event type code marks where the instrument's range ran out: its
// second character is "O" (out of range), in either case. Such an event ends the
// link as the end of the fibre does, but it is no end of the fibre.
bool isOutOfRange(std::string_view typeCode);

// A reflection returns less light than was sent, so a reflectance above 0 dB
// cannot have been measured, whatever the instrument stored.
bool isPlausibleReflectance(double dB);
// The event's stored reflectance when it is a measurement: present, finite and
// plausible; nullopt otherwise.
std::optional<double> measuredReflectance(const OTDREvent& event);

// How far from the start (or before it) an event is the launch. The instrument's own
// connector blinds the trace for one pulse (or three samples, on a trace sampled
// coarser than its pulse): an event the instrument places there can be no other. At
// least kLeastLaunchZoneMetres, for a trace that stores neither pulse nor spacing.
double launchZoneMetres(const FixInfo& fixed);
// Our choice: a metre is less than any instrument's dead zone.
inline constexpr double kLeastLaunchZoneMetres = 1.0;

// A ghost: a reflection of nothing, light a stronger reflection sent back once more.
// Tracelume's analysis names one in the event's comment ("ghost"), so that a saved
// trace keeps it. A ghost is listed, never counted in the link.
inline constexpr std::string_view kGhostComment = "ghost";
bool isGhost(const OTDREvent& event);

// The cords an acceptance test puts between the instrument and the link, and after
// it: their events belong to the cords, not to the link a customer signs for.
struct Cords {
    double launch = 0;  // m, the launch cord's length; 0: none
    double receive = 0; // m, the receive cord's length; 0: none
    bool any() const { return launch > 0 || receive > 0; }
};

// How far from a cord's length an event may lie and still be the connector that
// ends it: two pulse lengths, 2 % of the cord's length or 10 m, whichever is most.
double cordTolerance(double cordMetres, double pulseMetres);

// Where the link begins and ends among the events between the launch and the end of
// the fibre. The span starts at the event nearest the launch cord's length (from the
// launch) and ends at the event nearest the end less the receive cord's length, each
// within cordTolerance; without such an event, at that distance. Without cords it
// runs from the launch to the end.
struct SpanBounds {
    double start = 0;                   // m from the instrument's zero
    std::optional<double> end;          // m; nullopt when the fibre's end is unknown
    std::optional<std::size_t> startAt; // the index in `positions` of the connector the span starts at
    std::optional<std::size_t> endAt;   // the same at its end
    bool startFound = true;             // false: a launch cord but no event near its length
    bool endFound = true;               // false: a receive cord but no event near where it starts
};
// `positions` are those of the events between the launch and the end, ghosts left
// out, in order of position.
SpanBounds spanBounds(const std::vector<double>& positions, double launchAt, std::optional<double> fiberEnd,
                      const Cords& cords, double pulseMetres);

struct LinkEvents {
    const OTDREvent* launch = nullptr;  // the first event within the launch zone, when there is one
    std::vector<const OTDREvent*> link; // the events that count, in event-number order
    const OTDREvent* end = nullptr;     // the end of the fibre (fiberEndEvent), nullptr without one
    // Everything else: the event that ends the link (the end of the fibre or an
    // out-of-range event), the events after it, end or out-of-range events whose
    // position is unknown, ghosts, and the events on the cords.
    std::vector<const OTDREvent*> uncounted;
    // With cords: where the link lies, the connectors at its two ends (in `link`,
    // judged as connectors), and the events on each cord (among `uncounted`).
    SpanBounds span;
    const OTDREvent* spanStart = nullptr;
    const OTDREvent* spanEnd = nullptr;
    std::vector<const OTDREvent*> launchCord;
    std::vector<const OTDREvent*> receiveCord;
};

// The record's events by their part in the link. An event of unknown position is
// in the link unless its type ends the link: a splice the trace cannot place still
// counts. Pointers into `record`, valid while it lives unchanged.
LinkEvents linkEvents(const OtdrRawData& record, const Cords& cords = {});

} // namespace sor
