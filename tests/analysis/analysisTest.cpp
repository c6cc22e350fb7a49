// The analysis on traces built from a model of the fibre: each case knows where its
// events are and what they measure.
#include "analysis/analysis.h"

#include "sor/otdrRawData.h"
#include "support/sorBuilder.h"
#include "traceModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using analysis::EventKind;

namespace {

// Both absent, or both present and within `tolerance`.
bool near(const std::optional<double>& got, const std::optional<double>& want, double tolerance)
{
    return got.has_value() == want.has_value() && (!got || std::abs(*got - *want) <= tolerance);
}

// The events found, for a failure's message.
std::string described(const analysis::Analysis& a)
{
    std::string text;
    for (const analysis::Event& e : a.events)
        text += std::string(analysis::kindName(e.kind)) + " at " + std::to_string(e.position) + " m, loss " +
                (e.loss ? std::to_string(*e.loss) : "-") + "; ";
    return text;
}

struct Expected {
    EventKind kind;
    double position;                   // metres
    std::optional<double> loss;        // dB
    std::optional<double> reflectance; // dB
};

struct Case {
    const char* name;
    model::Fibre fibre;
    analysis::Thresholds thresholds;
    std::vector<Expected> events; // between the launch and the end
    std::optional<double> endReflectance;
};

model::Fibre fibre(std::vector<model::Feature> features, double end = 8000)
{
    model::Fibre f;
    f.features = std::move(features);
    f.end = end;
    return f;
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    {
        Case k{"splice 0.3 dB", fibre({{3000, 0.3, {}}}), {}, {{EventKind::NonReflective, 3000, 0.3, {}}}, {}};
        c.push_back(k);
    }
    {
        // At the default threshold a 0.05 dB splice is as likely under as over it: the
        // technician lowers the threshold to see it.
        Case k{"splice 0.05 dB",
               fibre({{3000, 0.05, {}}}),
               {0.03, -65, 3},
               {{EventKind::NonReflective, 3000, 0.05, {}}},
               {}};
        k.fibre.noiseLevel = -50;
        c.push_back(k);
    }
    {
        // Noise that hides a 0.1 dB step from fits one window long; longer ones see it.
        Case k{"splice 0.1 dB near the noise",
               fibre({{4000, 0.1, {}}}),
               {},
               {{EventKind::NonReflective, 4000, 0.1, {}}},
               {}};
        k.fibre.noiseLevel = -22;
        k.fibre.seed = 11;
        c.push_back(k);
    }
    c.push_back({"gainer", fibre({{4000, -0.2, {}}}), {}, {{EventKind::Gainer, 4000, -0.2, {}}}, {}});
    c.push_back({"connector -45 dB", fibre({{2500, 0.4, -45}}), {}, {{EventKind::Reflective, 2500, 0.4, -45}}, {}});
    {
        Case k{"reflective end", fibre({{2000, 0.2, {}}}, 6000), {}, {{EventKind::NonReflective, 2000, 0.2, {}}}, -40};
        k.fibre.endReflectance = -40;
        c.push_back(k);
    }
    c.push_back(
        {"non-reflective end", fibre({{2000, 0.2, {}}}, 6000), {}, {{EventKind::NonReflective, 2000, 0.2, {}}}, {}});
    {
        // Long pulse, coarse samples, the end only 8 dB over the noise.
        Case k{"noisy far end", fibre({{10000, 0.5, {}}}, 30000), {}, {{EventKind::NonReflective, 10000, 0.5, {}}}, {}};
        k.fibre.range = 45000;
        k.fibre.spacing = 4;
        k.fibre.pulseWidth = 1000;
        k.fibre.noiseLevel = -10 - 0.35 * 30 - 0.5 - 8;
        c.push_back(k);
    }
    {
        // A splice and a connector two pulse lengths apart (a pulse is 10.2 m at 100 ns),
        // in noise that hides neither: each is its own event.
        Case k{"two events two pulses apart",
               fibre({{3000, 0.3, {}}, {3020.4, 0.4, -50}}),
               {},
               {{EventKind::NonReflective, 3000, 0.3, {}}, {EventKind::Reflective, 3020.4, 0.4, -50}},
               {}};
        k.fibre.noiseLevel = -30;
        c.push_back(k);
        // Further apart, the step's own fits already hold the peak.
        k.name = "splice three pulses before a connector";
        k.fibre.features[1].position = k.events[1].position = 3030.6;
        c.push_back(k);
    }
    {
        // A clean trace and a long pulse (30.6 m): the stretch where the noise is measured
        // holds little but the two events' edges, and must not hide them.
        Case k{"clean trace, 1 dB splice eight long pulses before a connector",
               fibre({{3000, 1.0, {}}, {3245, 0.4, -45}}),
               {},
               {{EventKind::NonReflective, 3000, 1.0, {}}, {EventKind::Reflective, 3245, 0.4, -45}},
               {}};
        k.fibre.pulseWidth = 300;
        k.fibre.noiseLevel = -35;
        c.push_back(k);
    }
    {
        // A receiver that recovers slowly from the front-end reflection: the trace bends
        // down onto the fibre's line over a few hundred metres (seen on a real 1 µs
        // trace). The bend is no event, and the launch ends where the line begins.
        Case k{"slow recovery after the launch",
               fibre({{3000, 0.2, {}}}),
               {},
               {{EventKind::NonReflective, 3000, 0.2, {}}},
               {}};
        k.fibre.pulseWidth = 1000;
        k.fibre.spacing = 5;
        k.fibre.range = 12000;
        k.fibre.noiseLevel = -45;
        k.fibre.recoveryExcess = 2;
        k.fibre.recoveryLength = 50;
        c.push_back(k);
    }
    c.push_back({"launch and end only", fibre({}, 5000), {}, {}, {}});
    return c;
}

} // namespace

void checkCase(const Case& k);

TEST(Analysis, ModelledTraces)
{
    for (const Case& k : cases())
        checkCase(k);
}

void checkCase(const Case& k)
{
    {
        SCOPED_TRACE(k.name);
        const analysis::TraceInput in = model::inputFor(k.fibre, k.thresholds);
        const analysis::Analysis a = analysis::analyseTrace(in);
        const double pulse = k.fibre.pulseMetres();
        ASSERT_EQ(a.events.size(), k.events.size() + 2) << described(a);
        EXPECT_EQ(a.events.front().kind, EventKind::Launch);
        for (std::size_t i = 0; i < k.events.size(); ++i) {
            const Expected& want = k.events[i];
            const analysis::Event& got = a.events[i + 1];
            SCOPED_TRACE(i);
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_NEAR(got.position, want.position, std::max(3 * k.fibre.spacing, pulse / 2));
            ASSERT_TRUE(got.loss);
            EXPECT_NEAR(*got.loss, *want.loss, 0.05);
            EXPECT_TRUE(near(got.reflectance, want.reflectance, 2)) << got.reflectance.value_or(NAN);
        }
        const analysis::Event& end = a.events.back();
        EXPECT_EQ(end.kind, EventKind::End);
        EXPECT_NEAR(end.position, k.fibre.end, std::max(3 * k.fibre.spacing, pulse / 2));
        ASSERT_TRUE(a.fiberLength);
        EXPECT_DOUBLE_EQ(*a.fiberLength, end.position);
        EXPECT_TRUE(near(end.reflectance, k.endReflectance, 2)) << end.reflectance.value_or(NAN);
        // The total is what the model loses from the launch to the end.
        double lost = k.fibre.attenuation * k.fibre.end / 1000;
        for (const model::Feature& f : k.fibre.features)
            lost += f.loss;
        ASSERT_TRUE(a.totalLoss);
        EXPECT_NEAR(*a.totalLoss, lost, 0.1);
        // Sections join the events, their losses follow the fibre's attenuation.
        ASSERT_EQ(a.sections.size(), a.events.size() - 1);
        for (std::size_t i = 0; i < a.sections.size(); ++i) {
            EXPECT_DOUBLE_EQ(a.sections[i].from, a.events[i].position);
            EXPECT_DOUBLE_EQ(a.sections[i].to, a.events[i + 1].position);
            if (a.sections[i].length > 500) {
                ASSERT_TRUE(a.sections[i].attenuation);
                EXPECT_NEAR(*a.sections[i].attenuation, k.fibre.attenuation, 0.02);
            }
        }
    }
}

// A receiver rounds the edges off: its response (first order, in power) over the
// model's trace. The events still begin where the trace first leaves the fibre's line,
// within a few samples, not at the middle of the rounded edge.
TEST(Analysis, RoundedEdgesBeginWhereTheyLeaveTheLine)
{
    model::Fibre f = fibre({{2500, 0.4, {}}, {4000, 0.3, -50}, {5500, -0.2, {}}}, 7000);
    f.endReflectance = -30;
    f.noiseLevel = -45;
    analysis::TraceInput in = model::inputFor(f);
    constexpr double kResponse = 0.2; // of the new level per sample: a time constant of half a pulse
    double p = std::pow(10.0, in.samples.front() / 5);
    for (double& v : in.samples) {
        p += kResponse * (std::pow(10.0, v / 5) - p);
        v = std::round(5 * std::log10(p) * 1000) / 1000;
    }
    const analysis::Analysis a = analysis::analyseTrace(in);
    ASSERT_EQ(a.events.size(), 5u);
    const double starts[] = {2500, 4000, 5500, 7000};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(a.events[i + 1].position, starts[i] - 3 * f.spacing);
        EXPECT_LE(a.events[i + 1].position, starts[i] + 3 * f.spacing) << kindName(a.events[i + 1].kind);
    }
    EXPECT_EQ(a.events.back().kind, EventKind::End);
}

// A step that is not smeared over the pulse (traces some simulators write): the fit
// after a candidate that holds it tilts, which must not turn the loss into a gain nor
// move the event a pulse early.
TEST(Analysis, SuddenStep)
{
    analysis::TraceInput in;
    in.spacing = 0.25;
    in.pulseWidth = 500; // 204 samples
    in.groupIndex = 1.47;
    in.backscatter = -80;
    for (std::size_t i = 0; i < 100000; ++i) {
        const double level = -10 - 0.35e-3 * in.spacing * static_cast<double>(i) - (i >= 50000 ? 0.08 : 0);
        in.samples.push_back(std::round(level * 1000) / 1000);
    }
    const analysis::Analysis a = analysis::analyseTrace(in);
    ASSERT_EQ(a.events.size(), 2u);
    EXPECT_EQ(a.events[1].kind, EventKind::NonReflective);
    EXPECT_NEAR(a.events[1].position, 12500, 3 * in.spacing);
    ASSERT_TRUE(a.events[1].loss);
    EXPECT_NEAR(*a.events[1].loss, 0.08, 0.01);
}

// A blank lead-in (samples of one constant level before the launch) is no fibre: the
// launch is where the trace rises off it. The fibre's length is still the end's
// position from the instrument's zero, as every trace's is (sor/fiberEnd.h).
TEST(Analysis, BlankLeadIn)
{
    const model::Fibre f = fibre({{3000, 0.3, -45}}, 6000);
    analysis::TraceInput in = model::inputFor(f);
    constexpr std::size_t kLead = 800;
    in.samples.insert(in.samples.begin(), kLead, -48.0);
    const analysis::Analysis a = analysis::analyseTrace(in);
    ASSERT_EQ(a.events.size(), 3u);
    EXPECT_EQ(a.events[0].kind, EventKind::Launch);
    EXPECT_EQ(a.events[0].index, kLead);
    EXPECT_EQ(a.events[1].kind, EventKind::Reflective);
    EXPECT_NEAR(a.events[1].position, kLead * f.spacing + 3000, 3 * f.spacing);
    ASSERT_TRUE(a.events[1].loss);
    EXPECT_NEAR(*a.events[1].loss, 0.3, 0.05);
    ASSERT_TRUE(a.fiberLength);
    EXPECT_NEAR(*a.fiberLength, kLead * f.spacing + 6000, f.pulseMetres() / 2);
    EXPECT_DOUBLE_EQ(*a.fiberLength, a.events.back().position);
}

// A trace that begins before the instrument's zero (a launch cable the user set off,
// or the front panel inside the trace): positions count from the zero, the fibre
// starts there, and the lead's own connector is no event of the fibre.
TEST(Analysis, LeadBeforeTheZero)
{
    constexpr double kLead = 500; // metres of launch cable, its far connector at the zero
    const model::Fibre f = fibre({{kLead, 0.3, -45}, {kLead + 2500, 0.2, {}}}, kLead + 6000);
    analysis::TraceInput in = model::inputFor(f);
    in.origin = -kLead;
    const analysis::Analysis a = analysis::analyseTrace(in);
    ASSERT_EQ(a.events.size(), 3u);
    EXPECT_EQ(a.events[0].kind, EventKind::Launch);
    EXPECT_NEAR(a.events[0].position, 0, f.spacing);
    EXPECT_EQ(a.events[1].kind, EventKind::NonReflective);
    EXPECT_NEAR(a.events[1].position, 2500, 3 * f.spacing);
    ASSERT_TRUE(a.events[1].loss);
    EXPECT_NEAR(*a.events[1].loss, 0.2, 0.05);
    EXPECT_EQ(a.events[2].kind, EventKind::End);
    ASSERT_TRUE(a.fiberLength);
    EXPECT_NEAR(*a.fiberLength, 6000, f.pulseMetres() / 2);
    // By hand: distances and samples agree on the same zero.
    EXPECT_EQ(analysis::sampleNear(in, 2500), static_cast<std::size_t>(3000 / f.spacing));
    EXPECT_DOUBLE_EQ(analysis::metresAt(in, 0), -kLead);
    EXPECT_FALSE(analysis::sampleNear(in, -kLead - 10 * f.spacing));
    // Taken onto the trace, a distance before it or past it is its first or last sample.
    EXPECT_EQ(analysis::sampleWithin(in, -kLead - 10 * f.spacing), 0u);
    EXPECT_EQ(analysis::sampleWithin(in, 1e9), in.samples.size() - 1);
    EXPECT_FALSE(analysis::sampleWithin(in, std::nan("")));
}

// A peak cut at the top of the scale is flagged, and its reflectance is a lower bound.
TEST(Analysis, SaturatedPeak)
{
    model::Fibre f = fibre({{2000, 0.3, -25}});
    f.startLevel = -3;
    const analysis::Analysis a = analysis::analyseTrace(model::inputFor(f));
    ASSERT_EQ(a.events.size(), 3u);
    EXPECT_EQ(a.events[1].kind, EventKind::Reflective);
    EXPECT_TRUE(a.events[1].saturated);
    ASSERT_TRUE(a.events[1].reflectance);
    EXPECT_LT(*a.events[1].reflectance, -25);
}

// The reflectance threshold decides which peaks are reflective events; the splice
// threshold which steps are events at all.
TEST(Analysis, ThresholdsDecide)
{
    const model::Fibre f = fibre({{2000, 0.1, -55}, {4000, 0.08, {}}});
    const analysis::Analysis loose = analysis::analyseTrace(model::inputFor(f, {0.05, -65, 3}));
    ASSERT_EQ(loose.events.size(), 4u);
    EXPECT_EQ(loose.events[1].kind, EventKind::Reflective);
    EXPECT_EQ(loose.events[2].kind, EventKind::NonReflective);

    const analysis::Analysis strict = analysis::analyseTrace(model::inputFor(f, {0.2, -50, 3}));
    ASSERT_EQ(strict.events.size(), 2u);
    EXPECT_EQ(strict.thresholds.spliceLoss, 0.2);
    EXPECT_EQ(strict.thresholds.reflectance, -50);
}

// Whatever the reader decodes analyses: no crash, no NaN, nothing made up.
TEST(Analysis, DegenerateTraces)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> noise(5000);
    std::uint32_t x = 7;
    for (double& v : noise) {
        x = x * 1664525u + 1013904223u;
        v = -60 + static_cast<double>(x >> 20) / 1048576.0 * 6;
    }
    const struct {
        const char* name;
        std::vector<double> samples;
        double spacing;
        bool events; // anything besides the launch may be found
    } cases[] = {
        {"empty", {}, 1, false},
        {"one sample", {-10}, 1, false},
        {"a handful", {-10, -10.1, -30, -10.2, -10.3}, 1, false},
        {"flat", std::vector<double>(20000, -20), 1, false},
        {"saturated everywhere", std::vector<double>(20000, 0), 1, false},
        {"every sample 0xFFFF", std::vector<double>(20000, -65.535), 1, false},
        {"noise only", noise, 1, true},
        {"zero spacing", model::synthesise(fibre({{3000, 0.3, -45}})), 0, true},
        {"not numbers", std::vector<double>(3000, nan), 1, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        analysis::TraceInput in;
        in.samples = k.samples;
        in.spacing = k.spacing;
        in.pulseWidth = 100;
        in.groupIndex = 1.468;
        in.backscatter = -80;
        const analysis::Analysis a = analysis::analyseTrace(in);
        if (k.samples.empty()) {
            EXPECT_TRUE(a.events.empty());
            continue;
        }
        ASSERT_FALSE(a.events.empty());
        EXPECT_EQ(a.events.front().kind, EventKind::Launch);
        EXPECT_TRUE(k.events || a.events.size() == 1) << a.events.size();
        for (const analysis::Event& e : a.events) {
            EXPECT_TRUE(std::isfinite(e.position));
            EXPECT_LT(e.index, k.samples.size());
            for (const auto& v : {e.loss, e.reflectance, e.attenuation})
                EXPECT_TRUE(!v || std::isfinite(*v));
        }
        for (const analysis::Section& s : a.sections)
            for (const auto& v : {s.loss, s.attenuation})
                EXPECT_TRUE(!v || std::isfinite(*v));
        EXPECT_TRUE(!a.totalLoss || std::isfinite(*a.totalLoss));
    }
}

// The by-hand measurements: a line through exact samples, and an event's loss with
// the stretches it fitted on both sides.
TEST(Analysis, ByHandMeasurements)
{
    analysis::TraceInput in;
    for (int i = 0; i < 1000; ++i)
        in.samples.push_back(-10 - 0.0004 * i); // 0.4 dB/km at 1 m
    in.spacing = 1;
    const std::optional<analysis::Line> line = analysis::fitLine(in, 100, 599);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->attenuation(), 0.4, 1e-9);
    EXPECT_NEAR(line->at(300), -10.12, 1e-9);
    EXPECT_FALSE(analysis::fitLine(in, 100, 100));
    EXPECT_FALSE(analysis::fitLine(in, 900, 1000));

    const model::Fibre f = fibre({{3000, 0.3, {}}});
    const analysis::TraceInput traced = model::inputFor(f);
    const analysis::Analysis a = analysis::analyseTrace(traced);
    ASSERT_EQ(a.events.size(), 3u);
    const std::optional<analysis::EventLoss> loss = analysis::eventLoss(traced, a, 1);
    ASSERT_TRUE(loss);
    EXPECT_DOUBLE_EQ(loss->loss, *a.events[1].loss);
    ASSERT_TRUE(loss->before && loss->after);
    EXPECT_LT(loss->before->last, a.events[1].index);
    EXPECT_GT(loss->after->first, a.events[1].index);
    EXPECT_NEAR(loss->before->attenuation(), 0.35, 0.02);
    EXPECT_FALSE(analysis::eventLoss(traced, a, 0));
    EXPECT_FALSE(analysis::eventLoss(traced, a, 2));
    EXPECT_FALSE(analysis::eventLoss(traced, a, 3));
}

// The slow tail of a reflection is no fibre: a loss measured just past it takes the
// level there, not the tail's steep line carried on (which makes up a gain).
TEST(Analysis, ATailIsNoFibre)
{
    analysis::TraceInput in;
    in.spacing = 1;
    in.pulseWidth = 10;
    in.groupIndex = 1.468;
    in.backscatter = -80;
    for (int i = 0; i < 2000; ++i) {
        const double fibre = -10 - 0.00035 * i;
        const double tail = i < 20 ? 10.0 : 0.5 * std::exp(-(i - 20) / 10.0);
        in.samples.push_back(std::round((fibre + tail) * 1000) / 1000);
    }
    analysis::Event launch;
    launch.kind = EventKind::Launch;
    launch.endIndex = 20;
    const auto placed = analysis::measureEventAt(in, {launch}, 60);
    ASSERT_TRUE(placed);
    ASSERT_TRUE(placed->loss);
    EXPECT_NEAR(*placed->loss, 0, 0.02) << "nothing happens at 60 m";
}

// The thresholds come from the trace's fixed parameters where it sets them.
TEST(Analysis, StoredThresholds)
{
    using namespace sortest;
    const auto traceWith = [](std::uint16_t loss, std::uint16_t reflectance, std::uint16_t end) {
        FxdFields fxd;
        fxd.sampleCounts = {4};
        // Range, range distance, front panel offset, noise floor and its factor, power
        // offset; then the three thresholds.
        fxd.tail = std::string(18, '\0') + u16(loss) + u16(reflectance) + u16(end);
        return SorBuilder()
            .add("GenParams", genParamsBody({}))
            .add("SupParams", supParamsBody({}))
            .add("FxdParams", fxdParamsBody(fxd))
            .add("DataPts", dataPtsBody({1000, 2000, 3000, 4000}))
            .build();
    };
    const sor::SorResult set = sor::DecodeSor(traceWith(120, 55000, 7000), "set.sor");
    const analysis::Thresholds t = analysis::storedThresholds(set.record);
    EXPECT_DOUBLE_EQ(t.spliceLoss, 0.12);
    EXPECT_DOUBLE_EQ(t.reflectance, -55);
    EXPECT_DOUBLE_EQ(t.endOfFiber, 7);

    const sor::SorResult unset = sor::DecodeSor(traceWith(0, 0, 0), "unset.sor");
    const analysis::Thresholds d = analysis::storedThresholds(unset.record);
    EXPECT_DOUBLE_EQ(d.spliceLoss, 0.05);
    EXPECT_DOUBLE_EQ(d.reflectance, -65);
    EXPECT_DOUBLE_EQ(d.endOfFiber, 3);

    const analysis::TraceInput in = analysis::traceInput(set.record);
    EXPECT_EQ(in.samples.size(), 4u);
    EXPECT_DOUBLE_EQ(in.pulseWidth, 100);
    EXPECT_DOUBLE_EQ(in.thresholds.spliceLoss, 0.12);
}
