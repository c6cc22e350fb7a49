/*
 * Builds a cable's splice tables from the traces of its fibres. cableOf loads the files on worker
 * threads and keeps their samples only up to a budget; measureCable then groups the traces by
 * wavelength, finds the joints of each group and takes each fibre's loss there, from its own event
 * or from a fit to its samples. Samples let go are read again when a fit needs them. The tables
 * must be complete before the fibres are measured, and the fibres before rows are judged and joint
 * statistics taken, since each step reads the one before by index.
 */
#include "cable/cable.h"

#include "analysis/eventChoice.h"
#include "profile/macrobend.h"
#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"
#include "summary/profileRows.h"
#include "summary/workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <numeric>

namespace cable {

namespace {

// The events of the record placed on its samples, the launch first (one at the first
// sample when the trace stores none), each with its dead zone.
std::vector<analysis::Event> placedEvents(const sor::OtdrRawData& record, const analysis::TraceInput& input)
{
    const sor::LinkEvents parts = sor::linkEvents(record);
    std::vector<analysis::Event> placed;
    for (const auto& [number, event] : record.Events) {
        // An event with no sample near it is left out; the others take the position of their
        // sample, so that index and position agree.
        const auto sample = analysis::sampleNear(input, sor::eventMetres(event));
        if (!sample)
            continue;
        analysis::Event e;
        e.index = *sample;
        e.position = analysis::metresAt(input, *sample);
        e.kind = analysis::storedEventKind(event, parts.launch, parts.end);
        placed.push_back(e);
    }
    // Stable, so events that fall on one sample keep the order they are stored in.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const analysis::Event& a, const analysis::Event& b) { return a.index < b.index; });
    // After this the list is never empty and starts with a launch, which unmeasurable and
    // measureJoints rely on when they use its first element.
    if (placed.empty() || placed.front().kind != analysis::EventKind::Launch) {
        analysis::Event launch;
        launch.kind = analysis::EventKind::Launch;
        launch.position = analysis::metresAt(input, 0);
        placed.insert(placed.begin(), launch);
    }
    std::vector<std::size_t> samples;
    samples.reserve(placed.size());
    for (const analysis::Event& e : placed)
        samples.push_back(e.index);
    const std::vector<std::size_t> ends = analysis::deadZoneEnds(input, samples);
    // A dead zone is at least one sample long, so a fit that starts at its end never includes the
    // event's own sample.
    for (std::size_t k = 0; k < placed.size(); ++k)
        placed[k].endIndex = std::max(placed[k].index + 1, ends[k]);
    return placed;
}

// The standard error of a fitted line's level at `metres`, from the samples' scatter about it.
std::optional<double> levelError(const analysis::TraceInput& input, const analysis::Line& line, double metres)
{
    const std::size_t n = line.last - line.first + 1;
    // The line has two fitted parameters, so the variance below is divided by n - 2; with two
    // samples the line passes through both and their scatter says nothing.
    if (n < 3 || line.last >= input.samples.size())
        return std::nullopt;
    double squares = 0;
    double sumX = 0;
    double sumXX = 0;
    for (std::size_t i = line.first; i <= line.last; ++i) {
        const double x = analysis::metresAt(input, i);
        const double r = input.samples[i] - line.at(x);
        squares += r * r;
        sumX += x;
        sumXX += x * x;
    }
    const double count = static_cast<double>(n);
    const double meanX = sumX / count;
    const double spread = sumXX - count * meanX * meanX;
    // Written as a negation so that NaN is turned away along with zero, before the division by
    // `spread`.
    if (!(spread > 0))
        return std::nullopt;
    const double variance = squares / (count - 2);
    // The error grows with the distance from the middle of the fit. Samples at 0, 1, 2, 3 and 4 m
    // have mean 2 and spread 10; with a variance of 0.01, the error at 6 m is sqrt(0.01 * (1/5 +
    // 16/10)), about 0.13 dB, against 0.045 dB at 2 m.
    return std::sqrt(variance * (1 / count + (metres - meanX) * (metres - meanX) / spread));
}

std::string decibelText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The loss at a joint where the fibre has no event, with the fits the analysis uses;
// no value, with the reason, where the fits are too noisy to tell.
JointLoss measuredAt(const analysis::TraceInput& input, const analysis::Analysis& placed, std::size_t k)
{
    JointLoss j;
    j.position = placed.events[k].position;
    const auto loss = analysis::eventLoss(input, placed, k);
    if (!loss) {
        j.reason = "cannot be measured there";
        return j;
    }
    // The loss is the step between two fitted lines, so a value without a line on both sides is
    // not used.
    if (!loss->before || !loss->after) {
        j.reason = "too close to another event to be measured";
        return j;
    }
    const auto before = levelError(input, *loss->before, j.position);
    const auto after = levelError(input, *loss->after, j.position);
    // Where either error cannot be estimated, the loss is kept without the noise test.
    if (before && after) {
        // The errors of the two fits are taken as independent and add as squares: 0.03 and 0.04 dB
        // give 0.05 dB.
        const double error = std::hypot(*before, *after);
        // The negated comparison also refuses an error that is NaN.
        if (!(error <= kNoisiestLoss)) {
            j.reason = "too noisy there (+/- " + decibelText(error) + " dB)";
            return j;
        }
    }
    j.loss = loss->loss;
    return j;
}

// Reflective goes before the sign of the loss, so a reflective event with a negative loss is not
// called a gainer.
std::string kindOf(const profile::LinkEvent& e)
{
    if (e.reflective)
        return "reflective";
    return e.loss < 0 ? "gainer" : "non-reflective";
}

bool bendNear(const std::vector<profile::Bend>& bends, double position, double tolerance)
{
    return std::any_of(
        bends.begin(), bends.end(),
        [&](const profile::Bend& b) { return std::abs(b.position - position) <= tolerance; });
}

// Samples back for a trace whose were let go; false when the file cannot be read again.
bool ensureSamples(FibreTrace& trace)
{
    if (!trace.input.samples.empty())
        return true;
    sor::SorResult again = sor::ReadSorFile(trace.path);
    if (again.error)
        return false;
    // Only the samples are put back; the rest of the input is still there from the first load.
    trace.input.samples = analysis::traceInput(again.record).samples;
    return !trace.input.samples.empty();
}

// The limits a loss is judged by. One that is not set fails nothing.
struct Judged {
    std::optional<double> spliceLimit;
    std::optional<double> connectorLimit;
};

// Why the fibre can have no value at a joint where it has no event of its own;
// nullopt where it can be measured.
std::optional<std::string> unmeasurable(const FibreTrace& trace, double joint)
{
    // A joint exactly at the end of fibre counts as beyond it, as there is no fibre after it to
    // fit a line to.
    if (trace.facts.end && joint >= *trace.facts.end)
        return "the fibre ends at " + profile::metresText(*trace.facts.end) + ", before the joint";
    if (!trace.input.samples.empty() && joint > analysis::metresAt(trace.input, trace.input.samples.size() - 1))
        return "the trace ends before the joint";
    if (!trace.placed.empty() && joint <= analysis::metresAt(trace.input, trace.placed.front().endIndex))
        return "within the launch's dead zone";
    return std::nullopt;
}

// Measures the joints `todo` (indices into `losses`) on the fibre's samples, each
// placed among its events and the other joints to be measured, so that no fit runs
// across a joint too small to be an event.
void measureJoints(FibreTrace& trace, const std::vector<std::size_t>& todo, std::vector<JointLoss>& losses)
{
    // Leaves before ensureSamples, so a fibre whose joints all have events, or cannot be measured,
    // is not read from disk again.
    if (todo.empty())
        return;
    if (!ensureSamples(trace)) {
        for (const std::size_t t : todo)
            losses[t].reason = "the trace could not be read again";
        return;
    }
    std::vector<std::size_t> samples;
    samples.reserve(todo.size());
    for (const std::size_t t : todo)
        samples.push_back(analysis::sampleWithin(trace.input, losses[t].position).value_or(0));
    const std::vector<std::size_t> ends = analysis::deadZoneEnds(trace.input, samples);
    // Every event with the joint it stands for (none for the fibre's own), by sample.
    std::vector<std::pair<analysis::Event, std::optional<std::size_t>>> all;
    // The fibre's own events go in first, so the launch is at the front and the sort below can
    // start after it.
    for (const analysis::Event& e : trace.placed)
        all.emplace_back(e, std::nullopt);
    for (std::size_t m = 0; m < todo.size(); ++m) {
        analysis::Event e;
        e.index = samples[m];
        e.position = analysis::metresAt(trace.input, samples[m]);
        e.endIndex = std::max(samples[m] + 1, ends[m]);
        all.emplace_back(e, todo[m]);
    }
    // The launch stays first.
    std::stable_sort(all.begin() + 1, all.end(),
                     [](const auto& a, const auto& b) { return a.first.index < b.first.index; });
    // A made-up analysis holding just the events, in the same order as `all`, so that index k
    // means the same entry in both.
    analysis::Analysis placed;
    for (const auto& [e, joint] : all)
        placed.events.push_back(e);
    // Starts at 1 because entry 0 is the launch, which is no joint.
    for (std::size_t k = 1; k < all.size(); ++k) {
        const auto& joint = all[k].second;
        if (!joint)
            continue;
        JointLoss measured = measuredAt(trace.input, placed, k);
        // measuredAt gives the position of the nearest sample; the table's own is put back, so
        // every fibre shows the same position for one joint. The assignment replaces the whole
        // entry, which is why measureFibre sets `bend` and `fails` only afterwards.
        measured.position = losses[*joint].position;
        losses[*joint] = std::move(measured);
    }
}

// One fibre's losses at its table's joints and its own events.
Fibre measureFibre(FibreTrace& trace, const Table& table, const std::vector<profile::Bend>& bends, const Judged& limits)
{
    Fibre f;
    f.path = trace.path;
    f.row = trace.row;
    f.wavelength = trace.wavelength;
    // `losses` stays empty for such a fibre, so readers of it have to check its size.
    if (trace.row.error)
        return f;
    const std::vector<profile::LinkEvent>& events = trace.facts.events;
    std::vector<double> positions;
    positions.reserve(events.size());
    for (const profile::LinkEvent& e : events)
        positions.push_back(e.position);
    std::vector<bool> matched(positions.size(), false);
    std::vector<std::size_t> todo;
    for (std::size_t j = 0; j < table.joints.size(); ++j) {
        JointLoss l;
        l.position = table.joints[j];
        const auto k = profile::matchingEvent(positions, l.position, table.tolerance);
        // An event gives its loss to one joint only. A second joint that finds the same event is
        // treated as having none and is measured on the samples if it can be.
        if (k && !matched[*k]) {
            matched[*k] = true;
            l.loss = events[*k].loss;
            l.found = true;
            const auto& limit = events[*k].connector ? limits.connectorLimit : limits.spliceLimit;
            // A loss equal to the limit passes.
            l.fails = limit && *l.loss > *limit;
        } else if (auto reason = unmeasurable(trace, l.position)) {
            l.reason = std::move(reason);
        } else {
            todo.push_back(j);
        }
        f.losses.push_back(std::move(l));
    }
    measureJoints(trace, todo, f.losses);
    for (JointLoss& l : f.losses) {
        l.bend = bendNear(bends, l.position, table.tolerance);
        // A joint without an event of its own is judged as a splice; one that has an event was
        // judged above, by the limit for its kind.
        if (!l.found)
            l.fails = limits.spliceLimit && l.loss && *l.loss > *limits.spliceLimit;
    }
    // Events no joint has claimed belong to this fibre alone and are listed apart.
    for (std::size_t k = 0; k < positions.size(); ++k)
        if (!matched[k])
            f.extra.push_back({events[k].position, events[k].loss, kindOf(events[k]),
                               bendNear(bends, events[k].position, table.tolerance)});
    // The samples are not needed any more.
    std::vector<double>().swap(trace.input.samples);
    return f;
}

double toleranceOf(const std::vector<const FibreTrace*>& group, const Options& options)
{
    if (options.matchTolerance)
        return *options.matchTolerance;
    // The widest tolerance in the group serves for all, so the fibre measured with the longest
    // pulse still has its events matched: 5 m and 20 m give 20 m, if the least is below that.
    double tolerance = kLeastMatchTolerance;
    for (const FibreTrace* t : group)
        tolerance = std::max(tolerance, t->tolerance);
    return tolerance;
}

// The tables, one per wavelength (shortest first), their joints found.
std::vector<Table> tablesOf(const std::vector<FibreTrace>& traces, const Options& options,
                            const std::optional<FibreTrace>& reference)
{
    // An empty optional sorts before any value, so traces without a wavelength share one table,
    // ahead of the shortest wavelength.
    std::map<std::optional<int>, std::vector<std::size_t>> byWavelength;
    for (std::size_t i = 0; i < traces.size(); ++i)
        if (!traces[i].row.error)
            byWavelength[traces[i].wavelength].push_back(i);
    std::vector<Table> tables;
    for (const auto& [wavelength, members] : byWavelength) {
        Table t;
        t.wavelength = wavelength;
        t.fibres = members;
        std::vector<const FibreTrace*> group;
        std::vector<const profile::TraceFacts*> facts;
        for (const std::size_t i : members) {
            group.push_back(&traces[i]);
            facts.push_back(&traces[i].facts);
        }
        // The reference widens the tolerance but is not in `t.fibres`: it gets no column and does
        // not count in the statistics.
        if (reference)
            group.push_back(&*reference);
        t.tolerance = toleranceOf(group, options);
        // A reference sets the joints of every table, whatever its own wavelength; its events are
        // taken as they are, without asking how many fibres share them.
        if (reference) {
            for (const profile::LinkEvent& e : reference->facts.events)
                if (std::isfinite(e.position))
                    t.joints.push_back(e.position);
        } else {
            t.joints = findJoints(facts, t.tolerance);
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

Judged limitsOf(const Options& options)
{
    Judged j;
    j.spliceLimit = options.load.thresholds.maxSpliceLoss;
    // A profile replaces the splice limit of the thresholds, and only a profile brings a limit for
    // connectors.
    if (options.profile) {
        j.spliceLimit = options.profile->maxSpliceLoss;
        j.connectorLimit = options.profile->maxConnectorLoss;
    }
    return j;
}

// One event of one fibre, for finding the joints.
struct Mark {
    double position; // m
    std::size_t fibre;
};

struct Centre {
    std::size_t mark = 0;   // the event at its centre
    std::size_t fibres = 0; // fibres with an event within the tolerance of it
};

// The event (not yet taken) with the most fibres within the tolerance of it, each
// fibre counted once; `marks` by position.
Centre bestCentre(const std::vector<Mark>& marks, const std::vector<bool>& used, double tolerance, std::size_t fibres)
{
    // With no event left to take, this is returned with 0 fibres, which ends the search in
    // findJoints.
    Centre best;
    std::size_t low = 0;
    // The last centre each fibre was counted for: a count without a set per centre.
    std::vector<std::size_t> countedFor(fibres, marks.size());
    for (std::size_t c = 0; c < marks.size(); ++c) {
        if (used[c])
            continue;
        // `marks` is sorted, so the window's lower edge only moves forward and `low` need not
        // start again for each centre.
        while (marks[low].position < marks[c].position - tolerance)
            ++low;
        std::size_t count = 0;
        for (std::size_t k = low; k < marks.size() && marks[k].position <= marks[c].position + tolerance; ++k)
            if (!used[k] && countedFor[marks[k].fibre] != c) {
                countedFor[marks[k].fibre] = c;
                ++count;
            }
        // On a tie the event nearest the launch stays. With a tolerance of 10 m and three fibres'
        // events at 100, 105 and 112 m, the counts are 2, 3 and 2, so 105 m is the centre.
        if (count > best.fibres)
            best = {c, count};
    }
    return best;
}

// Takes each fibre's event nearest `centre` within the tolerance; the joint lies at
// their median.
double takeJoint(const std::vector<Mark>& marks, std::vector<bool>& used, double centre, double tolerance,
                 std::size_t fibres)
{
    std::vector<std::size_t> nearest(fibres, marks.size());
    const auto distance = [&](std::size_t k) { return std::abs(marks[k].position - centre); };
    for (std::size_t k = 0; k < marks.size(); ++k) {
        if (used[k] || distance(k) > tolerance)
            continue;
        std::size_t& n = nearest[marks[k].fibre];
        // Of two events equally far from the centre, the one nearer the launch is kept.
        if (n == marks.size() || distance(k) < distance(n))
            n = k;
    }
    std::vector<double> members;
    for (const std::size_t k : nearest)
        if (k < marks.size()) {
            // Only the event chosen for the fibre is taken; another of its events within the
            // tolerance stays free for a neighbouring joint.
            used[k] = true;
            members.push_back(marks[k].position);
        }
    std::sort(members.begin(), members.end());
    const std::size_t m = members.size();
    if (m == 0)
        return centre;
    // The median keeps one stray event from dragging the joint: 100, 104, 106 and 120 m give 105
    // m, where the mean would be 107.5 m.
    return m % 2 == 1 ? members[m / 2] : (members[m / 2 - 1] + members[m / 2]) / 2;
}

} // namespace

FibreTrace fibreTrace(const std::string& path, const summary::LoadedTrace& loaded, const profile::TraceFacts* facts)
{
    FibreTrace t;
    t.path = path;
    t.row = loaded.row;
    // Facts given by the caller win over those that came with the loaded trace.
    if (facts == nullptr && loaded.facts)
        facts = &*loaded.facts;
    if (loaded.row.error || loaded.loaded.error || facts == nullptr)
        return t;
    const sor::OtdrRawData& record = loaded.loaded.record;
    t.facts = *facts;
    t.wavelength = t.facts.wavelength;
    t.tolerance = std::max(kLeastMatchTolerance, kPulsesOfTolerance * sor::pulseLengthMetres(record.FixedParams));
    // An infinite pulse length would otherwise make every event match every joint.
    if (!std::isfinite(t.tolerance))
        t.tolerance = kLeastMatchTolerance;
    // The loaded record may come without its points, so the file is read again for them; the
    // events still come from the record passed in.
    if (record.DataPoints.empty()) {
        sor::SorResult again = sor::ReadSorFile(path);
        if (again.error) {
            t.row.error = again.error;
            return t;
        }
        t.input = analysis::traceInput(again.record);
    } else {
        t.input = analysis::traceInput(record);
    }
    // Has to be done while the samples are held: cableOf may let them go right after this, and the
    // placed events stay valid without them.
    t.placed = placedEvents(record, t.input);
    return t;
}

// Greedy: the position most fibres share becomes a joint, its events are taken, and the search
// goes on with what is left. Five fibres need 3 in agreement and two need both; a single fibre
// gives no joints, as 2 is the least.
std::vector<double> findJoints(const std::vector<const profile::TraceFacts*>& fibres, double tolerance)
{
    std::vector<Mark> marks;
    for (std::size_t f = 0; f < fibres.size(); ++f)
        for (const profile::LinkEvent& e : fibres[f]->events)
            if (std::isfinite(e.position))
                marks.push_back({e.position, f});
    // bestCentre moves its window along the marks and needs them by position.
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.position < b.position; });
    // At least half of the fibres, and never one alone: an event one fibre has alone is its own.
    const std::size_t need = std::max<std::size_t>(2, (fibres.size() + 1) / 2);
    std::vector<bool> used(marks.size(), false);
    std::vector<double> joints;
    for (;;) {
        const Centre best = bestCentre(marks, used, tolerance, fibres.size());
        // Taking events can only lower the counts, so once the best is below `need` no later one
        // can reach it. Each joint takes at least one event, so the loop ends.
        if (best.fibres < need)
            break;
        joints.push_back(takeJoint(marks, used, marks[best.mark].position, tolerance, fibres.size()));
    }
    // Joints are found by how many fibres share them, not by position.
    std::sort(joints.begin(), joints.end());
    return joints;
}

JointStats jointStats(const std::vector<double>& losses)
{
    JointStats s;
    s.values = losses.size();
    if (losses.empty())
        return s;
    const double count = static_cast<double>(losses.size());
    const double mean = std::accumulate(losses.begin(), losses.end(), 0.0) / count;
    s.mean = mean;
    s.worst = *std::max_element(losses.begin(), losses.end());
    // One value has no scatter, so its deviation stays unset.
    if (losses.size() >= 2) {
        double squares = 0;
        for (const double v : losses)
            squares += (v - mean) * (v - mean);
        // The sample deviation, over n - 1: losses of 0.02, 0.04 and 0.06 dB have mean 0.04 and
        // squares summing to 0.0008, so it is 0.02 dB.
        s.deviation = std::sqrt(squares / (count - 1));
    }
    return s;
}

Cable measureCable(std::vector<FibreTrace> traces, const Options& options, const std::optional<FibreTrace>& reference)
{
    Cable cable;
    cable.tables = tablesOf(traces, options, reference);
    const Judged limits = limitsOf(options);
    cable.limit = limits.spliceLimit;

    // Bends by the macrobend rule across each fibre's wavelengths.
    std::vector<const profile::TraceFacts*> facts;
    facts.reserve(traces.size());
    // A null stands in for a trace with an error, so that `bends` keeps the same indices as
    // `traces`.
    for (const FibreTrace& t : traces)
        facts.push_back(t.row.error ? nullptr : &t.facts);
    const auto bends = profile::findBends(facts, options.profile ? options.profile->macrobendThreshold
                                                                 : profile::kDefaultMacrobendThreshold);

    // These pointers lead into `cable.tables`, which must not grow or be reordered while the
    // fibres are being measured.
    std::vector<const Table*> tableOf(traces.size(), nullptr);
    for (const Table& t : cable.tables)
        for (const std::size_t i : t.fibres)
            tableOf[i] = &t;
    // Sized before the workers start: each writes only the element of its own index, so they need
    // no lock.
    cable.fibres.resize(traces.size());
    const Table none;
    const std::atomic<bool> never{false};
    summary::forEachIndex(
        traces.size(), options.jobs, never,
        [&](std::size_t i) {
            cable.fibres[i] = measureFibre(traces[i], tableOf[i] != nullptr ? *tableOf[i] : none,
                                           bends[i].value_or(std::vector<profile::Bend>{}), limits);
        },
        [&](std::size_t i, const std::string& reason) {
            // A failure costs only this fibre: it keeps its path, row and wavelength, has no
            // losses, and carries the reason as its error.
            cable.fibres[i] = Fibre{traces[i].path, traces[i].row, traces[i].wavelength, {}, {}};
            cable.fibres[i].row.error = reason;
        });

    // The summary rows judged as the summary judges them.
    std::vector<summary::SummaryRow> rows;
    std::vector<std::optional<profile::TraceFacts>> judgedFacts;
    // Goes by the error in the measured fibre, not the one in the trace, so a fibre that failed
    // while being measured is left without facts as well.
    for (std::size_t i = 0; i < traces.size(); ++i) {
        rows.push_back(cable.fibres[i].row);
        judgedFacts.push_back(cable.fibres[i].row.error ? std::nullopt : std::optional(traces[i].facts));
    }
    summary::judgeRows(rows, judgedFacts, options.profile ? &*options.profile : nullptr);
    for (std::size_t i = 0; i < traces.size(); ++i)
        cable.fibres[i].row = std::move(rows[i]);

    for (Table& t : cable.tables)
        for (std::size_t j = 0; j < t.joints.size(); ++j) {
            std::vector<double> values;
            // The size is checked because a failed fibre has no losses; a joint without a value is
            // left out of the statistics, not counted as 0 dB.
            for (const std::size_t i : t.fibres)
                if (j < cable.fibres[i].losses.size() && cable.fibres[i].losses[j].loss)
                    values.push_back(*cable.fibres[i].losses[j].loss);
            t.stats.push_back(jointStats(values));
        }
    return cable;
}

Cable cableOf(const std::vector<std::string>& files, const Options& options)
{
    std::optional<FibreTrace> reference;
    // The reference is read first, so that a bad one ends the work before any other file is
    // loaded.
    if (options.reference) {
        const summary::LoadedTrace loaded = summary::loadTrace(*options.reference, 0, options.load);
        if (loaded.row.error) {
            Cable failed;
            failed.error = *options.reference + ": " + *loaded.row.error;
            return failed;
        }
        reference = fibreTrace(*options.reference, loaded);
        // Only its facts and tolerance are used from here on, so its samples need not stay in
        // memory.
        reference->input = {};
    }
    std::vector<FibreTrace> traces(files.size());
    std::atomic<std::size_t> kept{0};
    const std::atomic<bool> never{false};
    summary::forEachIndex(
        files.size(), options.jobs, never,
        [&](std::size_t i) {
            const summary::LoadedTrace loaded = summary::loadTrace(files[i], i, options.load);
            FibreTrace t = fibreTrace(files[i], loaded);
            const std::size_t bytes = t.input.samples.capacity() * sizeof(double);
            // fetch_add returns the sum before this trace, hence the second `+ bytes`. Reserving
            // first and giving back after keeps two workers from both taking the last of the
            // budget: with 90 MB kept of 100, a trace of 16 MB makes 106, so it is let go and the
            // count returns to 90.
            if (bytes > 0 && kept.fetch_add(bytes) + bytes > options.samplesBudget) {
                kept.fetch_sub(bytes);
                // Swapping with an empty vector gives the memory back; clear() would keep the
                // capacity.
                std::vector<double>().swap(t.input.samples);
            }
            traces[i] = std::move(t);
        },
        [&](std::size_t i, const std::string& reason) {
            traces[i] = FibreTrace{};
            traces[i].path = files[i];
            traces[i].row = summary::unreadableRow({files[i], reason});
        });
    // Moved, because measureCable changes the traces it is given: it empties their samples fibre
    // by fibre.
    return measureCable(std::move(traces), options, reference);
}

} // namespace cable
