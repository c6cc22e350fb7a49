// Which events count towards a cable's worst values and verdicts: the link between
// the launch and the end of the fibre, never the end's fall into the noise, what
// follows it, or a reflectance no instrument can measure.
#include "profile/profile.h"
#include "sor/linkEvents.h"
#include "summary/loadTrace.h"
#include "summary/pairSummary.h"
#include "summary/profileRows.h"
#include "summary/traceSummary.h"
#include "support/sorBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Only position and type are set by the cases; the other fields of the event keep their defaults,
// so a link test cannot depend on a loss or a reflectance.
struct Ev {
    double metres; // NaN: unknown position
    const char* type;
};

// Numbers the events from 1 in the order they are listed, not by distance. The expected numbers in
// the tables are therefore places in the list: in "the nearest of two ends" event 3 lies at 1500 m
// and event 1 at 2000 m.
sor::OtdrRawData record(const std::vector<Ev>& events)
{
    sor::OtdrRawData r;
    std::int64_t n = 1;
    for (const auto& e : events) {
        sor::OTDREvent event;
        event.EventNumber = n;
        // The record holds positions scaled by kScaledPerMetre, so metres must be converted here.
        // NaN times the scale is still NaN, which keeps an unknown position unknown.
        event.EventLocM = e.metres * sor::kScaledPerMetre;
        event.EventType = e.type;
        // The map key and EventNumber get the same value, so a test can reach an event by its
        // number, as Events[2] for the second one listed.
        r.Events[n++] = event;
    }
    return r;
}

// Keeps the order of the pointers, so comparing the result with an expected list checks the order
// of the events as well as which ones are there.
std::vector<std::int64_t> numbers(const std::vector<const sor::OTDREvent*>& events)
{
    std::vector<std::int64_t> out;
    for (const auto* e : events)
        out.push_back(e->EventNumber);
    return out;
}

// One-way travel time in 0.1 ns to `metres` at the builder's group index of 1.468.
std::uint32_t travelTo(double metres)
{
    // 0.0299792458 m is how far light travels in a vacuum in 0.1 ns. For 1000 m this is 1468 /
    // 0.0299792458 = 48967.2, stored as 48967. One unit is about 0.02 m of fibre, so rounding
    // moves a position by about 0.01 m at most.
    return static_cast<std::uint32_t>(std::lround(metres * 1.468 / 0.0299792458));
}

} // namespace

// Each case gives the full split of its events. The end belongs to the uncounted events together
// with what lies past it, while the launch is in neither list. An out-of-range event (O or o) cuts
// the link in the same way but leaves the end empty, unless a nearer end was found: with the end
// at 1000 m and out of range at 1200 m, event 2 is the end and both are uncounted.
TEST(LinkEvents, EachEventsPartInTheLink)
{
    const double unknown = std::nan("");
    const struct {
        const char* name;
        std::vector<Ev> events;
        std::int64_t launch; // 0: none
        // Expected in order of event number, not of distance, as is the uncounted list: the two
        // ends at 2000 m and 1500 m are listed as 1, 3.
        std::vector<std::int64_t> link;
        std::int64_t end; // 0: none
        std::vector<std::int64_t> uncounted;
    } cases[] = {
        {"launch, splice, end", {{0, "1F9999LS"}, {2020, "0F9999LS"}, {17065, "1E9999LS"}}, 1, {2}, 3, {3}},
        {"no event at the start: the first is a connector",
         {{1015.7, "1F9999LS"}, {2317.4, "1F9999LS"}},
         0,
         {1, 2},
         0,
         {}},
        {"ghosts after the end",
         {{0, "1F9999LS"}, {150, "1F9999LS"}, {3739, "2E9999LS"}, {3912, "1F9999LS"}, {7327, "1F9999LS"}},
         1,
         {2},
         3,
         {3, 4, 5}},
        {"an end the user moved", {{0, "0F99992P"}, {812, "2A9999LS"}, {3337, "1D9999LS"}}, 1, {2}, 3, {3}},
        {"out of range ends the link but is no end of the fibre",
         {{0, "1F9999LS"}, {35000, "1F99992P"}, {42277, "0O9999LS"}, {43000, "0F9999LS"}},
         1,
         {2},
         0,
         {3, 4}},
        {"out of range after the end", {{900, "0F9999LS"}, {1000, "1E9999LS"}, {1200, "0o9999LS"}}, 0, {1}, 2, {2, 3}},
        {"the nearest of two ends closes the link",
         {{2000, "1E9999LS"}, {500, "0F9999LS"}, {1500, "0e9999LS"}},
         0,
         {2},
         3,
         {1, 3}},
        {"only the first event at the start is the launch",
         {{0.4, "1F9999LS"}, {0, "0F9999LS"}, {1.5, "0F9999LS"}},
         2,
         {1, 3},
         0,
         {}},
        {"unknown positions: a splice counts, an end does not",
         {{0, "1F9999LS"}, {unknown, "0F9999LS"}, {unknown, "1E9999LS"}},
         1,
         {2},
         0,
         {3}},
        {"an end at the start is no launch", {{0, "1E9999LS"}, {10, "1F9999LS"}}, 0, {}, 1, {1, 2}},
        {"no events", {}, 0, {}, 0, {}},
    };
    for (const auto& c : cases) {
        // The parts are plain pointers to events, so the record stays in a named variable that
        // outlives the checks reading through them.
        const sor::OtdrRawData r = record(c.events);
        const sor::LinkEvents parts = sor::linkEvents(r);
        // A null launch or end becomes 0, which cannot be mistaken for an event because record()
        // starts numbering at 1.
        EXPECT_EQ(parts.launch ? parts.launch->EventNumber : 0, c.launch) << c.name;
        EXPECT_EQ(numbers(parts.link), c.link) << c.name;
        EXPECT_EQ(parts.end ? parts.end->EventNumber : 0, c.end) << c.name;
        EXPECT_EQ(numbers(parts.uncounted), c.uncounted) << c.name;
    }
}

// The limit itself still counts: 0.0 is kept, and 0.001, one step of the stored unit of 0.001 dB,
// is already dropped. NaN has to become an empty value too, since a NaN passed on would compare
// false with whatever limit it is held against.
TEST(LinkEvents, ReflectanceAbove0dBIsNoMeasurement)
{
    const struct {
        std::optional<double> stored;
        std::optional<double> measured;
    } cases[] = {
        {-45.5, -45.5},
        {0.0, 0.0},
        {0.001, std::nullopt},
        {40.0, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        sor::OTDREvent e;
        e.RefLoss = c.stored;
        // Compares optionals, so two empty ones are equal and an empty one never equals a number.
        // The -999 appears only in the failure message, for a case with no stored value.
        EXPECT_EQ(sor::measuredReflectance(e), c.measured) << c.stored.value_or(-999);
    }
}

// A cable of the shared samples with the limits a technician would give: no trace
// fails on its end, on what follows its end, or on a reflectance stored above 0 dB.
TEST(Summary, SharedSamplesCountTheLinkOnly)
{
    const std::optional<double> none;
    const struct {
        const char* file;
        // An empty value is an expectation too: the row must then have no value there. The end's
        // reflectance is expected as stored, even at +40 dB, because it has its own column and
        // stays out of the worst reflectance.
        std::optional<double> worstSplice, worstReflectance, length, endReflectance;
        const char* verdict;
    } cases[] = {
        // Events 2 to 20; the out-of-range event's 3.00 dB is no splice.
        {"anritsu-cma4500-genparams.sor", 0.523, -48.15, none, none, "fail: splice loss"},
        // The end's 13.68 dB and its +4.01 dB as stored do not count; the connectors do.
        {"anritsu-mt9085.sor", 0.434, -33.268, 7984.61, 4.014, "fail: splice loss, reflectance"},
        // +40 dB on every reflective event: nothing measured.
        {"emulator-200k-points.sor", 0.0, none, 25509.94, 40.0, "pass"},
        // The open connector at the end (-17.25 dB) and three events after it.
        {"exfo-maxtester730c.sor", 0.652, -34.811, 3739.22, -17.249, "fail: splice loss, reflectance"},
        {"fibercloud-fc3200-stray-name.sor", none, none, 271.10, none, "pass"},
        {"hp-e6000-revision1.sor", 0.209, -51.514, 50727.77, -16.726, "pass"},
        {"iit-mtp6000-cyrillic.sor", 0.729, -34.116, 3337.55, -43.743, "fail: splice loss, reflectance"},
        {"noyes-ofl280.sor", 0.374, none, 3734.42, -23.027, "fail: splice loss"},
        {"optixs-sample1310-lowdr.sor", 0.557, -40.574, 17065.41, -38.395, "fail: splice loss"},
        {"viavi-smartotdr-1310.sor", 0.400, -60.327, 2489.75, -43.113, "fail: splice loss"},
        {"wavetek-mts5100-resaved.sor", 0.320, none, 31391.17, -25.014, "fail: splice loss"},
    };
    // The fourth limit, the one for the end's reflectance, is left empty. That is why
    // hp-e6000-revision1.sor passes with -16.726 dB at its end, although -35 dB is the limit for
    // reflectances within the link.
    const summary::Thresholds limits{0.3, -35.0, none, none};
    // Both values must be present or both absent; a value on one side alone is a mismatch. The
    // tolerance covers expectations written with two decimals, which can be off by 0.005.
    const auto near = [](const std::optional<double>& got, const std::optional<double>& want) {
        return got.has_value() == want.has_value() && (!got || std::abs(*got - *want) < 0.006);
    };
    for (const auto& c : cases) {
        const std::string path = std::string(TRACELUME_REAL_TRACES_DIR "/") + c.file;
        const sor::SorResult loaded = sor::ReadSorFile(path);
        // A sample that cannot be read ends the whole test here, so the files after it are not
        // checked. The error text is dereferenced only when the assertion fails, which is when
        // there is one.
        ASSERT_FALSE(loaded.error) << c.file << ": " << *loaded.error;
        const summary::SummaryRow row = summary::summarize(path, loaded, limits);
        EXPECT_TRUE(near(row.worstSpliceLoss, c.worstSplice)) << c.file << " " << row.worstSpliceLoss.value_or(-1);
        EXPECT_TRUE(near(row.worstReflectance, c.worstReflectance))
            << c.file << " " << row.worstReflectance.value_or(-1);
        EXPECT_TRUE(near(row.fiberLength, c.length)) << c.file;
        EXPECT_TRUE(near(row.endReflectance, c.endReflectance)) << c.file;
        // Compared as a whole, so the order in which the failed checks are named matters as well:
        // splice loss before reflectance.
        EXPECT_EQ(summary::verdict(row, limits), c.verdict) << c.file;
    }
}

// A trace written by the builder: launch, a splice, a connector, the open end, and
// a ghost of the end's reflection at twice its distance.
TEST(Summary, GhostAfterTheEndNeverCounts)
{
    using sortest::EventFields;
    // Losses are passed as whole thousandths of a dB in 16 bits, which reach 32.767 dB; the end's
    // 21000 still fits.
    const auto ev = [](std::uint16_t number, double metres, const char* type, std::int16_t splice,
                       std::int32_t reflectance) {
        EventFields e;
        e.number = number;
        e.travelTime = travelTo(metres);
        e.type = type;
        e.spliceLoss = splice;       // 0.001 dB
        e.reflectance = reflectance; // 0.001 dB
        return e;
    };
    sortest::KeyEventFields ke;
    ke.events = {
        ev(1, 0, "1F9999LS", 0, -55000),        // launch
        ev(2, 1000, "0F9999LS", 120, 0),        // splice, 0.12 dB
        ev(3, 2000, "1F9999LS", 250, -48000),   // connector
        ev(4, 3000, "1E9999LS", 21000, -14500), // open end: 21 dB into the noise
        ev(5, 6000, "1F9999LS", 1800, -30000),  // ghost
        ev(6, 6500, "1F9999LS", 0, 40000),      // noise stored as +40 dB
    };
    // 1.1 dB, below the total loss limit of 2.0 used further down, so the total cannot be what
    // fails the trace.
    ke.totalLoss = 1100;
    const std::string bytes = sortest::SorBuilder()
                                  .add("GenParams", sortest::genParamsBody({}))
                                  .add("SupParams", sortest::supParamsBody({}))
                                  .add("FxdParams", sortest::fxdParamsBody({}))
                                  .add("KeyEvents", sortest::keyEventsBody(ke))
                                  .build();
    const sor::SorResult loaded = sor::DecodeSor(bytes, "ghost.sor");
    ASSERT_FALSE(loaded.error) << *loaded.error;
    // Makes sure the reader kept the ghosts. Otherwise the worst values below could come out right
    // merely because the events were lost on the way.
    ASSERT_EQ(loaded.record.Events.size(), 6u);

    // Chosen so that a wrongly counted event shows in the verdict. The link's worst are 0.25 dB
    // and -48 dB, within 0.3 and -35; the ghost's 1.8 dB and -30 dB or the end's 21 dB would break
    // those limits. The end's -14.5 dB lies above its own limit of -20.
    const summary::Thresholds limits{0.3, -35.0, 2.0, -20.0};
    const summary::SummaryRow row = summary::summarize("ghost.sor", loaded, limits);
    EXPECT_NEAR(*row.worstSpliceLoss, 0.25, 1e-9);
    EXPECT_NEAR(*row.worstReflectance, -48.0, 1e-9);
    // The travel time is stored in whole units of 0.1 ns: 3000 m is 146901.6 units, rounded to
    // 146902, and reads back about 0.008 m too far.
    EXPECT_NEAR(*row.fiberLength, 3000, 0.05);
    EXPECT_NEAR(*row.endReflectance, -14.5, 1e-9);
    // The count of events still includes the end and both events after it; they are left out of
    // the worst values, not of the row.
    EXPECT_EQ(row.events, 6u);
    EXPECT_EQ(summary::verdict(row, limits), "fail: end reflectance") << "only the end's own limit";
    // The same trace without the end's limit must pass, which shows that no other limit was broken
    // behind the failure above.
    const summary::Thresholds withoutEndLimit{0.3, -35.0, 2.0, std::nullopt};
    EXPECT_EQ(summary::verdict(summary::summarize("ghost.sor", loaded, withoutEndLimit), withoutEndLimit), "pass");
}

TEST(Summary, CsvAndJsonCarryTheEndColumns)
{
    sor::SorResult measured;
    // Built in memory without a file, so values such as wavelength and total loss are missing and
    // their columns must come out empty.
    measured.record = record({{0, "1F9999LS"}, {500, "0F9999LS"}, {900, "1E9999LS"}});
    measured.record.Events[2].SpliceLoss = 0.2;
    measured.record.Events[3].RefLoss = -42.5;
    // The first event lies at 1000 m and is therefore no launch but a connector in the link. Its
    // splice loss gives the 0.00 in the CSV, while its +40 dB leaves the worst reflectance empty.
    sor::SorResult emulated;
    emulated.record = record({{1000, "1f9999LS"}, {2500, "1e9999LS"}});
    emulated.record.Events[1].RefLoss = 40.0;
    emulated.record.Events[2].RefLoss = 40.0;

    // The end's limit of -45 fails the first trace at -42.5 dB. The second one's +40 dB is higher
    // still but implausible, so it is printed and marked "no" without being judged, and the row
    // passes.
    const summary::Thresholds limits{0.5, -35.0, std::nullopt, -45.0};
    const std::vector<summary::SummaryRow> rows = {summary::summarize("m.sor", measured, limits),
                                                   summary::summarize("e.sor", emulated, limits)};
    // The whole text is compared, so adding, moving or reformatting a column breaks this test. The
    // second span starts at 0.00 although its first event is at 1000 m: without a launch the link
    // is counted from the start of the trace.
    EXPECT_EQ(summary::summaryCsv(rows, limits),
              "file,fiber,wavelength_nm,pulse_width_ns,fiber_length_m,total_loss_db,events,worst_splice_loss_db,"
              "worst_reflectance_db,end_reflectance_db,end_reflectance_plausible,span_start_m,span_end_m,link_length_m,"
              "link_loss_db,link_loss_source,result,bends,warnings\n"
              "m.sor,,,,900.00,,3,0.20,,-42.50,yes,0.00,900.00,900.00,,,fail: end reflectance,,\n"
              "e.sor,,,,2500.00,,2,0.00,,40.00,no,0.00,2500.00,2500.00,,,pass,,\n");
    // Where the CSV leaves a field empty the JSON has null, and yes or no becomes true or false.
    // The failures list is empty even for the row that fails, because these limits show only in
    // the result; FailuresAsValues finds entries there after judging by a profile.
    const std::string json = summary::summaryJson(rows, limits);
    EXPECT_NE(
        json.find("\"worst_splice_loss_db\":0.2,\"worst_reflectance_db\":null,\"end_reflectance_db\":-42.5,"
                  "\"end_reflectance_plausible\":true,\"span_start_m\":0,\"span_end_m\":900,\"link_length_m\":900,"
                  "\"link_loss_db\":null,\"link_loss_source\":null,\"failures\":[],"
                  "\"result\":\"fail: end reflectance\",\"bends\":null}"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("\"worst_reflectance_db\":null,\"end_reflectance_db\":40,\"end_reflectance_plausible\":false,"
                        "\"span_start_m\":0,\"span_end_m\":2500,\"link_length_m\":2500,\"link_loss_db\":null,"
                        "\"link_loss_source\":null,\"failures\":[],\"result\":\"pass\",\"bends\":null}"),
              std::string::npos)
        << json;
}

namespace {

// A trace of a launch, a 0.45 dB splice at 3000 m and the end at `end` metres.
std::string pairTrace(double splice, double end)
{
    sortest::KeyEventFields ke;
    const auto ev = [](std::uint16_t n, double metres, const char* type, std::int16_t loss) {
        sortest::EventFields e;
        e.number = n;
        e.travelTime = travelTo(metres);
        e.type = type;
        e.spliceLoss = loss;
        return e;
    };
    // `splice` and `end` are metres from the side the trace is taken from, so a trace from B needs
    // its splice mirrored. The 450 is 0.45 dB.
    ke.events = {ev(1, 0, "1F9999LS", 0), ev(2, splice, "0F9999LS", 450), ev(3, end, "1E9999LS", 0)};
    ke.totalLoss = 3000;
    return sortest::SorBuilder()
        .add("GenParams", sortest::genParamsBody({}))
        .add("SupParams", sortest::supParamsBody({}))
        .add("FxdParams", sortest::fxdParamsBody({}))
        .add("KeyEvents", sortest::keyEventsBody(ke))
        .build();
}

// Runs two lists of paths through pairing, loading and summarizing. Inputs that were not paired
// become error rows after the averaged ones, so a refusal can be checked as a row like any other.
std::vector<summary::SummaryRow> pairRows(const std::vector<std::string>& fromA, const std::vector<std::string>& fromB)
{
    const summary::PairList list = summary::collectPairs(fromA, fromB, false);
    std::vector<summary::SummaryRow> rows;
    for (const bidir::TracePair& traces : list.pairs)
        rows.push_back(summary::summarizePair(traces, bidir::loadPair(traces.fromA, traces.fromB, {}), {}));
    for (const summary::Unreadable& u : list.unpaired)
        rows.push_back(summary::unreadableRow(u));
    return rows;
}

} // namespace

// One trace (or one folder) given for both ends would pair every event with itself and
// halve its loss: refused, whether by one path, a link to it or a copy of its bytes.
// A pair that is averaged carries its warnings into the CSV and the JSON.
TEST(Summary, PairsOfOneTraceRefusedAndWarningsCarried)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("tracelume-pairs-" + std::to_string(::getpid()));
    // Files left under the same process id would make copy_file and the symlink calls below throw,
    // as they do not replace an existing target.
    fs::remove_all(dir);
    fs::create_directories(dir / "A");
    fs::create_directories(dir / "B");
    const std::string a = (dir / "A" / "F01.sor").string();
    // The unnamed stream is closed at the end of the statement, so the bytes are on disk before
    // the file is copied below.
    std::ofstream(a, std::ios::binary) << pairTrace(3000, 8000);
    // The splice at 5100 of 8160 m is the same place as A's: 5100 / 8160 is 0.625 of the way from
    // B, which leaves 0.375 of the way from A, and 0.375 of 8000 m is 3000 m.
    std::ofstream(dir / "B" / "F01.sor", std::ios::binary) << pairTrace(5100, 8160); // 2 % longer from B
    // A copy is a separate file, so comparing paths or file identity cannot catch it, only
    // comparing contents. Its refusal therefore says "the same trace", while the links are "the
    // same file".
    fs::copy_file(a, dir / "copy.sor");
    fs::create_symlink(a, dir / "link.sor");
    fs::create_directory_symlink(dir / "A", dir / "linkA");

    const struct {
        const char* name;
        std::vector<std::string> fromA, fromB;
        const char* refusal;
    } cases[] = {
        {"one path", {a}, {a}, "they are the same file"},
        {"a link to it", {a}, {(dir / "link.sor").string()}, "they are the same file"},
        {"a copy of its bytes", {a}, {(dir / "copy.sor").string()}, "they are the same trace"},
        {"one folder", {(dir / "A").string()}, {(dir / "A").string()}, "they are the same file"},
        {"a folder and a link to it", {(dir / "A").string()}, {(dir / "linkA").string()}, "they are the same file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<summary::SummaryRow> rows = pairRows(c.fromA, c.fromB);
        // One row for the refused pair, not one for each side. Checking the size first also makes
        // rows[0] valid.
        ASSERT_EQ(rows.size(), 1U);
        ASSERT_TRUE(rows[0].error);
        EXPECT_NE(rows[0].error->find(c.refusal), std::string::npos) << *rows[0].error;
        // A refused pair must count as failed, not merely carry a message.
        EXPECT_TRUE(rows[0].failed());
    }

    const std::vector<summary::SummaryRow> rows = pairRows({a}, {(dir / "B" / "F01.sor").string()});
    ASSERT_EQ(rows.size(), 1U);
    ASSERT_FALSE(rows[0].error) << *rows[0].error;
    // The difference is 160 m, which is 2.0 % of 8000 m. Rounding the travel times shifts each
    // length by about 0.01 m, too little to show in one decimal.
    const std::string warning = "the fibre lengths differ by 2.0 % (8000.0 m A→B, 8160.0 m B→A)";
    EXPECT_EQ(rows[0].warnings, std::vector<std::string>{warning});
    const std::string csv = summary::summaryCsv(rows, {});
    EXPECT_NE(csv.find(",bends,warnings\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",,\"" + warning + "\"\n"), std::string::npos) << csv; // quoted: it holds commas
    const std::string json = summary::summaryJson(rows, {});
    EXPECT_NE(json.find("\"warnings\":[\"" + warning + "\"]"), std::string::npos) << json;
    fs::remove_all(dir);
}

namespace {

// A stored total the trace plainly contradicts (the emulator's 0.009 dB over a fibre
// that falls 10 dB) is printed as stored, but the link's loss is the trace's, and
// that is what a limit judges.
TEST(Summary, TheLinksLossMeasuredWhereTheFileCannotBeBelieved)
{
    const std::string path = std::string(TRACELUME_REAL_TRACES_DIR "/") + "emulator-200k-points.sor";
    const sor::SorResult loaded = sor::ReadSorFile(path);
    ASSERT_FALSE(loaded.error) << *loaded.error;
    summary::Thresholds limits;
    // The other limits stay empty, so the total loss is the only thing that can fail here.
    limits.maxTotalLoss = 5;
    const summary::SummaryRow row = summary::summarize(path, loaded, limits);
    ASSERT_TRUE(row.totalLoss && row.linkLoss);
    EXPECT_NEAR(*row.totalLoss, 0.009, 1e-9);
    // A lower bound instead of an exact value, because this loss is measured from the trace's
    // points.
    EXPECT_GE(*row.linkLoss, 9);
    EXPECT_EQ(row.linkLossSource, analysis::LossSource::Trace);
    // The stored 0.009 dB would pass the limit of 5 easily, so a failure here proves that the
    // link's loss was judged.
    EXPECT_TRUE(row.totalLossFails);
    const std::string json = summary::summaryJson({row}, limits);
    EXPECT_NE(json.find("\"link_loss_source\":\"trace\""), std::string::npos) << json;

    // Cords move the span's ends and take the cords' events out of the worst values.
    const summary::SummaryRow corded = summary::summarize(path, loaded, {}, text::Encoding::Automatic, {}, {1000, 0});
    ASSERT_TRUE(corded.spanStart && corded.linkLength && row.linkLength);
    // The cord at the start is 1000 m and there is none at the far end, so the start moves out and
    // the link shrinks by about the same length. Both bounds leave 100 m for where the cord is
    // taken to end.
    EXPECT_GT(*corded.spanStart, 900);
    EXPECT_LT(*corded.linkLength, *row.linkLength - 900);
}

// Every failed check as values beside the result's text, for a customer to check one by one.
TEST(Summary, FailuresAsValues)
{
    const std::string path = std::string(TRACELUME_REAL_TRACES_DIR "/") + "wavetek-mts5100-resaved.sor";
    summary::LoadedTrace loaded = summary::loadTrace(path, 0, {});
    std::vector<summary::SummaryRow> rows{loaded.row};
    const profile::Profile* strict = profile::builtinProfile("strict");
    ASSERT_NE(strict, nullptr);
    // Writes its judgement into the rows in place. The facts are passed as a list alongside the
    // rows, one entry for each, in the same order.
    summary::judgeRows(rows, {loaded.facts}, strict);
    ASSERT_FALSE(rows[0].failures.empty()) << rows[0].profileResult.value_or("");
    // A reference into rows[0], valid as long as the rows and their failures are not changed; the
    // checks below only read them.
    const auto& first = rows[0].failures.front();
    EXPECT_EQ(first.check, "splice loss");
    ASSERT_TRUE(first.position && first.value && first.limit);
    EXPECT_NEAR(*first.position, 2169, 1);
    EXPECT_GT(*first.value, *first.limit);
    // The list and the readable result must agree: the text of the failure has to appear word for
    // word in the profile's result.
    EXPECT_NE(rows[0].profileResult->find(first.text), std::string::npos);
    const std::string json = summary::summaryJson(rows, {});
    EXPECT_NE(json.find("\"failures\":[{\"check\":\"splice loss\",\"position_m\":"), std::string::npos) << json;
}

} // namespace
