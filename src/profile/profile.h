// Acceptance profiles: the named sets of limits a link is signed off against (a
// standard's, or a customer's contract). Built-in ones, and customer files in JSON
// (the format is in doc/manual.md). No Qt.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

// The loss difference between two wavelengths at one event that makes it a bend,
// when a profile does not say.
inline constexpr double kDefaultMacrobendThreshold = 0.5; // dB
// Sections shorter than this are printed and not judged, when a profile does not say:
// over a few hundred metres a fit's slope says more about the events either side
// (and a cord's connectors) than about the fibre.
inline constexpr double kDefaultMinSectionLength = 1000; // m

struct Profile {
    std::string name;        // "iso-11801", or the customer's name for it
    std::string standard;    // where the limits come from, e.g. "ISO/IEC 11801-1"; "" when not said
    std::string description; // one line for a person choosing a profile

    // Unset limits are not checked.
    std::optional<double> maxSpliceLoss;                    // dB, each non-reflective event of the link
    std::optional<double> maxConnectorLoss;                 // dB, each reflective event of the link
    std::optional<double> maxReflectance;                   // dB, e.g. -35: an event at -30 fails
    std::map<int, double> maxAttenuation;                   // nominal wavelength (nm) -> dB/km, each section
    double minSectionLength = kDefaultMinSectionLength;     // m: shorter sections' attenuation is not judged
    std::optional<double> maxTotalLoss;                     // dB, launch to end
    std::optional<double> minOrl;                           // dB, optical return loss: a larger value is better
    std::optional<double> minFiberLength;                   // m
    std::optional<double> maxFiberLength;                   // m
    double macrobendThreshold = kDefaultMacrobendThreshold; // dB, longer minus shorter wavelength
    bool macrobendFails = true;                             // a bend fails the trace

    // The attenuation limit for a trace at `wavelength` nm: the profile's entry at
    // that wavelength, else the nearest within 10 nm (1300 and 1310 are the same
    // window); nullopt when there is none.
    std::optional<double> attenuationLimit(std::optional<int> wavelength) const;
};

// The profiles that come with the program, in the order a list shows them.
const std::vector<Profile>& builtinProfiles();
const Profile* builtinProfile(std::string_view name);

// A customer profile's text. `fileName` names the file in messages; a profile
// without a "name" takes the file's name without folders and ".json".
struct ProfileResult {
    std::optional<Profile> profile;
    std::optional<std::string> error; // "acme.json, line 4: \"max_splice_loss_db\" ..." (one line)
    std::string file;                 // the file it was read from; "" for a built-in profile or a text
};
ProfileResult parseProfile(std::string_view text, const std::string& fileName);
ProfileResult readProfileFile(const std::string& path);

// The profile as a customer file, one field a line, every field written (an unset
// limit as null): parseProfile reads it back as it was.
std::string profileText(const Profile& p);

// The folder of the user's own profiles: $XDG_CONFIG_HOME/tracelume/profiles, else
// ~/.config/tracelume/profiles; "" when neither variable is set.
std::string userProfileFolder();

// `--profile NAME|FILE`: a name with a "/" or ending in ".json" is a file; any
// other is a built-in profile, else NAME.json in `userFolder`. The built-in names
// come first, so that a profile called "iso-11801" always means the standard's.
ProfileResult findProfile(const std::string& nameOrPath, const std::string& userFolder = userProfileFolder());

} // namespace profile
