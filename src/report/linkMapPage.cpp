// The link map on a report page, in vector lines, shapes and text.
#include "report/linkMap.h"
#include "report/report.h"

#include <algorithm>
#include <array>

namespace report {

namespace {

using Point = pdf::Document::Point;
using Paint = pdf::Document::Paint;

// The strip's geometry, mm from its top.
constexpr double kTitleHeight = 5;
constexpr double kTitlePoints = 10;
constexpr double kSectionTop = 6;     // the section lengths' line
// Icons are centred here and reach at most 1.7 mm each way, so they fill 9.8 to 13.2 mm, clear of
// the section lengths (6 to 8.3 mm) and the labels from 13.6 mm.
constexpr double kLineY = 11.5;       // the link
constexpr double kIconSize = 3;       // an icon's width and height
constexpr double kLabelTop = 13.6;    // the first row of event labels
// Must hold 2.4 mm for the number and 2.3 mm each for distance and loss: 7.0 mm.
constexpr double kLabelRowHeight = 7; // a number and two value lines
constexpr double kTextLine = 2.3;     // one label line
constexpr double kLabelPoints = 6;
constexpr double kNumberPoints = 6.5;
constexpr double kLabelGap = 1.5;      // between two labels side by side
constexpr double kLinkLineWidth = 0.6; // the link; a cord is drawn thinner
constexpr double kCordLineWidth = 0.25;
constexpr double kLegendPoints = 6;

using Rgb = std::array<int, 3>;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{150, 150, 150};
constexpr Rgb kPassGreen{0, 150, 0};
constexpr Rgb kFailRed{200, 0, 0};

// A cord is grey even on a judged map; other events are black on an unjudged one. On a judged map
// an event without a verdict is grey too.
Rgb eventColour(const LinkMap& map, const LinkMapEvent& e)
{
    if (e.cord)
        return kGrey;
    if (!map.judged)
        return kBlack;
    switch (e.verdict) {
    case LinkVerdict::Pass:
        return kPassGreen;
    case LinkVerdict::Fail:
        return kFailRed;
    case LinkVerdict::NotJudged:
        break;
    }
    return kGrey;
}

// Sets line, fill and text colour together, so an outlined icon can change the fill alone and keep
// its stroke, and text printed next takes the same colour.
void useColour(pdf::Document& doc, const Rgb& c)
{
    doc.setDrawColor(c[0], c[1], c[2]);
    doc.setFillColor(c[0], c[1], c[2]);
    doc.setTextColor(c[0], c[1], c[2]);
}

// Leaves its colours and line width set: drawLinkMap prints the event's number in the text colour
// set here.
void drawIcon(pdf::Document& doc, LinkIcon icon, Point c, const Rgb& colour)
{
    constexpr double kHalf = kIconSize / 2;
    useColour(doc, colour);
    doc.setLineWidth(0.3);
    switch (icon) {
    case LinkIcon::Launch: // pointing into the link
        doc.polygon({{c.x - kHalf * 0.7, c.y - kHalf}, {c.x + kHalf * 0.9, c.y}, {c.x - kHalf * 0.7, c.y + kHalf}},
                    Paint::Fill);
        return;
    case LinkIcon::Connector:
        doc.polygon({{c.x - kHalf, c.y - kHalf},
                     {c.x + kHalf, c.y - kHalf},
                     {c.x + kHalf, c.y + kHalf},
                     {c.x - kHalf, c.y + kHalf}},
                    Paint::Fill);
        return;
    case LinkIcon::Splice:
        doc.circle(c, kHalf * 0.85, Paint::Fill);
        return;
    case LinkIcon::Gainer:
        // The apex has the smaller y, so the triangle points up.
        doc.polygon({{c.x - kHalf, c.y + kHalf}, {c.x + kHalf, c.y + kHalf}, {c.x, c.y - kHalf}}, Paint::Fill);
        return;
    case LinkIcon::Bend:
        // The white fill hides the link's line behind the ring, while the stroke keeps the colour
        // from useColour.
        doc.setFillColor(255, 255, 255);
        doc.setLineWidth(0.5);
        doc.circle(c, kHalf * 0.8, Paint::FillStroke);
        return;
    case LinkIcon::End: // a bar across the line, a little taller than the others
        doc.polygon({{c.x - 0.5, c.y - kHalf - 0.2},
                     {c.x + 0.5, c.y - kHalf - 0.2},
                     {c.x + 0.5, c.y + kHalf + 0.2},
                     {c.x - 0.5, c.y + kHalf + 0.2}},
                    Paint::Fill);
        return;
    case LinkIcon::Other:
        doc.setFillColor(255, 255, 255);
        doc.polygon({{c.x, c.y - kHalf}, {c.x + kHalf, c.y}, {c.x, c.y + kHalf}, {c.x - kHalf, c.y}},
                    Paint::FillStroke);
        return;
    }
}

void textAt(pdf::Document& doc, double centreX, double top, double height, const std::string& text)
{
    // The cell is the text plus its two margins, in the font already set: 10 mm of text with 1 mm
    // margins gives 12 mm, starting 6 mm left of centreX.
    const double w = doc.stringWidth(text) + 2 * doc.cellMargin();
    doc.setXY(centreX - w / 2, top);
    doc.cell(w, height, text, pdf::Border::None, pdf::Next::Right, pdf::Align::Center, false);
}

// The kinds on the map, each its icon and word, right-aligned on the title's line.
void drawLegend(pdf::Document& doc, const LinkMap& map, double right, double top)
{
    // In reading order. A new kind of icon needs an entry here too, or it appears on the map
    // without a word in the legend.
    const struct {
        LinkIcon icon;
        const char* word;
    } kinds[] = {{LinkIcon::Launch, "launch"}, {LinkIcon::Connector, "connector"}, {LinkIcon::Splice, "splice"},
                 {LinkIcon::Gainer, "gainer"}, {LinkIcon::Bend, "bend"},           {LinkIcon::End, "end"},
                 {LinkIcon::Other, "other"}};
    doc.setFont(pdf::FontStyle::Regular, kLegendPoints);
    double x = right;
    // Placed from the right edge leftwards, so the list is walked backwards to read in its own
    // order.
    for (auto k = std::rbegin(kinds); k != std::rend(kinds); ++k) {
        if (std::none_of(map.events.begin(), map.events.end(),
                         [&](const LinkMapEvent& e) { return e.icon == k->icon; }))
            continue;
        const double w = doc.stringWidth(k->word) + 2 * doc.cellMargin();
        x -= w;
        useColour(doc, kBlack);
        doc.setXY(x, top);
        doc.cell(w, kTitleHeight, k->word, pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);
        // To the icon's centre, 2.1 mm left of the word's cell; the further 3 mm below clears the
        // icon's left half of 1.5 mm and leaves 1.5 mm before the next word.
        x -= kIconSize * 0.7;
        drawIcon(doc, k->icon, {x, top + kTitleHeight / 2}, kBlack);
        x -= kIconSize;
    }
}

} // namespace

void drawLinkMap(pdf::Document& doc, const LinkMap& map)
{
    // May add a page, so it has to run before the strip's top is read.
    keepTogether(doc, kLinkMapHeight);
    const double left = doc.leftMargin();
    const double width = doc.pageWidth() - doc.leftMargin() - doc.rightMargin();
    const double top = doc.y();
    const bool autoBreak = doc.autoPageBreak();
    // The strip is placed whole above; inside it nothing may start another page.
    doc.setAutoPageBreak(false, doc.pageHeight() - doc.pageBreakTrigger());

    doc.setFont(pdf::FontStyle::Bold, kTitlePoints);
    doc.setXY(left, top);
    doc.cell(0, kTitleHeight, "Link Map", pdf::Border::None, pdf::Next::Right, pdf::Align::Left, false);
    drawLegend(doc, map, left + width, top);

    // Measuring changes the document's font, so each text drawn after the layout sets its own. The
    // sizes here must stay those the labels print in, or the layout's widths no longer match.
    const LinkMapMetrics metrics{[&doc](std::string_view text, bool bold) {
                                     doc.setFont(bold ? pdf::FontStyle::Bold : pdf::FontStyle::Regular,
                                                 bold ? kNumberPoints : kLabelPoints);
                                     return doc.stringWidth(text);
                                 },
                                 kIconSize, kLabelGap};
    const LinkMapLayout layout = layoutLinkMap(map, width, metrics);
    const double lineY = top + kLineY;
    if (map.events.empty()) {
        doc.setFont(pdf::FontStyle::Regular, kLabelPoints + 2);
        useColour(doc, kGrey);
        doc.setXY(left, lineY - kTextLine);
        doc.cell(width, 2 * kTextLine, "No events to draw", pdf::Border::None, pdf::Next::Right, pdf::Align::Left,
                 false);
    }

    // The line, section by section: a cord thinner and grey; each length above its section.
    for (std::size_t i = 0; i + 1 < layout.x.size() && i < map.sections.size(); ++i) {
        const LinkMapSection& s = map.sections[i];
        useColour(doc, s.cord ? kGrey : kBlack);
        doc.setLineWidth(s.cord ? kCordLineWidth : kLinkLineWidth);
        // Section i runs from event i to event i + 1, so n events have n - 1 sections; the loop
        // stops at the shorter list.
        doc.line({left + layout.x[i], lineY}, {left + layout.x[i + 1], lineY});
        if (!layout.sectionTexts[i].empty()) {
            doc.setFont(pdf::FontStyle::Regular, kLabelPoints);
            textAt(doc, left + (layout.x[i] + layout.x[i + 1]) / 2, top + kSectionTop, kTextLine,
                   layout.sectionTexts[i]);
        }
    }
    // Drawn after the lines so that the icons cover them. The layout's x and row are indexed like
    // map.events.
    for (std::size_t i = 0; i < layout.x.size(); ++i) {
        const LinkMapEvent& e = map.events[i];
        const Rgb colour = eventColour(map, e);
        const double x = left + layout.x[i];
        drawIcon(doc, e.icon, {x, lineY}, colour);
        // Row 0 means no label, the icon alone. Labelled rows count from 1, so row 2 starts 13.6 +
        // 7 = 20.6 mm below the strip's top.
        if (layout.row[i] == 0)
            continue;
        double y = top + kLabelTop + (layout.row[i] - 1) * kLabelRowHeight;
        // The number in the verdict's colour, the values black (grey on a cord).
        doc.setFont(pdf::FontStyle::Bold, kNumberPoints);
        textAt(doc, x, y, kTextLine + 0.1, e.numberText);
        if (!layout.values)
            continue;
        useColour(doc, e.cord ? kGrey : kBlack);
        doc.setFont(pdf::FontStyle::Regular, kLabelPoints);
        y += kTextLine + 0.1;
        textAt(doc, x, y, kTextLine, e.distanceText);
        y += kTextLine;
        if (!e.lossText.empty())
            textAt(doc, x, y, kTextLine, e.lossText);
    }
    // Leaves fixed settings for what follows; only the page-break switch returns to its value on
    // entry. The position ends kLinkMapHeight below the top however many label rows were used,
    // matching the height kept free at the start.
    useColour(doc, kBlack);
    doc.setLineWidth(0.2);
    doc.setFont(pdf::FontStyle::Regular, 11);
    doc.setAutoPageBreak(autoBreak, doc.pageHeight() - doc.pageBreakTrigger());
    doc.setXY(left, top + kLinkMapHeight);
}

} // namespace report
