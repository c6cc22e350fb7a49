// The event table of a fibre measured from both ends: each event's loss as seen
// from end A and from end B with their average, the worse of the two reflectances,
// the events one end alone sees marked, and the pair's warnings under the table.
#pragma once

#include "pdf/document.h"
#include "report/eventResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct PairEventRow {
    std::int64_t No = 0;
    std::string type;                  // in words: "Launch", "Non-reflective", "End of fibre", ...
    double positionM = 0;              // metres along the fibre from end A
    std::optional<double> lossAB;      // dB as measured from end A; none where that end does not see it
    std::optional<double> lossBA;      // dB as measured from end B
    std::optional<double> loss;        // dB, the average of the two
    std::optional<double> reflectance; // dB, the worse of the two
    bool oneSided = false;             // seen from one end only: marked, with a footnote
    bool fiberEnd = false;             // the end of the fibre: its "loss" is the fall into the noise, not printed
    std::optional<EventResult> result = std::nullopt; // against the page's profile; nullopt: not judged
    std::string place = {}; // "launch cord", "receive cord": listed greyed in the type's place
};

// What a report page of a pair shows besides a single trace's page.
struct PairSection {
    std::vector<PairEventRow> events;
    std::vector<std::string> warnings;   // printed under the table
    std::optional<double> fiberLengthAB; // metres, each direction's end of fibre
    std::optional<double> fiberLengthBA;
    std::optional<double> totalLossAB; // dB
    std::optional<double> totalLossBA;
};

// The table with a white-on-black header row, repeated on every page the rows
// continue on; the footnote when an event is seen from one end only; then the
// warnings. `withResults` adds the column "Result" (drawResultCell); `tail` as for
// drawEventTable.
void drawPairEventTable(pdf::Document& doc, const PairSection& pair, bool withResults = false, double tail = 0);

// The height of the table's header and first row, which never part.
double pairTableStartHeight(const PairSection& pair);

// Every text the section prints, for the choice of fonts.
std::vector<std::string_view> pairTexts(const PairSection& pair);

// "0.50 m": how far apart the two ends' lengths are; "" without both.
std::string lengthDifference(const PairSection& pair);
// "3.00 dB / 3.20 dB": a value of each direction with its unit, "–" for one
// missing; "" for both.
std::string directionValues(const std::optional<double>& ab, const std::optional<double>& ba, const std::string& unit);

} // namespace report
