// Which stored events belong to the link a technician certifies: the events
// between the launch at the start and the end of the fibre. The launch is the
// instrument's own connector, the end's loss is the fall into the noise, and what
// follows the end (ghosts, noise) is no part of the fibre: none of them is a
// splice or a connector of the link.
#pragma once

#include "sor/otdrRawData.h"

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

struct LinkEvents {
    const OTDREvent* launch = nullptr;  // the first event within the launch zone, when there is one
    std::vector<const OTDREvent*> link; // the events that count, in event-number order
    const OTDREvent* end = nullptr;     // the end of the fibre (fiberEndEvent), nullptr without one
    // Everything else: the event that ends the link (the end of the fibre or an
    // out-of-range event), the events after it, end or out-of-range events whose
    // position is unknown, and ghosts.
    std::vector<const OTDREvent*> uncounted;
};

// The record's events by their part in the link. An event of unknown position is
// in the link unless its type ends the link: a splice the trace cannot place still
// counts. Pointers into `record`, valid while it lives unchanged.
LinkEvents linkEvents(const OtdrRawData& record);

} // namespace sor
