/*
 * Sorts a batch's traces into groups of one fibre and builds the page of such a group: an overlaid
 * plot and an event table with a column per wavelength. The records' facts are checked first, so
 * that later steps can rely on a wavelength and a common fibre. A list of record indices sorted by
 * wavelength then decides both the table's columns and the order of the plot's traces. The rows
 * are matched and numbered before the plot is drawn, as its markers take their numbers, and the
 * table joins the page once the ordinary report page is made.
 */
#include "batch/groupPage.h"

#include "profile/macrobend.h"
#include "report/groupTable.h"
#include "sor/fiberEnd.h"
#include "summary/traceSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <utility>

namespace batch {

namespace {

constexpr double kSamePosition = 1e-6; // m: a bend lies exactly where its event does

std::string wavelengthText(int nm)
{
    return std::to_string(nm) + " nm";
}

std::string fileName(const sor::OtdrRawData& record, text::Encoding encoding)
{
    return pageFooter(record, encoding).fileName;
}

// Nullopt when the records may share a page, else the text that says why not. A trace's own checks
// come before its comparison with earlier ones, so both sides have a wavelength when two are
// compared. Id and wavelength are demanded even of a single trace.
std::optional<std::string> refusal(const std::vector<const sor::OtdrRawData*>& records,
                                   const std::vector<profile::TraceFacts>& facts, text::Encoding encoding)
{
    if (records.size() > kMostWavelengthsOnPage)
        return fileName(*records.front(), encoding) + " and " + std::to_string(records.size() - 1) +
               " other traces: a page shows at most " + std::to_string(kMostWavelengthsOnPage) +
               " wavelengths of one fibre; report the others on pages of their own";
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const std::string name = fileName(*records[i], encoding);
        if (!facts[i].fiber.known())
            return name + " has no cable or fibre id: it cannot be told to be of one fibre with other traces";
        if (!facts[i].wavelength)
            return name + " has no wavelength";
        // Each pair is looked at once, the earlier file named first: three traces give (0,1),
        // (0,2), (1,2).
        for (std::size_t j = 0; j < i; ++j) {
            const std::string other = fileName(*records[j], encoding);
            if (!profile::sameFiber(facts[j], facts[i]))
                return other + " and " + name +
                       " are not traces of one fibre (their cable, fibre id or locations differ): give each its own "
                       "report";
            if (facts[j].wavelength == facts[i].wavelength)
                return other + " and " + name + " are both at " + wavelengthText(*facts[i].wavelength) +
                       ": give each its own report";
        }
    }
    return std::nullopt;
}

std::vector<profile::TraceFacts> factsOf(const std::vector<const sor::OtdrRawData*>& records, text::Encoding encoding)
{
    std::vector<profile::TraceFacts> facts;
    facts.reserve(records.size());
    for (const sor::OtdrRawData* r : records)
        facts.push_back(summary::linkFacts(*r, encoding));
    return facts;
}

// A table row while it is being matched. The row's own position is that of the trace that first
// brought the event; `positions` is empty where a column's trace has no event here.
struct MatchedRow {
    report::GroupRow row;
    std::vector<std::optional<double>> positions; // m, per column: where that trace has the event
};

// Neighbours within `tolerance` (a pulse length) that no wavelength sees both of are one event.
std::vector<MatchedRow> mergedNeighbours(std::vector<MatchedRow> rows, std::size_t columns, double tolerance)
{
    // The rows must come sorted by position, as each is compared only with the last one kept. With
    // a tolerance of 10 m, an event at 1000 m seen only at 1310 nm and one at 1008 m seen only at
    // 1550 nm become one row at 1000 m; had both been seen at 1550 nm, they would stay two.
    std::vector<MatchedRow> merged;
    for (MatchedRow& r : rows) {
        MatchedRow* last = merged.empty() ? nullptr : &merged.back();
        // Starts as "near enough to be one" and holds only while no column has a cell in both
        // rows. An event without a finite position is kept as its own row.
        bool apart = last != nullptr && std::isfinite(r.row.PositionM) && std::isfinite(last->row.PositionM) &&
                     r.row.PositionM - last->row.PositionM <= tolerance;
        for (std::size_t c = 0; apart && c < columns; ++c)
            apart = !(r.positions[c] && last->positions[c]);
        if (!apart) {
            merged.push_back(std::move(r));
            continue;
        }
        // The kept row's position and type stay. A third row is thus measured from the first one's
        // position, and a chain of close events cannot stretch a row beyond the tolerance.
        for (std::size_t c = 0; c < columns; ++c)
            if (r.positions[c]) {
                last->positions[c] = r.positions[c];
                last->row.LossdB[c] = r.row.LossdB[c];
                last->row.ReflectdB[c] = r.row.ReflectdB[c];
                last->row.numbers[c] = r.row.numbers[c];
            }
    }
    return merged;
}

// The events of the traces in `order` (by wavelength), matched as the bends are
// found: an event is one with the nearest row within the two traces' tolerance.
std::vector<MatchedRow> matchedRows(const std::vector<const sor::OtdrRawData*>& records,
                                    const std::vector<profile::TraceFacts>& facts,
                                    const std::vector<std::size_t>& order, text::Encoding encoding)
{
    const std::size_t columns = order.size();
    std::vector<MatchedRow> rows;
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t k = order[c];
        const double tolerance = profile::matchTolerance(facts[order.front()], facts[k]);
        // Taken before this trace's events are added, so two events of one trace are not matched
        // with each other. Rows are only appended meanwhile, so an anchor's index stays its row's.
        std::vector<double> anchors;
        anchors.reserve(rows.size());
        for (const MatchedRow& r : rows)
            anchors.push_back(r.row.PositionM);
        for (const report::EventRow& e : form::eventRowsFromTrace(*records[k], encoding)) {
            const std::optional<std::size_t> match = profile::matchingEvent(anchors, e.PositionM, tolerance);
            // A row takes one event per trace: if the matching row already holds one of this
            // trace, the event opens a row of its own instead of overwriting it.
            MatchedRow* into = match && !rows[*match].positions[c] ? &rows[*match] : nullptr;
            if (into == nullptr) {
                MatchedRow fresh;
                fresh.row = {e.No,
                             e.Type,
                             e.PositionM,
                             std::vector<std::optional<double>>(columns),
                             std::vector<std::optional<double>>(columns),
                             false,
                             std::vector<std::int64_t>(columns)};
                fresh.positions.resize(columns);
                rows.push_back(std::move(fresh));
                // Taken after the push, which may move the rows in memory.
                into = &rows.back();
            }
            into->row.LossdB[c] = e.InsLossdB;
            into->row.ReflectdB[c] = e.ReflectdB;
            into->row.numbers[c] = e.No;
            into->positions[c] = e.PositionM;
        }
    }
    // By position; an event the trace cannot place goes last.
    const auto place = [](const MatchedRow& r) {
        // A NaN would break the ordering the sort needs; infinity does not, and the stable sort
        // keeps unplaced events in the order they were added.
        return std::isfinite(r.row.PositionM) ? r.row.PositionM : std::numeric_limits<double>::infinity();
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const MatchedRow& a, const MatchedRow& b) { return place(a) < place(b); });
    double tolerance = 0;
    for (const std::size_t k : order)
        tolerance = std::max(tolerance, profile::matchTolerance(facts[order.front()], facts[k]));
    std::vector<MatchedRow> merged = mergedNeighbours(std::move(rows), columns, tolerance);
    // Numbered as the page lists them; the plot numbers its markers alike.
    std::int64_t number = 0;
    for (MatchedRow& r : merged)
        r.row.No = ++number;
    return merged;
}

// `order` gives the columns, so the wavelengths, the links and each row's cells share one index.
// The facts keep the records' order, which is why bends are tied to columns by wavelength.
report::GroupTable groupTable(const std::vector<const sor::OtdrRawData*>& records,
                              const std::vector<profile::TraceFacts>& facts, const std::vector<std::size_t>& order,
                              text::Encoding encoding, double bendThreshold)
{
    report::GroupTable table;
    for (const std::size_t k : order) {
        table.wavelengths.push_back(*facts[k].wavelength);
        const sor::OtdrRawData& r = *records[k];
        table.links.push_back({*facts[k].wavelength, sor::fiberEndMetres(r), r.TotalLoss, r.ORL});
    }
    std::vector<MatchedRow> rows = matchedRows(records, facts, order, encoding);

    std::vector<const profile::TraceFacts*> all;
    all.reserve(facts.size());
    for (const auto& f : facts)
        all.push_back(&f);
    // The traces are of one fibre by now, so the first one's result serves the whole table;
    // without one, no bends are marked.
    const std::vector<profile::Bend> bends =
        profile::findBends(all, bendThreshold).front().value_or(std::vector<profile::Bend>{});
    std::set<std::pair<int, int>> pairs;
    for (const profile::Bend& b : bends) {
        // A bend is sought at the longer wavelength's own event, not at the row's position: a row
        // at 1000 m whose 1550 nm cell lies at 1003 m is found by 1003. For a wavelength without a
        // column, `column` equals the number of columns and the bound check below skips it.
        const auto column = static_cast<std::size_t>(
            std::find(table.wavelengths.begin(), table.wavelengths.end(), b.longer) - table.wavelengths.begin());
        for (MatchedRow& r : rows)
            if (column < r.positions.size() && r.positions[column] &&
                std::abs(*r.positions[column] - b.position) <= kSamePosition) {
                r.row.bend = true;
                pairs.insert({b.shorter, b.longer});
            }
    }
    // One note per pair of wavelengths, however many bends it has, sorted by the shorter and then
    // the longer.
    for (const auto& [shorter, longer] : pairs)
        table.bendNotes.push_back(report::bendNote(shorter, longer, bendThreshold));
    for (MatchedRow& r : rows)
        table.rows.push_back(std::move(r.row));
    return table;
}

} // namespace

std::vector<std::vector<std::size_t>> fiberGroups(const std::vector<std::optional<profile::TraceFacts>>& facts)
{
    const auto groupable = [&](std::size_t i) { return facts[i] && facts[i]->fiber.known() && facts[i]->wavelength; };
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        // A trace that cannot be grouped opens a group that no later trace joins, as its first
        // member fails the test. One fibre's traces at 1310, 1550, 1310 and 1550 nm give {0, 1}
        // and {2, 3}.
        const auto open = !groupable(i) ? groups.end() : std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return groupable(g.front()) && g.size() < kMostWavelengthsOnPage &&
                   profile::sameFiber(*facts[g.front()], *facts[i]) &&
                   std::none_of(g.begin(), g.end(),
                                [&](std::size_t j) { return facts[j]->wavelength == facts[i]->wavelength; });
        });
        if (open == groups.end())
            groups.push_back({i});
        else
            open->push_back(i);
    }
    return groups;
}

PageResult groupPage(const std::vector<const sor::OtdrRawData*>& records, const form::FormTexts& texts,
                     const std::optional<QString>& recordTime, text::Encoding encoding, plot::PlotRange range,
                     const std::string& eventsNote, double bendThreshold)
{
    PageResult result;
    const std::vector<profile::TraceFacts> facts = factsOf(records, encoding);
    // An empty list is caught here, as the steps below use the first record. Past this check each
    // trace has a wavelength and no two are alike.
    result.error = records.empty() ? std::optional<std::string>("no trace given") : refusal(records, facts, encoding);
    if (result.error)
        return result;
    // Indices are sorted and not the records, since the page's texts, time and footer stay with
    // the first trace given. Records at 1550 and 1310 nm give the order 1, 0.
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return *facts[a].wavelength < *facts[b].wavelength; });

    report::GroupTable table = groupTable(records, facts, order, encoding, bendThreshold);
    // The shortest wavelength on top, where the single report draws its trace.
    plot::PlotModel model = plot::buildPlotModel(*records[order.front()]);
    model.traceName = wavelengthText(*facts[order.front()].wavelength);
    QString wavelengths;
    for (const std::size_t k : order) {
        if (k != order.front())
            plot::addOverlay(model, wavelengthText(*facts[k].wavelength), *records[k]);
        wavelengths += (wavelengths.isEmpty() ? "" : " / ") + QString::number(*facts[k].wavelength);
    }
    if (!model.trace.empty()) {
        // The markers numbered as the table numbers its rows.
        std::vector<plot::MarkedEvent> marked;
        // An event without a finite position keeps its table row but gets no marker.
        for (const report::GroupRow& row : table.rows)
            if (std::isfinite(row.PositionM))
                marked.push_back({row.PositionM, row.No});
        model.markers = plot::eventMarkers(marked, {&model.trace});
    }
    plot::setPlotRange(model, range);
    plot::PlotResult drawn = plot::drawPlot(model, kPagePlotDpi);
    if (drawn.error) {
        result.error = "Failed rendering graph: " + *drawn.error;
        return result;
    }
    form::FormTexts shown = texts;
    shown.wavelength = wavelengths;
    result = reportPage(*records.front(), shown, recordTime, encoding, range, &drawn.image, eventsNote);
    if (result.page) {
        result.page->group = std::move(table);
        // Made again now that the table is on the page, as reportPage made its map without the
        // group.
        result.page->linkMap = report::linkMap(*result.page);
    }
    return result;
}

} // namespace batch
