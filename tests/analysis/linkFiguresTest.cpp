// The link between the cords, measured on traces built from a model of the fibre
// and on real instruments' traces.
#include "analysis/linkFigures.h"

#include "sor/otdrRawData.h"
#include "traceModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A 10 km link: a connector 300 m from the instrument (the launch cord's end), a
// joint at 4 km, a connector 300 m before the end (the receive cord's start).
model::Fibre certifiedLink()
{
    model::Fibre f;
    f.range = 12000;
    f.end = 10000;
    f.attenuation = 0.35;
    f.pulseWidth = 100;
    f.endReflectance = -14;
    f.features = {{300, 0.30, -45}, {4000, 0.12, std::nullopt}, {9700, 0.25, -50}};
    f.seed = 7;
    return f;
}

struct SpanCase {
    const char* name;
    sor::Cords cords;
    double start; // m
    double end;   // m
    double loss;  // dB: both connectors at the span's ends count
    bool startFound;
    bool endFound;
};

TEST(LinkFigures, SpanBetweenTheCords)
{
    const model::Fibre fibre = certifiedLink();
    const double fibreDb = 0.35 / 1000;
    const SpanCase cases[] = {
        {"no cords", {}, 0, 10000, 10000 * fibreDb + 0.30 + 0.12 + 0.25, true, true},
        {"both cords", {300, 300}, 300, 9700, 9400 * fibreDb + 0.30 + 0.12 + 0.25, true, true},
        {"cords a little off", {290, 312}, 300, 9700, 9400 * fibreDb + 0.30 + 0.12 + 0.25, true, true},
        {"launch cord only", {300, 0}, 300, 10000, 9700 * fibreDb + 0.30 + 0.12 + 0.25, true, true},
        {"no event at the cords' ends", {1000, 2000}, 1000, 8000, 7000 * fibreDb + 0.12, false, false},
    };
    const analysis::TraceInput input = model::inputFor(fibre);
    const analysis::Analysis found = analysis::analyseTrace(input);
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const analysis::LinkFigures link = analysis::measureLink(input, found.events, c.cords);
        EXPECT_NEAR(link.span.start, c.start, 5);
        ASSERT_TRUE(link.span.end);
        EXPECT_NEAR(*link.span.end, c.end, 5);
        ASSERT_TRUE(link.length);
        EXPECT_NEAR(*link.length, c.end - c.start, 5);
        EXPECT_EQ(link.span.startFound, c.startFound);
        EXPECT_EQ(link.span.endFound, c.endFound);
        ASSERT_TRUE(link.loss);
        EXPECT_NEAR(*link.loss, c.loss, 0.1);
        // The fibre's own attenuation, with the connectors and the joint left out.
        ASSERT_TRUE(link.attenuation);
        EXPECT_NEAR(*link.attenuation, 0.35, 0.01);
    }
}

TEST(LinkFigures, EventsOnTheCordsAreOutsideTheSpan)
{
    const model::Fibre fibre = certifiedLink();
    const analysis::TraceInput input = model::inputFor(fibre);
    const analysis::Analysis found = analysis::analyseTrace(input);
    const analysis::LinkFigures link = analysis::measureLink(input, found.events, {300, 300});
    int inside = 0;
    for (const analysis::Event& e : found.events)
        inside += analysis::inSpan(link.span, e.position) ? 1 : 0;
    EXPECT_EQ(inside, 3); // both connectors and the joint; not the launch, not the end
}

TEST(LinkFigures, StoredLossUnlessTheTraceContradictsIt)
{
    analysis::LinkFigures measured;
    measured.loss = 10.0;
    struct Case {
        const char* name;
        std::optional<double> stored;
        sor::Cords cords;
        double want;
        analysis::LossSource source;
    };
    const Case cases[] = {
        {"kept", 9.6, {}, 9.6, analysis::LossSource::Stored},
        {"kept though lower", 5.5, {}, 5.5, analysis::LossSource::Stored},
        {"none stored", std::nullopt, {}, 10.0, analysis::LossSource::Trace},
        {"zero", 0.0, {}, 10.0, analysis::LossSource::Trace},
        {"negative", -0.2, {}, 10.0, analysis::LossSource::Trace},
        {"plainly contradicted", 0.009, {}, 10.0, analysis::LossSource::Trace},
        {"the cords' loss stored", 9.6, {300, 0}, 10.0, analysis::LossSource::Trace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const analysis::LinkLoss loss = analysis::linkLoss(c.stored, measured, c.cords);
        ASSERT_TRUE(loss.value);
        EXPECT_DOUBLE_EQ(*loss.value, c.want);
        EXPECT_EQ(loss.source, c.source);
    }
    EXPECT_FALSE(analysis::linkLoss(std::nullopt, {}, {}).value);
}

} // namespace

namespace {

sor::OtdrRawData realTrace(const std::string& name)
{
    sor::SorResult r = sor::ReadSorFile(std::string(TRACELUME_REAL_TRACES_DIR) + "/" + name);
    EXPECT_FALSE(r.error) << name << ": " << r.error.value_or("");
    return std::move(r.record);
}

// Real traces' figures: what they store where it holds, what their samples show
// where they store nothing or plainly too little.
TEST(LinkFigures, RealTraces)
{
    struct Case {
        const char* file;
        double low; // dB: the link's loss as a page prints it
        double high;
        analysis::LossSource source;
    };
    const Case cases[] = {
        {"exfo-maxtester730c.sor", 1.912, 1.912, analysis::LossSource::Stored},
        {"wavetek-mts5100-resaved.sor", 10.5, 11.6, analysis::LossSource::Trace},
        {"emulator-200k-points.sor", 9, 12, analysis::LossSource::Trace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const sor::OtdrRawData record = realTrace(c.file);
        const analysis::LinkFigures figures = analysis::measureLink(record, {});
        const analysis::LinkLoss loss = analysis::linkLoss(record.TotalLoss, figures, {});
        ASSERT_TRUE(loss.value);
        EXPECT_GE(*loss.value, c.low - 1e-9);
        EXPECT_LE(*loss.value, c.high + 1e-9);
        EXPECT_EQ(loss.source, c.source);
    }
    // The EXFO link's fibre: 0.32 dB/km once its connectors are left out (its loss
    // over its length is 0.51 dB/km).
    const analysis::LinkFigures exfo = analysis::measureLink(realTrace("exfo-maxtester730c.sor"), {});
    ASSERT_TRUE(exfo.attenuation);
    EXPECT_NEAR(*exfo.attenuation, 0.32, 0.03);
}

} // namespace
