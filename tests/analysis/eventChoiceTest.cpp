// The events a report or summary shows, and the analysis saved as a trace's key events.
#include "analysis/eventChoice.h"

#include "sor/fiberEnd.h"
#include "sor/linkEvents.h"
#include "sor/writer.h"
#include "support/demoTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

sor::OtdrRawData decoded(const std::string& bytes, const std::string& name)
{
    sor::SorResult r = sor::DecodeSor(bytes, name);
    EXPECT_FALSE(r.error) << name;
    return std::move(r.record);
}

} // namespace

TEST(EventChoice, TheChoiceAndItsThresholds)
{
    using analysis::EventSource;
    const sor::OtdrRawData stock = decoded(sortest::demoTrace(), "demo.sor");
    const sor::OtdrRawData bare = decoded(sortest::demoTraceWithoutEvents(), "bare.sor");
    ASSERT_EQ(stock.Events.size(), 4u);
    ASSERT_TRUE(bare.Events.empty());
    ASSERT_FALSE(bare.TotalLoss);

    const struct {
        const char* name;
        const sor::OtdrRawData* record;
        EventSource source;
        bool analysed;
    } cases[] = {
        {"stored events, auto", &stock, EventSource::Auto, false},
        {"stored events, stored", &stock, EventSource::Stored, false},
        {"stored events, analysed", &stock, EventSource::Analysed, true},
        {"no events, auto", &bare, EventSource::Auto, true},
        {"no events, stored", &bare, EventSource::Stored, false},
        {"no events, analysed", &bare, EventSource::Analysed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const analysis::ShownEvents shown = analysis::shownEvents(*c.record, {c.source, {}});
        EXPECT_EQ(shown.analysedWith.has_value(), c.analysed);
        if (!c.analysed) {
            EXPECT_EQ(shown.events.size(), c.record->Events.size());
            EXPECT_EQ(shown.totalLoss, c.record->TotalLoss);
            continue;
        }
        // The demo's fibre: launch, a 0.07 dB splice at 3500 m, a 0.42 dB connector at
        // 6800 m, the end at 10210 m; 0.19 dB/km, 2.43 dB in all.
        ASSERT_EQ(shown.events.size(), 4u);
        EXPECT_EQ(shown.events.at(2).EventType, "0F9999LS");
        EXPECT_NEAR(shown.events.at(2).EventLocM / sor::kScaledPerMetre, 3500, 10);
        EXPECT_NEAR(shown.events.at(2).SpliceLoss, 0.07, 0.02);
        EXPECT_NEAR(shown.events.at(3).SpliceLoss, 0.42, 0.02);
        EXPECT_EQ(shown.events.at(4).EventType.substr(1), "E9999LS");
        EXPECT_NEAR(shown.events.at(4).EventLocM / sor::kScaledPerMetre, 10210, 10);
        ASSERT_TRUE(shown.totalLoss);
        EXPECT_NEAR(*shown.totalLoss, 2.43, 0.05);
        EXPECT_EQ(shown.analysedWith->spliceLoss, 0.05); // the demo stores no thresholds
    }

    // Given thresholds replace the trace's own one by one.
    sor::OtdrRawData strict = bare;
    strict.FixedParams.LossThreshold = 0.1;
    strict.FixedParams.EndOfFiberThreshold = 5;
    const analysis::ShownEvents shown = analysis::shownEvents(strict, {EventSource::Auto, {std::nullopt, -50.0, 4.0}});
    ASSERT_TRUE(shown.analysedWith);
    EXPECT_EQ(shown.analysedWith->spliceLoss, 0.1);
    EXPECT_EQ(shown.analysedWith->reflectance, -50);
    EXPECT_EQ(shown.analysedWith->endOfFiber, 4);

    // Shown in the record: every view of it, the fibre length among them, follows.
    sor::OtdrRawData shownRecord = bare;
    analysis::showEvents(shownRecord, analysis::shownEvents(bare, {}));
    EXPECT_EQ(shownRecord.Events.size(), 4u);
    ASSERT_TRUE(shownRecord.FiberLength);
    EXPECT_NEAR(*shownRecord.FiberLength / sor::kScaledPerMetre, 10210, 10);
}

// The analysis written as the key events of a saved trace reads back as the
// analysis found it: the events in order, their kinds, positions, losses and
// reflectances, the total loss in the summary, and the fibre length, which the
// summary and the report of the analysed events give too. The IIT and Noyes traces
// start before the instrument's zero: the length counts from the zero all the same.
TEST(EventChoice, SavedAnalysisReadsBack)
{
    std::vector<std::pair<std::string, std::string>> traces = {{"demo.sor", sortest::demoTrace()},
                                                               {"bare.sor", sortest::demoTraceWithoutEvents()}};
    const std::filesystem::path real(TRACELUME_REAL_TRACES_DIR);
    for (const char* name : {"anritsu-mt9085.sor", "viavi-smartotdr-1310.sor", "hp-e6000-revision1.sor",
                             "exfo-maxtester730c.sor", "iit-mtp6000-cyrillic.sor", "noyes-ofl280.sor"}) {
        std::ifstream in(real / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        traces.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    for (const auto& [name, bytes] : traces) {
        SCOPED_TRACE(name);
        const sor::OtdrRawData record = decoded(bytes, name);
        const analysis::Analysis found = analysis::analyseRecord(record, {});
        ASSERT_GE(found.events.size(), 2u);
        sor::TraceEdits edits;
        edits.Events = analysis::keyEvents(found, record);
        edits.TotalLoss = analysis::totalLossToStore(found.totalLoss);
        const sor::WriteResult written = sor::writeSor(record, edits);
        ASSERT_FALSE(written.error) << *written.error;
        const sor::SorResult back = sor::DecodeSor(written.bytes, name);
        ASSERT_FALSE(back.error) << *back.error;
        EXPECT_EQ(back.record.ChecksumOk, true);

        const auto& events = back.record.Events;
        ASSERT_EQ(events.size(), found.events.size());
        const double metresPerTick = 0.0001 * record.FixedParams.FiberSpeed / sor::kScaledPerMetre;
        for (std::size_t k = 0; k < found.events.size(); ++k) {
            SCOPED_TRACE(k);
            const analysis::Event& a = found.events[k];
            const sor::OTDREvent& e = events.at(static_cast<std::int64_t>(k + 1));
            const bool reflective = a.kind == analysis::EventKind::Reflective ||
                                    a.kind == analysis::EventKind::Launch ||
                                    (a.kind == analysis::EventKind::End && a.reflectance);
            EXPECT_EQ(e.EventType[0], reflective ? (a.saturated ? '2' : '1') : '0') << e.EventType;
            EXPECT_EQ(e.EventType[1], a.kind == analysis::EventKind::End ? 'E' : 'F') << e.EventType;
            EXPECT_EQ(e.EventType.substr(6), analysis::methodName(a.method));
            // Positions go through the trace's time unit (100 ps of travel), which cannot
            // be negative: a launch a hair before the zero (the IIT trace's) is stored at it.
            const double position = std::max(0.0, a.position);
            EXPECT_NEAR(e.EventLocM / sor::kScaledPerMetre, position, metresPerTick);
            EXPECT_NEAR(static_cast<double>(e.BegOfCurrentEvent) * metresPerTick, position, metresPerTick);
            EXPECT_NEAR(e.SpliceLoss, a.loss.value_or(0), 0.0005);
            EXPECT_NEAR(e.Slope, a.attenuation.value_or(0), 0.0005);
            ASSERT_EQ(e.RefLoss.has_value(), a.reflectance.has_value());
            EXPECT_NEAR(e.RefLoss.value_or(0), a.reflectance.value_or(0), 0.0005);
        }
        if (found.totalLoss) {
            ASSERT_TRUE(back.record.TotalLoss);
            EXPECT_NEAR(*back.record.TotalLoss, *found.totalLoss, 0.0005);
            ASSERT_TRUE(back.record.FiberLength);
            EXPECT_NEAR(*back.record.FiberLength / sor::kScaledPerMetre, *found.fiberLength, metresPerTick);
            sor::OtdrRawData shown = record;
            analysis::showEvents(shown, analysis::shownEvents(record, {analysis::EventSource::Analysed, {}}));
            ASSERT_TRUE(sor::fiberEndMetres(shown));
            EXPECT_NEAR(*sor::fiberEndMetres(shown), *found.fiberLength, metresPerTick);
        }
    }
}

// A ghost the analysis marks keeps its mark as the key event's comment, in a saved
// trace too, and is no event of the link: listed, never counted.
TEST(EventChoice, AGhostStaysAGhostAndOutOfTheLink)
{
    sor::OtdrRawData record = decoded(sortest::demoTraceWithoutEvents(), "bare.sor");
    analysis::Analysis a;
    const auto event = [](analysis::EventKind kind, double metres, bool ghost) {
        analysis::Event e;
        e.kind = kind;
        e.position = metres;
        e.loss = kind == analysis::EventKind::End ? std::nullopt : std::optional<double>(0.01);
        e.reflectance = -50.0;
        e.ghost = ghost;
        return e;
    };
    a.events = {event(analysis::EventKind::Launch, 0, false), event(analysis::EventKind::Reflective, 1000, false),
                event(analysis::EventKind::Reflective, 2000, true), event(analysis::EventKind::End, 3000, false)};
    sor::TraceEdits edits;
    edits.Events = analysis::keyEvents(a, record);
    const sor::WriteResult written = sor::writeSor(record, edits);
    ASSERT_FALSE(written.error) << *written.error;
    const sor::SorResult back = sor::DecodeSor(written.bytes, "saved.sor");
    ASSERT_FALSE(back.error) << *back.error;
    const sor::OTDREvent& ghost = back.record.Events.at(3);
    EXPECT_EQ(ghost.Comment, sor::kGhostComment);
    EXPECT_TRUE(sor::isGhost(ghost));
    EXPECT_FALSE(sor::isGhost(back.record.Events.at(2)));
    const sor::LinkEvents parts = sor::linkEvents(back.record);
    ASSERT_EQ(parts.link.size(), 1u);
    EXPECT_EQ(parts.link.front()->EventNumber, 2);
    EXPECT_NE(std::find(parts.uncounted.begin(), parts.uncounted.end(), &ghost), parts.uncounted.end());
}

// Where the analysis finds no end it has no total loss, and the saved trace has none:
// the instrument's total belongs to its own events, not to the analysis'.
TEST(EventChoice, SavedAnalysisWithoutAnEndStoresNoTotalLoss)
{
    const sor::OtdrRawData record = decoded(sortest::demoTrace(), "demo.sor");
    ASSERT_TRUE(record.TotalLoss);
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the end found" : "no end found");
        analysis::Analysis found = analysis::analyseRecord(record, {});
        ASSERT_TRUE(found.totalLoss);
        if (!ends) {
            // As for a trace cut before its end: the events up to there, no end, no totals.
            found.events.pop_back();
            found.totalLoss.reset();
            found.fiberLength.reset();
        }
        sor::TraceEdits edits;
        edits.Events = analysis::keyEvents(found, record);
        edits.TotalLoss = analysis::totalLossToStore(found.totalLoss);
        const sor::SorResult back = sor::DecodeSor(sor::writeSor(record, edits).bytes, "demo.sor");
        ASSERT_FALSE(back.error) << *back.error;
        ASSERT_EQ(back.record.TotalLoss.has_value(), ends);
        EXPECT_NEAR(back.record.TotalLoss.value_or(0), found.totalLoss.value_or(0), 0.0005);
    }
}
