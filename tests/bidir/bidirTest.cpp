// The pair of a fibre measured from both ends: on traces "measured" from a model of
// the fibre whose true losses are known (the averages), and on traces whose stored
// events are given (pairing, matching, alignment, refusals).
#include "bidir/bidir.h"

#include "analysis/analysis.h"
#include "json/bidirJson.h"
#include "pairModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using analysis::EventKind;
using pairmodel::StoredEvent;

namespace {

bidir::TraceEvents analysed(const sor::OtdrRawData& record)
{
    return bidir::analysedEvents(analysis::analyseTrace(analysis::traceInput(record)));
}

// The event of the pair nearest `position` that both ends see.
const bidir::PairedEvent* pairedNear(const bidir::Result& r, double position, double within)
{
    const bidir::PairedEvent* best = nullptr;
    for (const auto& e : r.events)
        if (std::abs(e.position - position) <= within &&
            (!best || std::abs(e.position - position) < std::abs(best->position - position)))
            best = &e;
    return best;
}

std::string describe(const bidir::Result& r)
{
    return r.error ? *r.error : json::bidirJson(r);
}

} // namespace

// A splice between fibres of different backscatter (S_A − S_B = −step) shows
// L − step/2 from A and L + step/2 from B; the mean is the true loss L. A
// connector without a backscatter change beside it reads the same from both ends.
TEST(Bidir, SpliceBetweenDifferentFibresAveragesToItsTrueLoss)
{
    const struct {
        double loss; // dB, true
        double step; // dB, the backscatter coefficient past the splice minus before it
        std::uint32_t seed;
        bool seenFromA = true;
    } cases[] = {
        {0.10, -1.0, 1}, // G.652 into a fibre of 1 dB less backscatter: 0.6 dB from A, a 0.4 dB gain from B
        {0.10, 1.0, 2},  // the other way round: a gain from A
        {0.05, -0.4, 3},
        {0.30, 0.4, 4},
        // No step at all from A: one-sided, and its 0 dB from A is what A measured.
        {0.20, 0.4, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("loss " + std::to_string(c.loss) + " step " + std::to_string(c.step));
        pairmodel::Link link;
        link.joints = {{3000, c.loss, {}, c.step}, {5500, 0.3, -45, 0}};
        link.base.seed = c.seed;
        const auto a = pairmodel::decodedTrace(pairmodel::fromA(link), {}, "A.sor");
        link.base.seed = c.seed + 100;
        const auto b = pairmodel::decodedTrace(pairmodel::fromB(link), {}, "B.sor");
        const bidir::Result r = bidir::pairTraces(a, analysed(a), b, analysed(b));
        ASSERT_FALSE(r.error) << *r.error;
        EXPECT_TRUE(r.warnings.empty()) << describe(r);

        const bidir::PairedEvent* splice = pairedNear(r, 3000, 10);
        ASSERT_TRUE(splice && splice->lossBA) << describe(r);
        EXPECT_EQ(splice->oneSided, !c.seenFromA);
        EXPECT_EQ(splice->lossAB.has_value(), c.seenFromA);
        // Unseen from A, it counts what A measured there: nothing.
        EXPECT_NEAR(splice->lossAB.value_or(0), c.loss - c.step / 2, 0.05);
        EXPECT_NEAR(*splice->lossBA, c.loss + c.step / 2, 0.05);
        EXPECT_NEAR(*splice->loss, c.loss, 0.02) << describe(r);
        EXPECT_EQ(splice->kind, EventKind::NonReflective);

        // B's trace drawn on A's axis: in order, its start at A's end of fibre.
        const auto turned = bidir::turnedSamples(b, r);
        ASSERT_EQ(turned.size(), b.DataPoints.size());
        EXPECT_TRUE(std::is_sorted(turned.begin(), turned.end()));
        EXPECT_NEAR(turned.back().first, *r.fiberLengthAB, 1e-6);

        const bidir::PairedEvent* connector = pairedNear(r, 5500, 10);
        ASSERT_TRUE(connector && !connector->oneSided) << describe(r);
        EXPECT_EQ(connector->kind, EventKind::Reflective);
        EXPECT_NEAR(*connector->loss, 0.3, 0.02);
        EXPECT_NEAR(*connector->reflectance, -45, 2);

        // The ends: the launch of each trace is the other's end of fibre.
        ASSERT_GE(r.events.size(), 4u);
        EXPECT_EQ(r.events.front().kind, EventKind::Launch);
        EXPECT_EQ(r.events.back().kind, EventKind::End);
        EXPECT_EQ(r.events.size(), 4u) << describe(r);
        const double endTolerance = std::max(3 * link.base.spacing, link.base.pulseMetres() / 2);
        EXPECT_NEAR(*r.fiberLength, link.length, endTolerance);
        // Each direction's total carries half the backscatter step; the mean does not.
        const double trueTotal = link.base.attenuation * link.length / 1000 + c.loss + 0.3;
        ASSERT_TRUE(r.totalLoss);
        EXPECT_NEAR(*r.totalLoss, trueTotal, 0.05);
        EXPECT_NEAR(*r.totalLossAB - *r.totalLossBA, -c.step, 0.1);
    }
}

namespace {

StoredEvent launch()
{
    return {0, "1F9999LS", 0, -40};
}

StoredEvent end(double metres)
{
    return {metres, "1E9999LS", 0, -14};
}

struct Expected {
    double position;
    std::optional<double> lossAB, lossBA, loss;
    std::optional<double> reflectance;
    bool oneSided;
};

struct StoredCase {
    const char* name;
    pairmodel::TraceOptions ab, ba;
    std::optional<double> matchTolerance;
    std::vector<Expected> between;     // the events between the launch and the end
    std::vector<std::string> warnings; // a piece of each, in order
    double shift = 0;
    std::optional<double> fiberLength;
};

std::vector<StoredCase> storedCases()
{
    std::vector<StoredCase> c;
    c.push_back({"matched and one-sided",
                 {1550, {launch(), {2000, "0F9999LS", 0.2, {}}, {5000, "1F9999LS", 0.5, -50}, end(8000)}, 2.5},
                 {1550, {launch(), {3000, "1F9999LS", 0.3, -45}, end(8000)}, 2.3},
                 {},
                 {{2000, 0.2, {}, 0.1, {}, true}, {5000, 0.5, 0.3, 0.4, -45, false}},
                 {},
                 0,
                 8000});
    c.push_back({"seen from B only",
                 {1550, {launch(), end(8000)}, {}},
                 {1550, {launch(), {1000, "0F9999LS", -0.12, {}}, end(8000)}, {}},
                 {},
                 {{7000, {}, -0.12, -0.06, {}, true}},
                 {},
                 0,
                 8000});
    // Turned around by its own length, B's event lands on A's.
    c.push_back({"lengths 0.5 % apart",
                 {1550, {launch(), {3000, "0F9999LS", 0.3, {}}, end(8000)}, {}},
                 {1550, {launch(), {5025, "0F9999LS", 0.1, {}}, end(8040)}, {}},
                 {},
                 {{3000, 0.3, 0.1, 0.2, {}, false}},
                 {},
                 0,
                 8020});
    c.push_back({"lengths 2 % apart",
                 {1550, {launch(), {3000, "0F9999LS", 0.3, {}}, end(8000)}, {}},
                 {1550, {launch(), {5100, "0F9999LS", 0.1, {}}, end(8160)}, {}},
                 {},
                 {{3000, 0.3, 0.1, 0.2, {}, false}},
                 {"the fibre lengths differ by 2.0 % (8000.0 m A→B, 8160.0 m B→A)"},
                 0,
                 8080});
    // Coarse sampling puts B's events 150 m off their true places.
    c.push_back(
        {"ends offset by 150 m",
         {1550,
          {launch(), {2000, "0F9999LS", 0.2, {}}, {4000, "1F9999LS", 0.4, -50}, {6000, "0F9999LS", 0.1, {}}, end(8000)},
          {}},
         {1550,
          {launch(), {1850, "0F9999LS", 0.3, {}}, {3850, "1F9999LS", 0.2, -48}, {5850, "0F9999LS", 0.1, {}}, end(8000)},
          {}},
         {},
         {{2000, 0.2, 0.1, 0.15, {}, false}, {4000, 0.4, 0.2, 0.3, -48, false}, {6000, 0.1, 0.3, 0.2, {}, false}},
         {"aligned by the events themselves, shifted by -150.0 m"},
         -150,
         8000});
    // Shifts of -100 and -50 m each match one event: the smaller is taken.
    c.push_back({"a tie goes to the smaller shift",
                 {1550, {launch(), {2000, "0F9999LS", 0.2, {}}, {4000, "0F9999LS", 0.4, {}}, end(8000)}, {}},
                 {1550, {launch(), {3950, "0F9999LS", 0.2, {}}, {5900, "0F9999LS", 0.2, {}}, end(8000)}, {}},
                 {},
                 {{2000, 0.2, {}, 0.1, {}, true}, {2050, {}, 0.2, 0.1, {}, true}, {4000, 0.4, 0.2, 0.3, {}, false}},
                 {"shifted by -50.0 m"},
                 -50,
                 8000});
    c.push_back({"both measured from end A",
                 {1550, {launch(), {2000, "0F9999LS", 0.2, {}}, {5000, "1F9999LS", 0.5, -50}, end(8000)}, {}},
                 {1550, {launch(), {2003, "0F9999LS", 0.2, {}}, {5001, "1F9999LS", 0.5, -50}, end(8000)}, {}},
                 {},
                 {{2000, 0.2, {}, 0.1, {}, true},
                  {2999, {}, 0.5, 0.25, -50, true},
                  {5000, 0.5, {}, 0.25, -50, true},
                  {5997, {}, 0.2, 0.1, {}, true}},
                 {"both traces look measured from the same end"},
                 0,
                 8000});
    {
        // A 1000 ns pulse is 102 m long: B's event 60 m off is the same one.
        StoredCase k{"pulse widths 10 times apart",
                     {1550, {launch(), {3000, "0F9999LS", 0.3, {}}, end(8000)}, {}},
                     {1550, {launch(), {4940, "0F9999LS", 0.1, {}}, end(8000)}, {}, 1000},
                     {},
                     {{3000, 0.3, 0.1, 0.2, {}, false}},
                     {"the pulse widths are more than 4 times apart (100 ns A→B, 1000 ns B→A)"},
                     0,
                     8000};
        c.push_back(k);
    }
    c.push_back({"a tolerance given",
                 {1550, {launch(), {3000, "0F9999LS", 0.3, {}}, {6000, "0F9999LS", 0.2, {}}, end(8000)}, {}},
                 {1550, {launch(), {1960, "0F9999LS", 0.1, {}}, {4970, "0F9999LS", 0.1, {}}, end(8000)}, {}},
                 50,
                 {{3000, 0.3, 0.1, 0.2, {}, false}, {6000, 0.2, 0.1, 0.15, {}, false}},
                 {},
                 0,
                 8000});
    return c;
}

bool sameValue(const std::optional<double>& got, const std::optional<double>& want)
{
    return got.has_value() == want.has_value() && (!got || std::abs(*got - *want) < 1e-6);
}

} // namespace

TEST(Bidir, StoredEventsPairedMatchedAndAligned)
{
    pairmodel::Link link; // the samples are a plain fibre; the stored events say what is on it
    for (const StoredCase& k : storedCases()) {
        SCOPED_TRACE(k.name);
        const auto a = pairmodel::decodedTrace(pairmodel::fromA(link), k.ab, "A.sor");
        const auto b = pairmodel::decodedTrace(pairmodel::fromB(link), k.ba, "B.sor");
        const bidir::Result r =
            bidir::pairTraces(a, bidir::storedEvents(a), b, bidir::storedEvents(b), {k.matchTolerance});
        ASSERT_FALSE(r.error) << *r.error;
        ASSERT_EQ(r.events.size(), k.between.size() + 2) << describe(r);
        EXPECT_EQ(r.events.front().kind, EventKind::Launch);
        EXPECT_TRUE(sameValue(r.events.front().reflectance, -14)) << describe(r); // B's far end is A's launch
        EXPECT_EQ(r.events.back().kind, EventKind::End);
        EXPECT_TRUE(sameValue(r.events.back().position, *r.fiberLengthAB));
        for (std::size_t i = 0; i < k.between.size(); ++i) {
            const Expected& want = k.between[i];
            const bidir::PairedEvent& got = r.events[i + 1];
            EXPECT_NEAR(got.position, want.position, 0.05) << i << describe(r);
            EXPECT_TRUE(sameValue(got.lossAB, want.lossAB)) << i << describe(r);
            EXPECT_TRUE(sameValue(got.lossBA, want.lossBA)) << i << describe(r);
            EXPECT_TRUE(sameValue(got.loss, want.loss)) << i << describe(r);
            EXPECT_TRUE(sameValue(got.reflectance, want.reflectance)) << i << describe(r);
            EXPECT_EQ(got.oneSided, want.oneSided) << i;
        }
        ASSERT_EQ(r.warnings.size(), k.warnings.size()) << describe(r);
        for (std::size_t i = 0; i < k.warnings.size(); ++i)
            EXPECT_NE(r.warnings[i].find(k.warnings[i]), std::string::npos) << r.warnings[i];
        EXPECT_NEAR(r.shift, k.shift, 0.05);
        ASSERT_TRUE(r.fiberLength);
        EXPECT_NEAR(*r.fiberLength, *k.fiberLength, 0.05); // event times are stored in 0.1 ns
        // The stored totals' mean; a direction whose file stores none has its loss measured on its trace.
        const bool bothTotals = k.ab.totalLoss && k.ba.totalLoss;
        if (bothTotals)
            EXPECT_TRUE(sameValue(r.totalLoss, (*k.ab.totalLoss + *k.ba.totalLoss) / 2));
        else
            EXPECT_TRUE(r.totalLoss && r.lossMeasured);
        EXPECT_EQ(r.lossMeasured, !bothTotals);
    }
}

TEST(Bidir, PairsThatCannotBeAveragedAreRefused)
{
    pairmodel::Link link;
    const pairmodel::TraceOptions good{1550, {launch(), end(8000)}, {}};
    const struct {
        const char* name;
        pairmodel::TraceOptions ab, ba;
        std::vector<std::string> says;
        bool copyOfA = false; // B is A's file
    } cases[] = {
        {"wavelengths differ",
         {1310, {launch(), end(8000)}, {}},
         good,
         {"cannot pair A.sor with B.sor", "different wavelengths (1310 nm and 1550 nm)"}},
        {"no end of fibre from B",
         good,
         {1550, {launch(), {3000, "0F9999LS", 0.2, {}}}, {}},
         {"cannot pair A.sor with B.sor", "B.sor has no end of fibre among its stored events"}},
        {"no events stored", {1550, {}, {}}, good, {"A.sor has no end of fibre"}},
        // A copy of A under another name: every event would match itself and halve the losses.
        {"one trace at both ends", good, good, {"cannot pair A.sor with B.sor", "they are the same trace"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = pairmodel::decodedTrace(pairmodel::fromA(link), c.ab, "A.sor");
        const auto b =
            pairmodel::decodedTrace(c.copyOfA ? pairmodel::fromA(link) : pairmodel::fromB(link), c.ba, "B.sor");
        const bidir::Result r = bidir::pairTraces(a, bidir::storedEvents(a), b, bidir::storedEvents(b));
        ASSERT_TRUE(r.error);
        for (const std::string& piece : c.says)
            EXPECT_NE(r.error->find(piece), std::string::npos) << *r.error;
        EXPECT_TRUE(r.events.empty());
    }
}

// Losses are stored in thousandths of a dB and judged as printed: a mean is kept to the
// same, so that a splice at its limit from both ends is not a hair over it.
TEST(Bidir, MeansKeptToTheStoredThousandth)
{
    pairmodel::Link link;
    const auto a = pairmodel::decodedTrace(pairmodel::fromA(link), {1550, {}, {}}, "A.sor");
    link.base.seed = 2; // B's own noise: a trace of the same bytes as A's is no other end
    const auto b = pairmodel::decodedTrace(pairmodel::fromB(link), {1550, {}, {}}, "B.sor");
    const auto events = [](std::optional<double> lossAt3000, double totalLoss) {
        bidir::TraceEvents t;
        t.analysed = true;
        t.events.push_back({EventKind::Launch, 0, {}, {}});
        if (lossAt3000)
            t.events.push_back({EventKind::NonReflective, 3000, lossAt3000, {}});
        t.events.push_back({EventKind::End, 8000, {}, {}});
        t.fiberLength = 8000;
        t.totalLoss = totalLoss;
        return t;
    };
    const struct {
        const char* name;
        std::optional<double> lossAB, lossBA; // dB, the splice at 3000 m from A (5000 m from B)
        double totalAB, totalBA;
        double loss, totalLoss; // the means, exactly
    } cases[] = {
        {"analysed losses just either side of 0.3 dB", 0.3004, 0.2999, 2.0004, 1.9999, 0.3, 2.0},
        {"stored losses whose sum is not exact", 0.298, 0.302, 2.298, 2.302, 0.3, 2.3},
        {"seen from A only: half its loss", 0.6006, std::nullopt, 2.1, 2.1, 0.3, 2.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bidir::TraceEvents ba = events(std::nullopt, c.totalBA);
        if (c.lossBA)
            ba.events.insert(ba.events.begin() + 1, {EventKind::NonReflective, 5000, c.lossBA, {}});
        const bidir::Result r = bidir::pairTraces(a, events(c.lossAB, c.totalAB), b, ba);
        ASSERT_FALSE(r.error) << *r.error;
        ASSERT_EQ(r.events.size(), 3U) << describe(r);
        ASSERT_TRUE(r.events[1].loss);
        EXPECT_EQ(*r.events[1].loss, c.loss); // not 0.30015 or 0.30000000000000004: those fail a 0.30 dB limit
        ASSERT_TRUE(r.totalLoss);
        EXPECT_EQ(*r.totalLoss, c.totalLoss);
    }
}

// Cords at both ends: A→B's receive cord is B→A's launch cord. The connectors where the
// span starts and ends are the link's; each cord's fibre and events are not, and
// each direction's loss is the span's, measured on its own trace.
TEST(Bidir, CordsSeenFromBothEnds)
{
    pairmodel::Link link;
    link.length = 8000;
    link.joints = {{300, 0.3, -45, 0}, {1000, 0.4, {}, 0}, {4000, 0.1, {}, 0}, {7600, 0.25, -50, 0}};
    const auto a = pairmodel::decodedTrace(pairmodel::fromA(link), {}, "A.sor");
    link.base.seed = 101;
    const auto b = pairmodel::decodedTrace(pairmodel::fromB(link), {}, "B.sor");
    const bidir::Result r = bidir::pairTraces(a, analysed(a), b, analysed(b), {std::nullopt, {300, 400}});
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_TRUE(r.span && r.span->end) << describe(r);
    EXPECT_NEAR(r.span->start, 300, 5);
    EXPECT_NEAR(*r.span->end, 7600, 5);
    const double fibreDb = link.base.attenuation * 7.3;
    for (const auto& loss : {r.totalLossAB, r.totalLossBA}) {
        ASSERT_TRUE(loss) << describe(r);
        EXPECT_NEAR(*loss, fibreDb + 0.3 + 0.4 + 0.1 + 0.25, 0.1) << describe(r);
    }
    EXPECT_TRUE(r.lossMeasured);
    for (const bidir::PairedEvent& e : r.events) {
        const bool connector = std::abs(e.position - 300) < 5 || std::abs(e.position - 7600) < 5;
        EXPECT_EQ(e.spanConnector, connector) << e.position;
        const bidir::Place want = e.position < 290    ? bidir::Place::LaunchCord
                                  : e.position > 7610 ? bidir::Place::ReceiveCord
                                                      : bidir::Place::Link;
        EXPECT_EQ(e.place, want) << e.position;
    }
}
