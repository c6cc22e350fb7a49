/*
 * Pairs two traces of one fibre, measured from opposite ends, into a single event list with
 * averaged losses. A trace's events first become a TraceEvents, from the stored table or from the
 * analysis. pairTraces then refuses unusable pairs, turns the B→A positions onto the A→B axis,
 * matches events within a tolerance and, when too few match, looks for one shift that lines up
 * more of them. Matched events, one-sided events and the two ends form the result, launch first
 * and end last. With cords given, a last step measures the losses again between the cords and
 * marks the events lying on them. loadPair runs the whole path from two file names.
 */
#include "bidir/bidir.h"

#include "analysis/linkFigures.h"
#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"
#include "sor/traceText.h"
#include "text/codePage.h"
#include "text/plainText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <tuple>

namespace bidir {

namespace {

// Wavelengths within this many nm are one band (the bands in use lie 25 nm or more apart).
constexpr double kWavelengthTolerance = 10;
// The comparison is strict: 10 ns against 40 ns passes without a word, 10 ns against 50 ns gives
// the warning.
constexpr double kPulseRatioWarning = 4; // pulse widths further apart than this give a warning
// A share of the mean of the two lengths. 10,000 m and 10,200 m differ by 200 / 10,100, about 2 %,
// and give the warning, but the pair is still made.
constexpr double kLengthDifferenceWarning = 0.01;
constexpr double kAlignmentRange = 0.02; // the shift searched when aligning by events, of the length
// Our own bounds. No fibre has this many events between its ends. The search for
// an alignment tries a shift per pair of events, each a matching of all events: it
// runs for up to this many events a side, over the shifts nearest 0, so that no
// trace can make it hang.
constexpr std::size_t kMaxEvents = 1000;
// 100 events a side give up to 10,000 pairs of events and as many shifts, of which at most
// kMaxShifts are tried. With more events on either side no shift is searched.
constexpr std::size_t kMaxAlignedEvents = 100;
constexpr std::size_t kMaxShifts = 1000;

// Turns NaN and infinities into "no value", so that they cannot spread into means and sums.
std::optional<double> finite(double v)
{
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The first sample spacing in metres; 0 when the trace has no usable one.
double sampleSpacing(const sor::OtdrRawData& record)
{
    // 0 works as "unknown" because the result feeds a maximum in pairTraces, where it simply loses
    // against the other trace's spacing.
    const auto metres = sor::sampleSpacingMetres(record.FixedParams);
    return metres && std::isfinite(*metres) && *metres > 0 ? *metres : 0;
}

std::string fileName(const sor::OtdrRawData& record)
{
    return record.FileName.empty() ? std::string("the trace") : record.FileName;
}

// `pattern` must hold exactly one conversion that takes a double. Text longer than 63 characters
// is cut off, not overrun.
std::string format(const char* pattern, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// The ends are kept out of the matching: they pair by their role, launch with end, whatever their
// distance.
bool isEndpoint(const Event& e)
{
    return e.kind == EventKind::Launch || e.kind == EventKind::End;
}

// `b` counts in the turned and sorted order, not in the B→A trace's own; pairTraces goes through
// orderBA to get back to the event.
struct Match {
    std::size_t a = 0; // index into the A→B positions
    std::size_t b = 0; // index into the B→A positions
};

// Pairs positions closer than the tolerance, the closest first, each at most once.
// `b` is sorted.
std::vector<Match> matchPositions(const std::vector<double>& a, const std::vector<double>& b, double shift,
                                  double tolerance)
{
    // Every candidate pair as (distance, i, j), so that a plain sort puts the closest first and
    // settles equal distances by index, giving the same result on each run.
    std::vector<std::tuple<double, std::size_t, std::size_t>> near;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A binary search finds the first b in reach, which is why `b` must be sorted; `a` may be
        // in any order. A distance equal to the tolerance still counts.
        auto j = static_cast<std::size_t>(std::lower_bound(b.begin(), b.end(), a[i] - shift - tolerance) - b.begin());
        for (; j < b.size() && b[j] + shift <= a[i] + tolerance; ++j)
            near.emplace_back(std::abs(b[j] + shift - a[i]), i, j);
    }
    std::sort(near.begin(), near.end());
    std::vector<bool> usedA(a.size()), usedB(b.size());
    std::vector<Match> matches;
    // Greedy by distance: with a = {100, 104}, b = {103} and tolerance 5, the pair 104–103 (1 m)
    // is taken before 100–103 (3 m), and 100 stays unmatched. Going through `a` in order instead
    // would give 103 to the farther event.
    for (const auto& [distance, i, j] : near) {
        if (usedA[i] || usedB[j])
            continue;
        usedA[i] = usedB[j] = true;
        matches.push_back({i, j});
    }
    return matches;
}

// "Fewer than half of the events match": the matched events of both sides against
// all of them. Without events on one side there is nothing to compare.
bool fewMatch(std::size_t matched, std::size_t countAB, std::size_t countBA)
{
    // Each match covers one event on both sides, so 2 · matched of countAB + countBA events are
    // matched; half of them gives the factor 4. With 5 and 4 events, 2 matches are few (8 < 9) and
    // 3 are not (12).
    return countAB > 0 && countBA > 0 && 4 * matched < countAB + countBA;
}

// A reflection seen from either end makes the event reflective. Otherwise the sign of the mean
// loss decides: -0.2 dB one way and 0.5 dB the other average 0.15 dB, so what looks like a gainer
// from A becomes a non-reflective loss. Without a mean the A→B kind stands.
EventKind combinedKind(const Event& a, const Event& b, const std::optional<double>& loss)
{
    if (a.kind == EventKind::Reflective || b.kind == EventKind::Reflective)
        return EventKind::Reflective;
    if (!loss)
        return a.kind;
    return *loss < 0 ? EventKind::Gainer : EventKind::NonReflective;
}

// The higher value is the worse one: of reflectances -45 dB and -60 dB it gives -45 dB. A value
// known on one side stands alone, unlike in mean().
std::optional<double> worse(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a && b)
        return std::max(*a, *b);
    return a ? a : b;
}

// Losses are stored and read in thousandths of a dB; their mean is kept to the same, so
// that the mean of 0.298 and 0.302 is 0.300 and not a hair over a 0.30 dB limit.
double stored3(double dB)
{
    return std::round(dB * 1000) / 1000;
}

// Needs both directions. One direction's loss is not passed off as a mean; a one-sided event goes
// through halved() instead.
std::optional<double> mean(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a && b)
        return stored3((*a + *b) / 2);
    return std::nullopt;
}

// An event seen from one end only counts 0 dB from the other.
std::optional<double> halved(const std::optional<double>& loss)
{
    if (loss)
        return stored3(*loss / 2);
    return std::nullopt;
}

// The same file, or a copy of it, at both ends: every event would match itself.
bool sameBytes(const sor::OtdrRawData& a, const sor::OtdrRawData& b)
{
    // The size must be above 0, or two records that hold no content size and digest would pass for
    // the same file.
    return a.ContentSize > 0 && a.ContentSize == b.ContentSize && a.ContentDigest == b.ContentDigest;
}

// The pointer leads into `trace` and lives no longer than its event list; nullptr when no event
// has the kind.
const Event* firstOfKind(const TraceEvents& trace, EventKind kind)
{
    for (const Event& e : trace.events)
        if (e.kind == kind)
            return &e;
    return nullptr;
}

} // namespace

// Builds the list from the file's own event table: events without a finite location or past the
// end of the fibre are dropped, the rest put in order of distance. The pointers used on the way
// refer to `record`, so it must not change meanwhile.
TraceEvents storedEvents(const sor::OtdrRawData& record)
{
    TraceEvents out;
    out.fiberLength = sor::fiberEndMetres(record);
    // The stored total, or the loss measured on the trace where the file holds none
    // it can stand by (analysis::linkLoss).
    const analysis::LinkLoss loss = analysis::linkLoss(record.TotalLoss ? finite(*record.TotalLoss) : std::nullopt,
                                                       analysis::measureLink(record, {}), {});
    out.totalLoss = loss.value;
    out.lossMeasured = loss.value && loss.source == analysis::LossSource::Trace;
    const sor::OTDREvent* end = sor::fiberEndEvent(record);
    std::vector<const sor::OTDREvent*> events;
    for (const auto& [number, e] : record.Events)
        if (std::isfinite(e.EventLocM) && (!end || e.EventLocM <= end->EventLocM))
            events.push_back(&e);
    std::stable_sort(events.begin(), events.end(),
                     [](const auto* x, const auto* y) { return x->EventLocM < y->EventLocM; });
    // The instrument's own connector at the start, by the rule the verdicts use.
    const sor::OTDREvent* launch = sor::linkEvents(record).launch;
    for (const sor::OTDREvent* e : events) {
        Event ev;
        ev.position = sor::eventMetres(*e);
        // A reflectance of 0 dB or more is taken as none given; otherwise worse() would prefer it
        // over the other direction's real value.
        if (e->RefLoss && std::isfinite(*e->RefLoss) && *e->RefLoss < 0)
            ev.reflectance = e->RefLoss;
        ev.kind = analysis::storedEventKind(*e, launch, end);
        // The two ends carry no loss here, so the first and last rows of a pair made from stored
        // events have none either.
        if (ev.kind != EventKind::End && ev.kind != EventKind::Launch)
            ev.loss = finite(e->SpliceLoss);
        out.events.push_back(ev);
    }
    return out;
}

// One source for the whole trace: events, length and total loss come all from the table or all
// from the analysis, never mixed.
TraceEvents chosenEvents(const sor::OtdrRawData& record, const analysis::EventChoice& choice)
{
    if (!analysis::usesAnalysis(record, choice))
        return storedEvents(record);
    return analysedEvents(analysis::analyseRecord(record, choice.thresholds));
}

TraceEvents analysedEvents(const analysis::Analysis& result)
{
    TraceEvents out;
    // pairTraces reads this flag to say whether the "analysed" or the "stored" events lack an end
    // of fibre.
    out.analysed = true;
    out.fiberLength = result.fiberLength;
    out.totalLoss = result.totalLoss;
    for (const analysis::Event& e : result.events)
        out.events.push_back({e.kind, e.position, e.loss, e.reflectance});
    return out;
}

// Measures the position from the other end and scales it to the A→B length, so that both ends fall
// together even when the lengths differ. With 1,000 m A→B and 1,010 m B→A, an event at 202 m gives
// 808 · 1000 / 1010 = 800 m. `lengthBA` must not be 0. The shift is added after scaling, in A→B
// metres.
double turnAround(double positionBA, double lengthAB, double lengthBA, double shift)
{
    return (lengthBA - positionBA) * lengthAB / lengthBA + shift;
}

std::vector<std::pair<double, double>> turnedSamples(const sor::OtdrRawData& traceBA, const Result& pair)
{
    std::vector<std::pair<double, double>> out;
    // The error is checked as well as the lengths, because a pair refused for its number of events
    // already has its lengths set.
    if (pair.error || !pair.fiberLengthAB || !pair.fiberLengthBA)
        return out;
    out.reserve(traceBA.DataPoints.size());
    // Read backwards because turning reverses the order: samples stored by rising distance come
    // out by rising distance again. The levels are passed on unchanged.
    for (auto p = traceBA.DataPoints.rbegin(); p != traceBA.DataPoints.rend(); ++p)
        out.emplace_back(turnAround(sor::metresOf(p->first), *pair.fiberLengthAB, *pair.fiberLengthBA, pair.shift),
                         p->second);
    return out;
}

std::optional<double> wavelength(const sor::OtdrRawData& record)
{
    return sor::wavelengthNm(record);
}

namespace {

// One direction's loss between the cords, measured on its trace with its chosen events.
std::optional<double> spanLoss(const sor::OtdrRawData& record, const TraceEvents& chosen, const sor::Cords& cords)
{
    // Converts the chosen events to the analysis' own type, without their reflectance, and places
    // them on the trace before measuring.
    const analysis::TraceInput input = analysis::traceInput(record);
    std::vector<analysis::Event> events;
    for (const Event& e : chosen.events) {
        analysis::Event placed;
        placed.kind = e.kind;
        placed.position = e.position;
        placed.loss = e.loss;
        events.push_back(placed);
    }
    // The list handed on starts with a launch in any case; a trace whose events name none gets one
    // put in front.
    if (events.empty() || events.front().kind != EventKind::Launch) {
        analysis::Event launch;
        launch.kind = EventKind::Launch;
        events.insert(events.begin(), launch);
    }
    return analysis::measureLink(input, analysis::placedOnTrace(input, std::move(events)), cords).loss;
}

// With cords: each direction's loss between them (A→B's receive cord is B→A's launch
// cord), and the paired events on the cords marked, the span's connectors named.
void placeOnCords(Result& r, const sor::OtdrRawData& traceAB, const TraceEvents& eventsAB,
                  const sor::OtdrRawData& traceBA, const TraceEvents& eventsBA, const sor::Cords& cords)
{
    // These replace the whole-fibre totals set earlier in pairTraces, even with no value when the
    // span cannot be measured, so that a loss including the cords is not shown as the link's.
    r.totalLossAB = spanLoss(traceAB, eventsAB, cords);
    r.totalLossBA = spanLoss(traceBA, eventsBA, {cords.receive, cords.launch});
    r.totalLoss = mean(r.totalLossAB, r.totalLossBA);
    r.lossMeasured = r.totalLoss.has_value();
    // The inner events alone, without the first and last rows. spanBounds answers with indices
    // into `positions`, and indexOf leads from there back to the rows of r.events.
    std::vector<double> positions;
    std::vector<std::size_t> indexOf;
    for (std::size_t i = 1; i + 1 < r.events.size(); ++i) {
        positions.push_back(r.events[i].position);
        indexOf.push_back(i);
    }
    const double launchAt = r.events.empty() ? 0.0 : std::max(0.0, r.events.front().position);
    r.span = sor::spanBounds(positions, launchAt, r.fiberLength, cords, sor::pulseLengthMetres(traceAB.FixedParams));
    if (r.span->startAt)
        r.events[indexOf[*r.span->startAt]].spanConnector = true;
    if (r.span->endAt)
        r.events[indexOf[*r.span->endAt]].spanConnector = true;
    // Marks what lies outside the span. With a span starting at 300 m, an event at 150 m is on the
    // launch cord, while the connector that bounds the span belongs to the link and is skipped.
    // The first and last rows go to their cords whatever their position, as long as that cord has
    // a length.
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        PairedEvent& e = r.events[i];
        if (e.spanConnector)
            continue;
        if (cords.launch > 0 && (i == 0 || e.position < r.span->start))
            e.place = Place::LaunchCord;
        else if (cords.receive > 0 && r.span->end && (i + 1 == r.events.size() || e.position > *r.span->end))
            e.place = Place::ReceiveCord;
    }
}

// The cable and fibre ids where both traces name one and they differ: the two ends of
// one fibre name the same.
std::vector<std::string> namesDiffer(const sor::OtdrRawData& traceAB, const sor::OtdrRawData& traceBA)
{
    // Each id is decoded with its own trace's code page and trimmed before comparing, so that the
    // same name in two encodings, or padded with spaces, does not count as different.
    const auto text = [](const sor::OtdrRawData& r, const std::string& bytes) {
        return text::trimmed(text::decodeText(bytes, sor::traceCodePage(r, text::Encoding::Automatic)));
    };
    std::vector<std::string> out;
    const std::pair<const char*, std::string sor::GenParam::*> ids[] = {{"cable", &sor::GenParam::CableID},
                                                                        {"fibre", &sor::GenParam::FiberID}};
    for (const auto& [what, field] : ids) {
        const std::string ab = text(traceAB, traceAB.GeneralParams.*field);
        const std::string ba = text(traceBA, traceBA.GeneralParams.*field);
        if (!ab.empty() && !ba.empty() && ab != ba)
            out.push_back(std::string("the traces name different ") + what + "s (" + what + " id \"" + ab +
                          "\" A→B, \"" + ba + "\" B→A): they may not be the two ends of one fibre");
    }
    return out;
}

} // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
Result pairTraces(const sor::OtdrRawData& traceAB, const TraceEvents& eventsAB, const sor::OtdrRawData& traceBA,
                  const TraceEvents& eventsBA, const Options& options)
{
    // Refusals return early with `error` set; doubts go to `warnings` and the pairing goes on. A
    // caller must look at `error` before using the events.
    Result r;
    const std::string nameAB = fileName(traceAB);
    const std::string nameBA = fileName(traceBA);
    const std::string refused = "cannot pair " + nameAB + " with " + nameBA + ": ";
    if (&traceAB == &traceBA || sameBytes(traceAB, traceBA)) {
        r.error = refused + "they are the same trace (the same bytes): a pair needs a trace from each end";
        return r;
    }

    const auto wavelengthAB = wavelength(traceAB);
    const auto wavelengthBA = wavelength(traceBA);
    if (wavelengthAB && wavelengthBA && std::abs(*wavelengthAB - *wavelengthBA) > kWavelengthTolerance) {
        r.error = refused + "they are measured at different wavelengths (" + format("%.0f nm", *wavelengthAB) +
                  " and " + format("%.0f nm", *wavelengthBA) + ")";
        return r;
    }
    // Both lengths must be present, finite and above 0: they are dereferenced below without
    // another check, and turnAround divides by one of them.
    for (const auto* side : {&eventsAB, &eventsBA}) {
        if (side->fiberLength && *side->fiberLength > 0 && std::isfinite(*side->fiberLength))
            continue;
        const std::string& name = side == &eventsAB ? nameAB : nameBA;
        r.error =
            refused + name + " has no end of fibre among its " + (side->analysed ? "analysed" : "stored") + " events";
        return r;
    }
    if (!wavelengthAB || !wavelengthBA)
        r.warnings.push_back("the wavelength of " + (wavelengthAB ? nameBA : nameAB) +
                             " is unknown: the pair is taken to be at one wavelength");

    const double lengthAB = *eventsAB.fiberLength;
    const double lengthBA = *eventsBA.fiberLength;
    r.fiberLengthAB = lengthAB;
    r.fiberLengthBA = lengthBA;
    r.fiberLength = (lengthAB + lengthBA) / 2;
    r.totalLossAB = eventsAB.totalLoss;
    r.totalLossBA = eventsBA.totalLoss;
    r.totalLoss = mean(eventsAB.totalLoss, eventsBA.totalLoss);
    // One measured direction is enough to mark the mean as measured.
    r.lossMeasured = eventsAB.lossMeasured || eventsBA.lossMeasured;

    const double lengthDifference = std::abs(lengthAB - lengthBA) / *r.fiberLength;
    if (lengthDifference > kLengthDifferenceWarning)
        r.warnings.push_back("the fibre lengths differ by " + format("%.1f %%", lengthDifference * 100) + " (" +
                             format("%.1f m", lengthAB) + " A→B, " + format("%.1f m", lengthBA) + " B→A)");
    const std::vector<std::string> named = namesDiffer(traceAB, traceBA);
    r.warnings.insert(r.warnings.end(), named.begin(), named.end());
    // A trace without a pulse width counts as 0, which skips the ratio warning and leaves the
    // other trace's pulse to set the tolerance.
    const auto pulseOf = [](const sor::OtdrRawData& t) {
        return t.FixedParams.PulseWidth.empty() ? 0.0 : static_cast<double>(t.FixedParams.PulseWidth.front());
    };
    const double pulseAB = pulseOf(traceAB);
    const double pulseBA = pulseOf(traceBA);
    if (pulseAB > 0 && pulseBA > 0 && std::max(pulseAB, pulseBA) > kPulseRatioWarning * std::min(pulseAB, pulseBA))
        r.warnings.push_back("the pulse widths are more than 4 times apart (" + format("%.0f ns", pulseAB) + " A→B, " +
                             format("%.0f ns", pulseBA) + " B→A): events may be seen from one end only");

    // The wider pulse sets the tolerance, since it limits how exactly an event can be placed.
    // Three samples of the coarser trace are the least: a pulse length of 10 m with spacings of
    // 2.5 m and 5 m gives max(10, 15) = 15 m. A tolerance in the options replaces all of this.
    const bool longerAB = pulseAB >= pulseBA;
    r.matchTolerance = options.matchTolerance
                           ? *options.matchTolerance
                           : std::max(sor::pulseLengthMetres((longerAB ? traceAB : traceBA).FixedParams),
                                      3 * std::max(sampleSpacing(traceAB), sampleSpacing(traceBA)));

    // The events between the ends; the launch and the end pair with the other end's end and launch.
    std::vector<const Event*> innerAB, innerBA;
    for (const Event& e : eventsAB.events)
        if (!isEndpoint(e))
            innerAB.push_back(&e);
    for (const Event& e : eventsBA.events)
        if (!isEndpoint(e))
            innerBA.push_back(&e);
    // Checked before any matching, whose list of candidates can grow with the product of the two
    // counts.
    for (const auto* side : {&innerAB, &innerBA}) {
        if (side->size() <= kMaxEvents)
            continue;
        r.error = refused + (side == &innerAB ? nameAB : nameBA) + " has " + std::to_string(side->size()) +
                  " events, more than the " + std::to_string(kMaxEvents) + " a pair can have";
        return r;
    }
    std::vector<double> positionsAB;
    positionsAB.reserve(innerAB.size());
    for (const Event* e : innerAB)
        positionsAB.push_back(e->position);
    // B→A events turned around, in order of their new positions.
    std::vector<std::size_t> orderBA(innerBA.size());
    // Starts from the reversed order, which is already right for events sorted by distance. As the
    // sort is stable, events at one position also stay reversed, as seen from the other end.
    for (std::size_t i = 0; i < orderBA.size(); ++i)
        orderBA[i] = orderBA.size() - 1 - i;
    std::stable_sort(orderBA.begin(), orderBA.end(), [&](std::size_t x, std::size_t y) {
        return turnAround(innerBA[x]->position, lengthAB, lengthBA) <
               turnAround(innerBA[y]->position, lengthAB, lengthBA);
    });
    std::vector<double> turnedBA;
    turnedBA.reserve(orderBA.size());
    for (std::size_t i : orderBA)
        turnedBA.push_back(turnAround(innerBA[i]->position, lengthAB, lengthBA));

    const auto few = [&](std::size_t matched) { return fewMatch(matched, innerAB.size(), innerBA.size()); };
    std::vector<Match> matches = matchPositions(positionsAB, turnedBA, 0, r.matchTolerance);
    if (few(matches.size())) {
        // Aligned by the events: the shift within the range that matches the most, the
        // smaller on a tie. The shifts that line up a pair of events, nearest 0 first.
        const double range = kAlignmentRange * lengthAB;
        // Each shift is a - b, the one that puts that B→A event exactly on that A→B event: a at
        // 520 m and b at 500 m give 20 m. On a 10,000 m fibre shifts up to 200 m are considered.
        std::vector<double> shifts;
        if (innerAB.size() <= kMaxAlignedEvents && innerBA.size() <= kMaxAlignedEvents)
            for (double a : positionsAB)
                for (double b : turnedBA)
                    if (std::abs(a - b) <= range)
                        shifts.push_back(a - b);
        // The second key keeps equal shifts side by side: sorted by size alone, -5, 5, -5 could
        // stay in that order and unique() would miss the repeat. The cut to kMaxShifts then drops
        // the largest shifts.
        std::sort(shifts.begin(), shifts.end(),
                  [](double x, double y) { return std::abs(x) != std::abs(y) ? std::abs(x) < std::abs(y) : x < y; });
        shifts.erase(std::unique(shifts.begin(), shifts.end()), shifts.end());
        if (shifts.size() > kMaxShifts)
            shifts.resize(kMaxShifts);
        double bestShift = 0;
        // Begins with the count at shift 0, and a shift must beat it strictly. Because the smaller
        // shifts come first, the strict test also lets the smallest win among equals.
        std::size_t best = matches.size();
        for (double shift : shifts) {
            const std::size_t count = matchPositions(positionsAB, turnedBA, shift, r.matchTolerance).size();
            if (count > best) {
                best = count;
                bestShift = shift;
            }
        }
        if (best > matches.size()) {
            r.shift = bestShift;
            matches = matchPositions(positionsAB, turnedBA, bestShift, r.matchTolerance);
            r.warnings.push_back("the ends do not line up: the B→A events are aligned by the events themselves, "
                                 "shifted by " +
                                 format("%.1f m", bestShift));
        }
    }
    // Counts the events between the ends; the launch and end rows are not in it.
    r.matched = matches.size();
    if (few(matches.size())) {
        // Traces of one end given as a pair match better as they are than turned around.
        std::vector<double> unturned;
        unturned.reserve(innerBA.size());
        // Scaled to the A→B length like turnAround, but not reversed. A symmetric fibre matches
        // both ways, so the same-end warning needs strictly more matches this way, and enough of
        // them.
        for (const Event* e : innerBA)
            unturned.push_back(e->position * lengthAB / lengthBA);
        std::sort(unturned.begin(), unturned.end());
        const std::size_t sameEnd = matchPositions(positionsAB, unturned, 0, r.matchTolerance).size();
        if (sameEnd > matches.size() && !few(sameEnd))
            r.warnings.push_back("the events of " + nameBA + " match those of " + nameAB +
                                 " without turning it around: both traces look measured from the same end");
        else
            r.warnings.push_back("only " + std::to_string(matches.size()) + " of " + std::to_string(innerAB.size()) +
                                 " A→B and " + std::to_string(innerBA.size()) +
                                 " B→A events match: check that both traces are of one fibre, measured from "
                                 "opposite ends");
    }

    // The pair's events: the two ends, the matched ones, the one-sided ones.
    const auto turned = [&](const Event& e) { return turnAround(e.position, lengthAB, lengthBA, r.shift); };
    // Adds a row for one end of the fibre, at a fixed position even when a trace names no event
    // there. The B→A position keeps its turned and shifted value, so it can differ from the row's.
    const auto endpoint = [&](double position, EventKind kind, const Event* ab, const Event* ba) {
        PairedEvent p;
        p.position = position;
        p.kind = kind;
        if (ab) {
            p.lossAB = ab->loss;
            p.reflectanceAB = ab->reflectance;
        }
        if (ba) {
            p.positionBA = turned(*ba);
            p.lossBA = ba->loss;
            p.reflectanceBA = ba->reflectance;
        }
        p.loss = mean(p.lossAB, p.lossBA);
        p.reflectance = worse(p.reflectanceAB, p.reflectanceBA);
        r.events.push_back(p);
    };
    endpoint(0, EventKind::Launch, firstOfKind(eventsAB, EventKind::Launch), firstOfKind(eventsBA, EventKind::End));

    std::vector<bool> seenAB(innerAB.size()), seenBA(innerBA.size());
    for (const Match& m : matches) {
        const Event& a = *innerAB[m.a];
        // Two steps back to the event: m.b counts in the sorted turned list, and orderBA gives its
        // place in innerBA. seenBA is kept by that place too, as the one-sided loop below walks
        // innerBA.
        const Event& b = *innerBA[orderBA[m.b]];
        seenAB[m.a] = seenBA[orderBA[m.b]] = true;
        PairedEvent p;
        // A matched event stands at its A→B position; the B→A one is kept beside it and not
        // averaged in.
        p.position = a.position;
        p.positionBA = turned(b);
        p.lossAB = a.loss;
        p.lossBA = b.loss;
        p.loss = mean(a.loss, b.loss);
        p.reflectanceAB = a.reflectance;
        p.reflectanceBA = b.reflectance;
        p.reflectance = worse(a.reflectance, b.reflectance);
        p.kind = combinedKind(a, b, p.loss);
        r.events.push_back(p);
    }
    for (std::size_t i = 0; i < innerAB.size(); ++i) {
        if (seenAB[i])
            continue;
        const Event& a = *innerAB[i];
        PairedEvent p;
        p.position = a.position;
        p.kind = a.kind;
        p.lossAB = a.loss;
        // 0.2 dB seen from A alone counts as 0.1 dB; lossAB keeps the measured value.
        p.loss = halved(a.loss);
        p.reflectanceAB = a.reflectance;
        p.reflectance = a.reflectance;
        p.oneSided = true;
        r.events.push_back(p);
    }
    for (std::size_t i = 0; i < innerBA.size(); ++i) {
        if (seenBA[i])
            continue;
        const Event& b = *innerBA[i];
        PairedEvent p;
        // Nothing from A→B gives a place, so the turned position serves as the row's own. With a
        // shift it can fall outside the fibre's length.
        p.position = turned(b);
        p.positionBA = p.position;
        p.kind = b.kind;
        p.lossBA = b.loss;
        p.loss = halved(b.loss);
        p.reflectanceBA = b.reflectance;
        p.reflectance = b.reflectance;
        p.oneSided = true;
        r.events.push_back(p);
    }
    endpoint(lengthAB, EventKind::End, firstOfKind(eventsAB, EventKind::End), firstOfKind(eventsBA, EventKind::Launch));
    // The two ends are left out of the sort: with a shift of -30 m an event turned to 10 m lies at
    // -20 m, and must still come after the launch. Both ends have been added by now, so the range
    // is valid.
    std::stable_sort(r.events.begin() + 1, r.events.end() - 1,
                     [](const PairedEvent& x, const PairedEvent& y) { return x.position < y.position; });
    // Comes last because placeOnCords takes the first and last rows for the ends and the rows
    // between them as sorted.
    if (options.cords.any())
        placeOnCords(r, traceAB, eventsAB, traceBA, eventsBA, options.cords);
    return r;
}

LoadedPair loadPair(const std::string& pathA, const std::string& pathB, const analysis::EventChoice& choice,
                    const Options& options)
{
    LoadedPair loaded;
    std::error_code ignored;
    // A failure here, such as a path that does not exist, counts as "not the same file" and is
    // dropped; reading the files comes next and gives its own error.
    if (std::filesystem::equivalent(pathA, pathB, ignored)) {
        loaded.error = loaded.pair.error =
            "cannot pair " + pathA + " with " + pathB + ": they are the same file: a pair needs a trace from each end";
        return loaded;
    }
    loaded.fromA = sor::ReadSorFile(pathA);
    loaded.fromB = sor::ReadSorFile(pathB);
    // The first error wins, A's before B's, and `pair` is then left as it was, without an error of
    // its own; a caller should look at loaded.error.
    for (const sor::SorResult* read : {&loaded.fromA, &loaded.fromB})
        if (read->error) {
            loaded.error = read->error;
            return loaded;
        }
    loaded.pair = pairTraces(loaded.fromA.record, chosenEvents(loaded.fromA.record, choice), loaded.fromB.record,
                             chosenEvents(loaded.fromB.record, choice), options);
    // Copied up so that loaded.error tells of a failure in any step, reading or pairing.
    loaded.error = loaded.pair.error;
    return loaded;
}

} // namespace bidir
