// The event list of one fibre measured at several wavelengths: one loss column per
// wavelength, the bends marked, and the link's length and loss at each wavelength.
#pragma once

#include "pdf/document.h"
#include "report/eventResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct KV;

// One event of the fibre, as one row across the wavelengths.
struct GroupRow {
    std::int64_t No = 0;                              // the row's number, 1.. in the order of position
    std::string Type;                                 // its type code at the shortest wavelength that shows it
    double PositionM = 0;                             // metres, there; NaN when unknown
    std::vector<std::optional<double>> LossdB;        // loss per wavelength; none where that trace lacks the event
    std::vector<std::optional<double>> ReflectdB;     // reflectance per wavelength, dB; none where not stored
    bool bend = false;                                // its loss grows with the wavelength by the threshold or more
    std::vector<std::int64_t> numbers = {};           // per wavelength, its number in that trace; 0: none
    std::optional<EventResult> Result = std::nullopt; // against the page's profile, over its wavelengths
};

// The link at one wavelength.
struct WavelengthLink {
    int wavelength = 0;                // nm
    std::optional<double> fiberLength; // m, the end of the fibre
    std::optional<double> totalLoss;   // dB
    std::optional<double> orl;         // dB
};

struct GroupTable {
    std::vector<int> wavelengths;       // nm, ascending: the loss columns
    std::vector<GroupRow> rows;         // by position
    std::vector<std::string> bendNotes; // one per pair of wavelengths a bend was found between
    std::vector<WavelengthLink> links;  // per wavelength, in the columns' order
};

// "macrobend: loss at 1550 nm exceeds 1310 nm by ≥ 0.50 dB".
std::string bendNote(int shorter, int longer, double threshold);

// The table as drawEventTable draws the single trace's: No., Type, Position, a loss
// column per wavelength under "Loss [dB]", a reflectance column per wavelength under
// "Reflectance [dB]", "Bend" (where one is), and with `withResults` the "Result"; the
// notes follow as footnotes. `tail` as for drawEventTable.
void drawGroupTable(pdf::Document& doc, const GroupTable& table, bool withResults = false, double tail = 0);

// The "Fiber Link" boxes of each wavelength: length, loss, ORL and average attenuation.
std::vector<KV> groupLinkPairs(const GroupTable& table);

// Every text of the table that comes from the traces or names a wavelength.
std::vector<std::string_view> groupTexts(const GroupTable& table);

} // namespace report
