/*
 * Turns stored or analysed events into editable rows, applies deletions, additions and type
 * changes to them, and gives back the renumbered events to save. Edits change a row's event and
 * leave its original alone, which is how edited and followSection tell what changed. Fits run
 * against measuredList, which rebuilds the kept rows as analysis events behind the launch, and
 * keyEvents converts what was measured into stored form. addEventAt and the longer toggleDeleted
 * call followSection last, because it must see the list as it stands after the change.
 */
#include "app/eventEdits.h"

#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/metres.h"

#include <algorithm>

namespace app {

bool EventList::edited() const
{
    // Only deletion, a missing original and the type code are compared; a Slope refitted by
    // followSection does not count by itself.
    return std::any_of(
        rows.begin(), rows.end(),
        [](const EditableEvent& r) { return r.deleted || !r.original || r.original->EventType != r.event.EventType; });
}

std::vector<sor::OTDREvent> EventList::kept() const
{
    std::vector<sor::OTDREvent> events;
    for (const EditableEvent& r : rows) {
        if (r.deleted)
            continue;
        events.push_back(r.event);
        // Set after the push, so the number is the new count: with row 2 of 4 deleted, the others
        // are saved as 1, 2, 3. The rows themselves keep the numbers they had.
        events.back().EventNumber = static_cast<std::int64_t>(events.size());
    }
    return events;
}

const char* eventTypeName(EventType type)
{
    switch (type) {
    case EventType::NonReflective:
        return "Non-reflective";
    case EventType::Reflective:
        return "Reflective";
    case EventType::EndOfFiber:
        return "End of fibre";
    }
    return "";
}

EventList storedEventList(const sor::OtdrRawData& record, const analysis::TraceInput& input)
{
    EventList list;
    for (const auto& [number, event] : record.Events) {
        EditableEvent row;
        row.event = event;
        row.original = event;
        // Where sampleWithin finds no sample, the row stands at sample 0 and stays in the list, so
        // that it is still shown and saved.
        row.sample = analysis::sampleWithin(input, sor::eventMetres(event)).value_or(0);
        list.rows.push_back(std::move(row));
    }
    // The dead zones are asked for in one call, with the samples in row order, so that ends[i]
    // belongs to row i.
    std::vector<std::size_t> samples;
    for (const EditableEvent& r : list.rows)
        samples.push_back(r.sample);
    const std::vector<std::size_t> ends = analysis::deadZoneEnds(input, samples);
    for (std::size_t i = 0; i < ends.size(); ++i)
        list.rows[i].deadZoneEnd = ends[i];
    return list;
}

EventList analysedEventList(const analysis::Analysis& result, const sor::OtdrRawData& record)
{
    EventList list;
    std::vector<sor::OTDREvent> events = analysis::keyEvents(result, record);
    // The two lists are paired by position: event k supplies the stored values, result.events[k]
    // the samples. The second bound stops at the shorter list.
    for (std::size_t k = 0; k < result.events.size() && k < events.size(); ++k) {
        const analysis::Event& e = result.events[k];
        EditableEvent row;
        row.event = std::move(events[k]);
        row.original = row.event;
        row.sample = e.index;
        row.deadZoneEnd = e.endIndex;
        list.rows.push_back(std::move(row));
    }
    return list;
}

namespace {

// The attenuation (as stored, dB/km) of the fibre that leads into `row`, fitted as the
// analysis fits it: over the stretch past the dead zone of the event before it.
std::optional<double> sectionInto(const EventList& list, const sor::OtdrRawData& record,
                                  const analysis::TraceInput& input, const analysis::Analysis& analysed,
                                  std::size_t row)
{
    // The row is listed first to learn its place, then taken out, since it is measured as a new
    // event among the others. With launch, A, row, B the index is 2, and the fit sees launch, A,
    // B.
    MeasuredList others = measuredList(list, analysed, row);
    if (!others.index)
        return std::nullopt;
    const std::size_t sample = others.events.events[*others.index].index;
    others.events.events.erase(others.events.events.begin() + static_cast<std::ptrdiff_t>(*others.index));
    const auto measured = analysis::measureEventAt(input, others.events.events, sample);
    if (!measured || !measured->attenuation)
        return std::nullopt;
    // An analysis holding just this event lets keyEvents turn the measured attenuation into the
    // stored Slope.
    analysis::Analysis alone;
    alone.events.push_back(*measured);
    return analysis::keyEvents(alone, record).front().Slope;
}

// The kept row nearest `sample` after it (or before it), if any.
std::optional<std::size_t> nearestKept(const EventList& list, std::size_t sample, bool after)
{
    // Looks through every row, so the result does not depend on the rows being sorted. The
    // comparison is strict: a row exactly at `sample` is not its own neighbour.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const EditableEvent& r = list.rows[i];
        if (r.deleted || (after ? r.sample <= sample : r.sample >= sample))
            continue;
        if (!found || (after ? r.sample < list.rows[*found].sample : r.sample > list.rows[*found].sample))
            found = i;
    }
    return found;
}

// An event added or taken away splits or joins the section that leads into the next
// one: its attenuation is fitted again, or where no added event lies before it any
// more, its own value comes back.
void followSection(EventList& list, const sor::OtdrRawData& record, const analysis::TraceInput& input,
                   const analysis::Analysis& analysed, std::size_t sample)
{
    const auto next = nearestKept(list, sample, true);
    if (!next)
        return;
    EditableEvent& r = list.rows[*next];
    const auto before = nearestKept(list, r.sample, false);
    // What lies before the next event decides. While an added event does, the stored Slope covers
    // a longer section than the one now leading in, so it is fitted; with a listed event or
    // nothing before it, the original value fits again. An added next event has no original and is
    // always fitted.
    if (r.original && (!before || list.rows[*before].original)) {
        r.event.Slope = r.original->Slope;
        return;
    }
    // When the fit fails, the Slope stays as it was.
    if (const auto slope = sectionInto(list, record, input, analysed, *next))
        r.event.Slope = *slope;
}

} // namespace

bool toggleDeleted(EventList& list, std::size_t row)
{
    if (row >= list.rows.size())
        return false;
    // An added row has no original to restore, so it is erased instead of struck out. The rows
    // after it move up by one, and row indices taken earlier no longer match.
    if (!list.rows[row].original)
        list.rows.erase(list.rows.begin() + static_cast<std::ptrdiff_t>(row));
    else
        list.rows[row].deleted = !list.rows[row].deleted;
    return true;
}

bool toggleDeleted(EventList& list, std::size_t row, const sor::OtdrRawData& record, const analysis::TraceInput& input,
                   const analysis::Analysis& analysed)
{
    if (row >= list.rows.size())
        return false;
    // Both values are read before the call, which may erase the row. Deleting or restoring a
    // listed event leaves the next Slope alone.
    const bool added = !list.rows[row].original;
    const std::size_t sample = list.rows[row].sample;
    toggleDeleted(list, row);
    if (added)
        followSection(list, record, input, analysed, sample);
    return true;
}

std::optional<std::size_t> addEventAt(EventList& list, const sor::OtdrRawData& record,
                                      const analysis::TraceInput& input, const analysis::Analysis& analysed,
                                      double metres)
{
    const auto near = analysis::sampleNear(input, metres);
    if (!near)
        return std::nullopt;
    const std::size_t sample = *near;
    // Deleted rows do not hold their sample, so an event can be added where one was struck out.
    for (const EditableEvent& r : list.rows)
        if (!r.deleted && r.sample == sample)
            return std::nullopt;
    // rows.size() matches no row: the whole kept list is wanted, and no index.
    const MeasuredList others = measuredList(list, analysed, list.rows.size());
    const auto measured = analysis::measureEventAt(input, others.events.events, sample);
    if (!measured)
        return std::nullopt;
    EditableEvent row;
    analysis::Analysis alone;
    alone.events.push_back(*measured);
    row.event = analysis::keyEvents(alone, record).front();
    row.event.EventType[1] = 'A'; // added by the user
    row.sample = sample;
    row.deadZoneEnd = measured->endIndex;
    // Goes before the first row that starts later: among samples 10, 50, 90 a new 60 gets index 2.
    // The index is taken before the insert, which invalidates `at`.
    const auto at = std::find_if(list.rows.begin(), list.rows.end(),
                                 [sample](const EditableEvent& r) { return r.sample > sample; });
    const auto index = static_cast<std::size_t>(at - list.rows.begin());
    list.rows.insert(at, std::move(row));
    followSection(list, record, input, analysed, sample);
    return index;
}

bool setEventType(EventList& list, std::size_t row, EventType type)
{
    if (row >= list.rows.size())
        return false;
    std::string& code = list.rows[row].event.EventType;
    // Padded with spaces so that positions 0 and 1 exist for the writes below.
    if (code.size() < 8)
        code.resize(8, ' ');
    const bool wasEnd = sor::isEndOfFiber(code);
    switch (type) {
    case EventType::NonReflective:
        code[0] = '0';
        break;
    case EventType::Reflective:
        // A '2' is kept, and any other first character becomes '1'.
        code[0] = code[0] == '2' ? '2' : '1';
        break;
    case EventType::EndOfFiber:
        code[1] = 'E';
        break;
    }
    // Leaving code[1] at 'E' would keep the event an end whatever its first character says. For
    // example "0F9999LS" made the end is "0E9999LS", and made reflective after that "1M9999LS".
    if (type != EventType::EndOfFiber && wasEnd)
        code[1] = 'M';
    return true;
}

MeasuredList measuredList(const EventList& list, const analysis::Analysis& analysed, std::size_t row)
{
    MeasuredList m;
    // Without a launch there is nothing to measure from: the list stays empty and has no index,
    // which sectionInto takes as no result.
    if (analysed.events.empty())
        return m;
    m.events.thresholds = analysed.thresholds;
    const analysis::Event& launch = analysed.events.front();
    m.events.events.push_back(launch);
    std::vector<std::size_t> order;
    // Rows that begin inside the launch's dead zone are left out, so a listed launch does not
    // appear twice. Asking for such a row, or a deleted one, gives no index.
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        if (!list.rows[i].deleted && list.rows[i].sample >= launch.endIndex)
            order.push_back(i);
    // Listed rows need not be in sample order, and the index returned counts in this sorted order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return list.rows[a].sample < list.rows[b].sample; });
    for (std::size_t i : order) {
        const EditableEvent& r = list.rows[i];
        analysis::Event e;
        e.index = r.sample;
        // An event spans at least one sample, even with a deadZoneEnd of 0. Below, spans exclude
        // their end and must overlap: a row at 100 to 120 takes the end of a found event at 110 to
        // 150, but not of one starting at 120.
        e.endIndex = std::max(r.deadZoneEnd, r.sample + 1);
        // Where the analysis found the event too, the fits start past its dead zone,
        // which waits for the trace to settle: one pulse past the peak can still be on
        // the reflection's tail, and a fit from there makes the fibre steeper.
        for (const analysis::Event& found : analysed.events)
            if (found.index < e.endIndex && r.sample < std::max(found.endIndex, found.index + 1))
                e.endIndex = std::max(e.endIndex, found.endIndex);
        e.position = sor::eventMetres(r.event);
        // The end is tested first, because an end's code can be reflective too.
        e.kind = sor::isEndOfFiber(r.event)             ? analysis::EventKind::End
                 : sor::isReflective(r.event.EventType) ? analysis::EventKind::Reflective
                                                        : analysis::EventKind::NonReflective;
        // Taken before the push, so the size is the place this event is about to get.
        if (i == row)
            m.index = m.events.events.size();
        m.events.events.push_back(e);
    }
    return m;
}

} // namespace app
