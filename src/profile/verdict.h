// Pass or fail against a profile: every event of the link, every section and the
// totals, each with its margin to the limit, and the trace's verdict with the
// reason. No Qt.
#pragma once

#include "profile/profile.h"
#include "sor/linkEvents.h"
#include "sor/otdrRawData.h"
#include "text/codePage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace profile {

// The identity of a fibre, from the trace's texts: its traces at several
// wavelengths share it.
struct FiberKey {
    std::string cableId;
    std::string fiberId;
    std::string locationA;
    std::string locationB;
    // A trace without cable and fibre id cannot be told from another fibre's.
    bool known() const { return !cableId.empty() || !fiberId.empty(); }
    bool operator==(const FiberKey&) const = default;
};

// One event of the link as a verdict needs it.
struct LinkEvent {
    std::int64_t number = 0;
    double position = 0; // m
    bool reflective = false;
    bool connector = false;                // judged as a connector: reflective, or the connector at a cord's end
    double loss = 0;                       // dB, negative for a gainer
    std::optional<double> reflectance;     // dB; none when not stored or not plausible (above 0 dB)
    std::optional<double> attenuationInto; // dB/km of the section that ends here; none when not stored
};

// What the verdict and the comparison between wavelengths need of one trace:
// small, so that a whole cable's can be kept while its traces are read one by one.
struct TraceFacts {
    FiberKey fiber;
    std::optional<int> wavelength; // nm, nominal
    double start = 0;              // m: the launch event (0 without one), or the span's start with cords
    std::vector<LinkEvent> events; // the link's, in order of position
    std::optional<double> end;     // m, end of fibre, or the span's end with a receive cord
    std::optional<double>
        endAttenuation;              // dB/km of the last section (stored at the end event); none with a receive cord
    std::optional<double> length;    // m: the fibre's length (the end's distance from zero), or the span's with cords
    std::optional<double> totalLoss; // dB, the link's (summary::linkFacts puts the loss measured on the trace)
    std::optional<double> orl;       // dB; none when not stored or implausible (under kLeastPlausibleOrl)
    double matchTolerance = 0;       // m: events this close at two wavelengths are one
    // Why the trace cannot be judged at all (sor::missingDistances); nullopt when it can.
    std::optional<std::string> unjudged;
};

// An ORL under this is no measurement: a link returns far less than a fifth of what is
// sent. Such a stored value is printed with a mark and not judged.
inline constexpr double kLeastPlausibleOrl = 5; // dB
bool isPlausibleOrl(double dB);

TraceFacts traceFacts(const sor::OtdrRawData& record, text::Encoding encoding = text::Encoding::Automatic,
                      const sor::Cords& cords = {});

// One value against one limit.
enum class Quantity { SpliceLoss, ConnectorLoss, Reflectance, Attenuation, TotalLoss, Orl, FiberLength };
struct Check {
    Quantity quantity = Quantity::SpliceLoss;
    double value = 0;
    double limit = 0;
    bool atLeast = false;     // the value must reach the limit (ORL, minimum length), not stay under it
    std::optional<double> at; // m: the event or the start of the section
    std::optional<double> to; // m: the end of a section
    bool pass = true;         // a value exactly at its limit passes
    double margin = 0;        // room to the limit, negative when it fails
};
std::string quantityName(Quantity q); // "splice loss", "connector loss", ...
// "splice loss at 2,169 m 0.32 dB > 0.30 dB".
std::string checkText(const Check& check);

// An event whose loss grows with the wavelength: light escapes a bend.
struct Bend {
    double position = 0;    // m, at the longer wavelength
    int shorter = 0;        // nm
    int longer = 0;         // nm
    double shorterLoss = 0; // dB (0 where no event was found at the shorter wavelength)
    double longerLoss = 0;  // dB
};
// "macrobend at 2,169 m 1.10 dB at 1550 nm, 0.20 dB at 1310 nm".
std::string bendText(const Bend& bend);

struct EventVerdict {
    std::int64_t number = 0;
    double position = 0; // m
    std::vector<Check> checks;
    bool bend = false;
    bool pass = true;
};

struct SectionVerdict {
    double from = 0; // m
    double to = 0;   // m
    std::optional<Check> attenuation;
    bool pass = true;
};

struct TraceVerdict {
    std::string profile; // the profile's name
    std::vector<EventVerdict> events;
    std::vector<SectionVerdict> sections;
    std::vector<Check> totals; // total loss, ORL, fibre length
    std::vector<Bend> bends;   // on this trace's fibre
    bool bendsFail = true;
    bool pass = true;
    // No verdict, and why (TraceFacts::unjudged): nothing is checked and the trace does not pass.
    std::optional<std::string> unjudged;

    // What failed, in order of position, then the totals and the bends; without a
    // verdict, why.
    std::vector<std::string> failures() const;
    // The same as values: the check's name ("splice loss", "attenuation", "macrobend",
    // ...), where (m; none for a total), the value and the limit (none for a bend,
    // which has no limit of its own), and the text failures() gives. Empty without a
    // verdict.
    struct Failure {
        std::string check;
        std::optional<double> position;
        std::optional<double> value;
        std::optional<double> limit;
        std::string text;
    };
    std::vector<Failure> failedChecks() const;
    // "PASS", "FAIL: splice loss at 2,169 m 0.32 dB > 0.30 dB; ...", or "NO VERDICT: no
    // distances: the trace's group index is 0".
    std::string reason() const;
    // The summary's result column: "pass", "fail: ..." or "no verdict: ...".
    std::string result() const;
};

// The trace against the profile; `bends` are those found on its fibre.
TraceVerdict judge(const TraceFacts& trace, const Profile& profile, const std::vector<Bend>& bends = {});

// Distances and values as the verdict prints them: "2,169 m", "0.32".
std::string metresText(double metres);
std::string decibels(double value);

} // namespace profile
