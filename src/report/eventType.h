// The words an event's type code stands for on a report page: the single, the combined
// and the two-way page all print them the same way.
#pragma once

#include <string>
#include <string_view>

namespace report {

// "Reflective", "Non-reflective", "Gainer" (a non-reflective event whose loss is a
// gain: negative at the two decimals the page prints) or "End of fibre", followed by
// " (saturated)" for a reflection cut at the top of the instrument's scale (first
// character "2"). "" for a code that says none of these; the page then prints the
// code alone.
std::string eventTypeWord(std::string_view code, double lossdB);

// The word a ghost (a reflection of nothing) is listed by, whatever its code.
inline constexpr std::string_view kGhostWord = "ghost";
// The words an event off the link is listed by, whatever its code.
inline constexpr std::string_view kLaunchCordWord = "launch cord";
inline constexpr std::string_view kReceiveCordWord = "receive cord";
inline constexpr std::string_view kAfterEndWord = "after the end";

} // namespace report
