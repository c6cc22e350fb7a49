// The link map: the link drawn as a line from the launch to the end with one icon per
// event, its number, distance and loss, and the length of each section between them.
// It is spaced to be read, not to scale: events a metre apart stay apart. The model and
// its layout know no toolkit; the page draws it with drawLinkMap, the window with
// QPainter.
#pragma once

#include "pdf/document.h"
#include "report/groupTable.h"
#include "report/pairTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct EventRow;
struct ReportPage;

// Launch: where the line starts (the instrument's port, or a pair's launch event).
enum class LinkIcon { Launch, Connector, Splice, Gainer, Bend, End, Other };
enum class LinkVerdict { NotJudged, Pass, Fail };

struct LinkMapEvent {
    std::int64_t number = 0;
    LinkIcon icon = LinkIcon::Other;
    bool cord = false; // on the launch or receive cord, no part of the link: drawn apart, grey
    LinkVerdict verdict = LinkVerdict::NotJudged;
    double positionM = 0;
    std::string numberText;   // "3"; "" for the start the map adds
    std::string distanceText; // "850.25 m", "12.345 km"
    std::string lossText;     // "0.12 dB"; "" for the launch, the end, and a loss not known
};

// The fibre between two neighbouring events of the map.
struct LinkMapSection {
    std::string lengthText; // "1.234 km"
    std::string cordText;   // "launch cord", "receive cord", or "" for the link itself
    bool cord = false;      // drawn thinner than the link
};

struct LinkMap {
    std::vector<LinkMapEvent> events;     // by position
    std::vector<LinkMapSection> sections; // between events i and i + 1
    bool judged = false;                  // against a profile: icons coloured by verdict, grey when not judged
};

// The map of a single trace's event rows: ghosts, rows after the end and rows without
// a position are left out; a row's icon follows its type word (eventTypeWord), a bend
// (EventResult::bend) drawn as one; rows off the link are drawn on the cords. When the
// first event lies more than a metre past 0 m the line starts at a launch mark at 0 m,
// so that the first section has its length. `judged`: the page has a verdict.
LinkMap linkMap(const std::vector<EventRow>& rows, bool judged);
// The map of a fibre measured from both ends: the averaged losses, each row's result.
LinkMap linkMap(const PairSection& pair, bool judged);
// The map of one fibre at several wavelengths: the worst loss of each event across the
// wavelengths and its worst result; the table's bends drawn as bends.
LinkMap linkMap(const GroupTable& table, bool judged);
// The map of whichever table the page prints, judged when the page has a verdict.
LinkMap linkMap(const ReportPage& page);

// A distance as the map prints it: metres with two decimals below 1 km ("850.25 m"),
// else kilometres with three ("12.345 km"); "" when not finite.
std::string mapDistance(double metres);

// Where the map's parts go across a strip `width` wide, in the units `textWidth`
// measures in (mm on the page, pixels in the window).
struct LinkMapLabelSpan {
    int band = 0; // 0: the section lengths above the line; 1 and 2: the event labels' rows below it
    double left = 0;
    double right = 0;
};
struct LinkMapLayout {
    std::vector<double> x;                 // each event's centre
    std::vector<int> row;                  // each event's label row (1 or 2); 0: no label
    bool values = false;                   // the distance and loss under each number; false: the numbers alone
    std::vector<std::string> sectionTexts; // per section: what its label says, "" when none fits
    std::vector<LinkMapLabelSpan> spans;   // every label drawn: none overlaps another in its band
};
struct LinkMapMetrics {
    // A text's width in the labels' font; `bold` for the events' numbers.
    std::function<double(std::string_view text, bool bold)> textWidth;
    double iconWidth = 0;
    double gap = 0; // least room between two labels side by side
};
// Even room for each label, compressed from the distances where there is more: one row of
// labels under the icons when they fit, else two staggered rows, else the numbers alone,
// else no labels. A section's length (with its cord's name when that fits too) shows when
// it fits between its two icons.
LinkMapLayout layoutLinkMap(const LinkMap& map, double width, const LinkMapMetrics& metrics);

// The map in a strip kLinkMapHeight (report.h) high at the position over the full width, its title
// "Link Map" small above it; moves to a new page first rather than straddle the break.
// Leaves the position at the left margin under the strip.
void drawLinkMap(pdf::Document& doc, const LinkMap& map);

} // namespace report
