/*
 * Builds the link map from any of the three event tables and works out where its icons and labels
 * go. Each linkMap overload reduces its rows to the same Entry form, and fromEntries filters,
 * sorts and words them, so the rules for cords, verdicts and the start hold for all tables alike.
 * layoutLinkMap is a separate step that needs only the finished map, a width and a way to measure
 * text. It places the events first, trying arrangements from the fullest to the barest, and then
 * fits the section labels between the centres it found.
 */
#include "report/linkMap.h"

#include "report/eventType.h"
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace report {

namespace {

// A first event this near the start is the start itself: no instrument tells two events
// within a metre of its port apart (its event dead zone is longer).
constexpr double kAtStart = 1; // m
constexpr double kMetresPerKm = 1000;

// One event as the map takes it from a page's table.
struct Entry {
    std::int64_t number = 0;
    LinkIcon icon = LinkIcon::Other;
    RowPlace place = RowPlace::Link;
    LinkVerdict verdict = LinkVerdict::NotJudged;
    double position = 0;        // m
    std::optional<double> loss; // dB
};

// Keeps "no result" apart from "failed", which a plain bool could not.
LinkVerdict verdictOf(const std::optional<bool>& pass)
{
    if (!pass)
        return LinkVerdict::NotJudged;
    return *pass ? LinkVerdict::Pass : LinkVerdict::Fail;
}

// The icon of a type in the words the page prints it in (eventTypeWord, or a pair's kind).
LinkIcon iconOfWord(std::string_view word)
{
    if (word.starts_with("End of fibre"))
        return LinkIcon::End;
    if (word.starts_with("Reflective"))
        return LinkIcon::Connector;
    if (word.starts_with("Non-reflective"))
        return LinkIcon::Splice;
    if (word.starts_with("Gainer"))
        return LinkIcon::Gainer;
    if (word.starts_with("Launch"))
        return LinkIcon::Launch;
    return LinkIcon::Other;
}

// A bend replaces the icon of an ordinary event, but the launch and the end keep theirs, since
// fromEntries goes by those two icons to leave out the loss.
LinkIcon withBend(LinkIcon icon, bool bend)
{
    return bend && icon != LinkIcon::End && icon != LinkIcon::Launch ? LinkIcon::Bend : icon;
}

bool onLaunchCord(const Entry& e)
{
    return e.place == RowPlace::LaunchCord;
}

bool onReceiveCord(const Entry& e)
{
    return e.place == RowPlace::ReceiveCord;
}

// Takes the entries in any order; the result has one section fewer than events, or none of either
// when no entry is left.
LinkMap fromEntries(std::vector<Entry> entries, bool judged)
{
    LinkMap map;
    map.judged = judged;
    // Positions that are not finite must go before the sort: a NaN compares false with everything
    // and would break the ordering the sort relies on.
    std::erase_if(
        entries, [](const Entry& e) { return !std::isfinite(e.position) || e.place == RowPlace::AfterEnd; });
    // Stable, so events at the same position keep the order of the table.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.position < b.position; });
    if (entries.empty())
        return map;
    // The line starts at the launch: the first section is measured from 0 m.
    if (entries.front().icon != LinkIcon::Launch && entries.front().position > kAtStart) {
        Entry start;
        start.icon = LinkIcon::Launch;
        // The added start goes on the launch cord when the first event lies there, so that it is
        // drawn like the cord it begins.
        start.place = onLaunchCord(entries.front()) ? RowPlace::LaunchCord : RowPlace::Link;
        entries.insert(entries.begin(), start);
    }
    for (const Entry& e : entries) {
        LinkMapEvent event;
        event.number = e.number;
        event.icon = e.icon;
        event.cord = e.place != RowPlace::Link;
        // Events on a cord are no part of the link, so their own verdict is dropped.
        event.verdict = event.cord ? LinkVerdict::NotJudged : e.verdict;
        event.positionM = e.position;
        // The start the map adds has no number of the table's.
        const bool added = e.icon == LinkIcon::Launch && e.number == 0;
        event.numberText = added ? std::string() : std::to_string(e.number);
        event.distanceText = mapDistance(e.position);
        if (e.loss && e.icon != LinkIcon::End && e.icon != LinkIcon::Launch)
            event.lossText = formatFixed2(*e.loss) + " dB";
        map.events.push_back(std::move(event));
    }
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        LinkMapSection section;
        section.lengthText = mapDistance(entries[i + 1].position - entries[i].position);
        // One end on a cord is enough: the stretch from the last launch cord event to the first
        // event of the link still counts as launch cord. When the two ends are on different cords,
        // the launch cord wins.
        if (onLaunchCord(entries[i]) || onLaunchCord(entries[i + 1]))
            section.cordText = "launch cord";
        else if (onReceiveCord(entries[i]) || onReceiveCord(entries[i + 1]))
            section.cordText = "receive cord";
        section.cord = !section.cordText.empty();
        map.sections.push_back(std::move(section));
    }
    return map;
}

} // namespace

std::string mapDistance(double metres)
{
    if (!std::isfinite(metres))
        return {};
    // The size is compared without its sign, so -1500 m prints as "-1.500 km".
    if (std::abs(metres) < kMetresPerKm)
        return formatFixed2(metres) + " m";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f km", metres / kMetresPerKm);
    return text;
}

LinkMap linkMap(const std::vector<EventRow>& rows, bool judged)
{
    std::vector<Entry> entries;
    for (const EventRow& row : rows) {
        // Ghosts are dropped here because an Entry has no way to mark them; rows after the end are
        // left to fromEntries.
        if (row.Ghost)
            continue;
        Entry e;
        e.number = row.No;
        const bool bend = row.Result && row.Result->bend;
        e.icon = withBend(iconOfWord(eventTypeWord(row.Type, row.InsLossdB)), bend);
        e.place = row.Place;
        e.verdict = row.Result ? verdictOf(row.Result->pass) : LinkVerdict::NotJudged;
        e.position = row.PositionM;
        e.loss = row.InsLossdB;
        entries.push_back(e);
    }
    return fromEntries(std::move(entries), judged);
}

LinkMap linkMap(const PairSection& pair, bool judged)
{
    std::vector<Entry> entries;
    for (const PairEventRow& row : pair.events) {
        Entry e;
        e.number = row.No;
        e.icon = iconOfWord(row.type);
        e.verdict = row.result ? verdictOf(row.result->pass) : LinkVerdict::NotJudged;
        e.position = row.positionM;
        e.loss = row.loss;
        // A pair's row names its place in words; any other word leaves the event on the link.
        if (row.place == "launch cord")
            e.place = RowPlace::LaunchCord;
        else if (row.place == "receive cord")
            e.place = RowPlace::ReceiveCord;
        entries.push_back(e);
    }
    return fromEntries(std::move(entries), judged);
}

LinkMap linkMap(const GroupTable& table, bool judged)
{
    std::vector<Entry> entries;
    for (const GroupRow& row : table.rows) {
        Entry e;
        e.number = row.No;
        // Keeps the largest finite loss. For -0.10 and 0.20 dB that is 0.20, so a non-reflective
        // event becomes a splice, not a gainer. With no loss at all the type is worded as for 0
        // dB.
        for (const std::optional<double>& loss : row.LossdB)
            if (loss && std::isfinite(*loss) && (!e.loss || *loss > *e.loss))
                e.loss = loss;
        e.icon = withBend(iconOfWord(eventTypeWord(row.Type, e.loss.value_or(0))), row.bend);
        e.verdict = row.Result ? verdictOf(row.Result->pass) : LinkVerdict::NotJudged;
        e.position = row.PositionM;
        entries.push_back(e);
    }
    return fromEntries(std::move(entries), judged);
}

LinkMap linkMap(const ReportPage& page)
{
    const bool judged = page.verdict.has_value();
    // A group is taken before a pair, and the plain event rows serve when the page has neither.
    if (page.group)
        return linkMap(*page.group, judged);
    if (page.pair)
        return linkMap(*page.pair, judged);
    return linkMap(page.events, judged);
}

namespace {

struct Widths {
    std::vector<double> number; // each event's number
    std::vector<double> values; // each event's widest label line
};

// Centres for labels `w` wide in one row: each neighbour at least its own room away, the
// room left over shared by the square roots of the distances (so that a long section
// reads longer without pushing the short ones together), evenly where all lie at one place.
std::optional<std::vector<double>> oneRow(const LinkMap& map, const std::vector<double>& w, double width, double gap)
{
    // Needs at least two labels, which placeEvents ensures by handling a single event itself; n -
    // 1 would otherwise give empty steps and divide by zero.
    const std::size_t n = w.size();
    // The distance from the first centre to the last, which leaves half a label at each end inside
    // the strip.
    const double span = width - (w.front() + w.back()) / 2;
    std::vector<double> least(n - 1);
    std::vector<double> weight(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        least[i] = (w[i] + w[i + 1]) / 2 + gap;
        weight[i] = std::sqrt(std::max(0.0, map.events[i + 1].positionM - map.events[i].positionM));
    }
    const double needed = std::accumulate(least.begin(), least.end(), 0.0);
    if (needed > span)
        return std::nullopt;
    const double totalWeight = std::accumulate(weight.begin(), weight.end(), 0.0);
    std::vector<double> step(n - 1);
    // All events lie at one place, so there are no weights to share by, and the search below would
    // divide by zero.
    if (totalWeight <= 0) {
        for (std::size_t i = 0; i + 1 < n; ++i)
            step[i] = least[i] + (span - needed) / static_cast<double>(n - 1);
    } else {
        // The scale at which max(least, scale * weight) fills the span, by bisection.
        const auto filled = [&](double scale) {
            double sum = 0;
            for (std::size_t i = 0; i + 1 < n; ++i)
                sum += std::max(least[i], scale * weight[i]);
            return sum;
        };
        // The smallest weight above zero gives an upper bound for the scale; sections of zero
        // length are left out, as they keep their least step at any scale.
        double smallest = totalWeight;
        for (const double v : weight)
            if (v > 0)
                smallest = std::min(smallest, v);
        double low = 0;
        double high = span / smallest; // every weighted section alone fills the span
        // The sum never falls as the scale grows, so halving closes in on the answer; the fixed
        // count ends the loop whatever the rounding does.
        for (int k = 0; k < 100; ++k) {
            const double mid = (low + high) / 2;
            (filled(mid) > span ? high : low) = mid;
        }
        // Uses the low end, whose sum was not above the span, so the last label does not run past
        // the strip.
        for (std::size_t i = 0; i + 1 < n; ++i)
            step[i] = std::max(least[i], low * weight[i]);
    }
    std::vector<double> x(n, w.front() / 2);
    for (std::size_t i = 1; i < n; ++i)
        x[i] = x[i - 1] + step[i - 1];
    return x;
}

// Evenly spaced centres with the labels in two staggered rows: the icons side by side,
// each label clear of the next in its own row.
std::optional<std::vector<double>> twoRows(const std::vector<double>& w, double width, const LinkMapMetrics& m)
{
    const std::size_t n = w.size();
    // Four labels 20 wide in a width of 65 leave 45 between the outer centres, a step of 15. With
    // a gap of 2 one row would need 3 * 22 = 66, but in two rows labels sharing a row are 30 apart
    // and need only 22.
    const double step = (width - (w.front() + w.back()) / 2) / static_cast<double>(n - 1);
    if (step < m.iconWidth)
        return std::nullopt;
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (2 * step < (w[i] + w[i + 2]) / 2 + m.gap)
            return std::nullopt;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = w.front() / 2 + static_cast<double>(i) * step;
    return x;
}

// Needs the centres that placeEvents has set. It runs even when no event label fitted, as a
// section may still have room for its own.
void placeSectionLabels(const LinkMap& map, const LinkMapMetrics& m, LinkMapLayout& layout)
{
    layout.sectionTexts.assign(map.sections.size(), std::string());
    for (std::size_t i = 0; i < map.sections.size() && i + 1 < layout.x.size(); ++i) {
        const LinkMapSection& s = map.sections[i];
        // The gap is taken off once, so a centred label keeps at least half of it clear of each
        // event's centre.
        const double room = layout.x[i + 1] - layout.x[i] - m.gap;
        std::vector<std::string> choices;
        if (s.cord) {
            choices.push_back(s.cordText + " " + s.lengthText);
            choices.push_back(s.cordText);
        }
        choices.push_back(s.lengthText);
        // The first choice that fits wins. On a cord that means name and length, then the name
        // alone, then the length alone, which can still fit when it is shorter than the name.
        for (const std::string& text : choices) {
            const double w = m.textWidth(text, false);
            if (text.empty() || w > room)
                continue;
            const double middle = (layout.x[i] + layout.x[i + 1]) / 2;
            layout.sectionTexts[i] = text;
            layout.spans.push_back({0, middle - w / 2, middle + w / 2});
            break;
        }
    }
}

} // namespace

namespace {

// The centres and label rows of the first arrangement that fits (see layoutLinkMap);
// returns the widths of the labels placed, nullptr when none is.
const std::vector<double>* placeEvents(const LinkMap& map, const Widths& widths, double width,
                                       const LinkMapMetrics& metrics, LinkMapLayout& layout)
{
    const std::size_t n = map.events.size();
    layout.row.assign(n, 0);
    if (n == 1) {
        layout.x = {width / 2};
        if (widths.values.front() > width)
            return nullptr;
        layout.values = true;
        layout.row = {1};
        return &widths.values;
    }
    // From most to least information: distances and losses in two rows are preferred to numbers
    // alone in one.
    const struct {
        bool values;
        int rows;
    } tries[] = {{true, 1}, {true, 2}, {false, 1}, {false, 2}};
    for (const auto& t : tries) {
        const std::vector<double>& w = t.values ? widths.values : widths.number;
        auto x = t.rows == 1 ? oneRow(map, w, width, metrics.gap) : twoRows(w, width, metrics);
        if (!x)
            continue;
        layout.x = std::move(*x);
        layout.values = t.values;
        // With two rows the labels alternate 1, 2, 1, 2, which is the pattern twoRows checked for
        // overlaps.
        for (std::size_t i = 0; i < n; ++i)
            layout.row[i] = t.rows == 1 ? 1 : 1 + static_cast<int>(i % 2);
        return &w;
    }
    // Too many for any label: the icons alone, evenly.
    const double step = (width - metrics.iconWidth) / static_cast<double>(n - 1);
    // The centres are still empty here, because a try stores them only when it fits and then
    // returns. The label rows keep their 0, meaning no label.
    for (std::size_t i = 0; i < n; ++i)
        layout.x.push_back(metrics.iconWidth / 2 + static_cast<double>(i) * step);
    return nullptr;
}

} // namespace

LinkMapLayout layoutLinkMap(const LinkMap& map, double width, const LinkMapMetrics& metrics)
{
    LinkMapLayout layout;
    // Written so that a NaN width is turned away too. The empty layout also has no section texts.
    if (map.events.empty() || !(width > 0))
        return layout;
    Widths widths;
    for (const LinkMapEvent& e : map.events) {
        // A label is never counted narrower than its icon, so labels that clear each other in one
        // row keep their icons clear as well.
        const double number = std::max(metrics.iconWidth, metrics.textWidth(e.numberText, true));
        widths.number.push_back(number);
        widths.values.push_back(
            std::max({number, metrics.textWidth(e.distanceText, false), metrics.textWidth(e.lossText, false)}));
    }
    // The pointer refers to one of the lists in widths, so widths must live until the spans are
    // made.
    if (const std::vector<double>* labelled = placeEvents(map, widths, width, metrics, layout))
        for (std::size_t i = 0; i < layout.x.size(); ++i)
            layout.spans.push_back({layout.row[i], layout.x[i] - (*labelled)[i] / 2, layout.x[i] + (*labelled)[i] / 2});
    placeSectionLabels(map, metrics, layout);
    return layout;
}

} // namespace report
