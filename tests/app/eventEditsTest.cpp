// The event lists behind the table: events added by hand are measured against the
// demo trace's known fibre (tests/support/demoTrace.cpp: a 0.07 dB splice at
// 3500 m, a 0.42 dB connector whose peak stands 6.5 dB over the backscatter at
// 6800 m, 100 ns pulses, backscatter coefficient -81 dB), edits keep the values
// they replace, and type changes give the codes instruments write.
#include "app/eventEdits.h"

#include "sor/metres.h"
#include "sor/otdrRawData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpliceMetres = 3500;
constexpr double kSpliceLoss = 0.07;
constexpr double kConnectorMetres = 6800;
constexpr double kConnectorLoss = 0.42;
constexpr double kConnectorHeight = 6.5;   // dB over the backscatter
constexpr double kDepthAtConnector = 6.16; // dB below the top of the scale: 4.8 + 0.19 dB/km * 6.8 km + 0.07
constexpr double kPulseNs = 100;
constexpr double kBackscatter = -81;

struct Demo {
    Demo()
    {
        sor::SorResult read = sor::ReadSorFile(TRACELUME_SAMPLES_DIR "/demo.sor");
        EXPECT_FALSE(read.error);
        record = std::move(read.record);
        input = analysis::traceInput(record);
        analysed = analysis::analyseTrace(input);
    }
    sor::OtdrRawData record;
    analysis::TraceInput input;
    analysis::Analysis analysed;
};

const Demo& demo()
{
    static const Demo d;
    return d;
}

std::size_t rowAt(const app::EventList& list, double metres)
{
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        if (std::abs(list.rows[i].event.EventLocM / sor::kScaledPerMetre - metres) < 5)
            return i;
    ADD_FAILURE() << "no row at " << metres << " m";
    return 0;
}

TEST(EventEdits, EventsAddedAtAMarkerAreMeasuredWithTheFits)
{
    // The instrument's list without the splice and the connector; each is added back by
    // hand, the connector first so that the splice's fit after it ends there.
    app::EventList list = app::storedEventList(demo().record, demo().input);
    ASSERT_EQ(list.rows.size(), 4u);
    list.rows.erase(list.rows.begin() + 1, list.rows.begin() + 3);

    const auto connector = app::addEventAt(list, demo().record, demo().input, demo().analysed, kConnectorMetres);
    ASSERT_TRUE(connector);
    const sor::OTDREvent c = list.rows[*connector].event;
    EXPECT_NEAR(c.SpliceLoss, kConnectorLoss, 0.05);
    // The peak would rise past the top of the scale, where the trace is cut: saturated,
    // and its reflectance that of the part that fits under the top.
    EXPECT_EQ(c.EventType.substr(0, 2), "2A");
    const double height = std::min(kConnectorHeight, kDepthAtConnector);
    const double reflectance = kBackscatter + 10 * std::log10((std::pow(10.0, height / 5) - 1) * kPulseNs);
    ASSERT_TRUE(c.RefLoss);
    EXPECT_NEAR(*c.RefLoss, reflectance, 2.0);

    const auto splice = app::addEventAt(list, demo().record, demo().input, demo().analysed, kSpliceMetres);
    ASSERT_TRUE(splice);
    const sor::OTDREvent s = list.rows[*splice].event;
    EXPECT_NEAR(s.SpliceLoss, kSpliceLoss, 0.03);
    EXPECT_EQ(s.EventType, "0A9999LS") << "non-reflective, added by the user, least squares";
    EXPECT_FALSE(s.RefLoss);
    EXPECT_NEAR(s.Slope, 0.19, 0.02) << "dB/km of the fibre leading in";

    // By position, and numbered 1..n on saving.
    ASSERT_EQ(list.rows.size(), 4u);
    EXPECT_EQ(list.rows[1].event.EventType, s.EventType);
    EXPECT_EQ(list.rows[2].event.EventType, c.EventType);
    const auto kept = list.kept();
    ASSERT_EQ(kept.size(), 4u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].EventNumber, static_cast<std::int64_t>(i + 1));
    EXPECT_TRUE(list.edited());
}

// An event added by hand on clean fibre splits a section: both halves are fitted as the
// analysis fits its own, past each event's dead zone as the analysis found it, so they
// read the fibre's attenuation that markers read there, whichever list it is added to.
// The instrument's events of the EXFO trace stand 2 m past their start; its connector at
// 150 m rings for 10 m more, and a fit from there read 0.385 dB/km for 0.336.
TEST(EventEdits, AnAddedEventSplitsTheSectionAtTheFibresAttenuation)
{
    sor::SorResult read = sor::ReadSorFile(TRACELUME_REAL_TRACES_DIR "/exfo-maxtester730c.sor");
    ASSERT_FALSE(read.error);
    const sor::OtdrRawData& record = read.record;
    const analysis::TraceInput input = analysis::traceInput(record);
    const analysis::Analysis analysed = analysis::analyseTrace(input);
    // What markers read (least squares) between two places, clear of the events.
    const auto markers = [&](double from, double to) {
        return analysis::fitLine(input, *analysis::sampleWithin(input, from), *analysis::sampleWithin(input, to))
            ->attenuation();
    };
    constexpr double kAdded = 2000;

    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "the instrument's events" : "the analysis' events");
        app::EventList list = stored ? app::storedEventList(record, input) : app::analysedEventList(analysed, record);
        const app::EventList before = list;
        const auto added = app::addEventAt(list, record, input, analysed, kAdded);
        ASSERT_TRUE(added);
        ASSERT_GT(*added, 0u);
        ASSERT_LT(*added + 1, list.rows.size());
        const sor::OTDREvent& previous = list.rows[*added - 1].event;
        const sor::OTDREvent& next = list.rows[*added + 1].event;
        const double from = sor::eventMetres(previous);
        const double to = sor::eventMetres(next);
        ASSERT_NEAR(from, 150, 2);
        EXPECT_NEAR(list.rows[*added].event.Slope, markers(from + 50, kAdded - 10), 0.015) << "the section into it";
        EXPECT_NEAR(list.rows[*added].event.SpliceLoss, 0, 0.03) << "clean fibre";
        EXPECT_NEAR(next.Slope, markers(kAdded + 50, to - 10), 0.015) << "the section after it, to " << to << " m";

        // Taken away again: the next event's own attenuation comes back.
        ASSERT_TRUE(app::toggleDeleted(list, *added, record, input, analysed));
        ASSERT_EQ(list.rows.size(), before.rows.size());
        for (std::size_t i = 0; i < list.rows.size(); ++i)
            EXPECT_EQ(list.rows[i].event.Slope, before.rows[i].event.Slope) << "row " << i;
    }
}

TEST(EventEdits, NoEventWhereNoneCanStand)
{
    app::EventList list = app::storedEventList(demo().record, demo().input);
    const std::size_t before = list.rows.size();
    for (double metres : {0.0, 5.0, kSpliceMetres, 1e9, -3.0, std::nan("")})
        EXPECT_FALSE(app::addEventAt(list, demo().record, demo().input, demo().analysed, metres)) << metres << " m";
    EXPECT_EQ(list.rows.size(), before);
    EXPECT_FALSE(list.edited());
}

TEST(EventEdits, DeletedRowsStayListedUntilSavedAndAddedOnesGoAtOnce)
{
    app::EventList list = app::storedEventList(demo().record, demo().input);
    ASSERT_TRUE(app::toggleDeleted(list, rowAt(list, kSpliceMetres)));
    EXPECT_EQ(list.rows.size(), 4u) << "still shown";
    EXPECT_EQ(list.kept().size(), 3u) << "not saved";
    EXPECT_TRUE(list.edited());
    ASSERT_TRUE(app::toggleDeleted(list, rowAt(list, kSpliceMetres)));
    EXPECT_FALSE(list.edited()) << "restored";

    const auto added = app::addEventAt(list, demo().record, demo().input, demo().analysed, 5000);
    ASSERT_TRUE(added);
    ASSERT_TRUE(app::toggleDeleted(list, *added));
    EXPECT_EQ(list.rows.size(), 4u);
    EXPECT_FALSE(list.edited());
    EXPECT_FALSE(app::toggleDeleted(list, 99));
}

TEST(EventEdits, TypeChangesGiveTheCodesInstrumentsWrite)
{
    struct Case {
        const char* before;
        app::EventType type;
        const char* after;
    };
    const Case cases[] = {
        {"0F9999LS", app::EventType::Reflective, "1F9999LS"},
        {"1F99992P", app::EventType::NonReflective, "0F99992P"},
        {"2F9999LS", app::EventType::Reflective, "2F9999LS"}, // saturated stays saturated
        {"0F9999LS", app::EventType::EndOfFiber, "0E9999LS"},
        {"1E9999LS", app::EventType::Reflective, "1M9999LS"}, // no longer the end: moved by the user
        {"1E9999LS", app::EventType::NonReflective, "0M9999LS"},
        {"0A", app::EventType::Reflective, "1A      "}, // a short stored code is padded as the writer stores it
    };
    for (const Case& c : cases) {
        app::EventList list;
        list.rows.push_back({});
        list.rows[0].event.EventType = c.before;
        list.rows[0].original = list.rows[0].event;
        ASSERT_TRUE(app::setEventType(list, 0, c.type));
        EXPECT_EQ(list.rows[0].event.EventType, c.after) << c.before << " to " << app::eventTypeName(c.type);
        EXPECT_EQ(list.edited(), std::string(c.before) != c.after);
    }
}

} // namespace
