// The measurement fields that take numbers only, and a new IOR's effect on distances.
#include "form/measurementFields.h"

#include "form/traceForm.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using form::NumericField;

struct FieldCase {
    NumericField field;
    const char* text;
    bool accepted;
};

TEST(MeasurementFields, NumbersOnlyWithinSenseAndAReasonOtherwise)
{
    // The group index may be exactly 1 but not below it, and 14682, a value that lost its point,
    // is too large. Blanks around a number are ignored; a unit, an exponent or a sign is refused.
    const FieldCase cases[] = {
        {NumericField::Wavelength, "1550", true}, {NumericField::Wavelength, " 1310.5 ", true},
        {NumericField::Wavelength, "", true}, // a trace may store none
        {NumericField::Wavelength, "abc", false}, {NumericField::Wavelength, "1550 nm", false},
        {NumericField::Wavelength, "0", false},   {NumericField::Wavelength, "1e3", false},
        {NumericField::Ior, "1.468200", true},    {NumericField::Ior, "1", true},
        {NumericField::Ior, "thirty", false},     {NumericField::Ior, "1,4682", false},
        {NumericField::Ior, "0.98", false},       {NumericField::Ior, "14682", false},
        {NumericField::PulseWidth, "30", true},   {NumericField::PulseWidth, "2.5", true},
        {NumericField::PulseWidth, "-30", false}, {NumericField::PulseWidth, "30ns", false},
        {NumericField::PulseWidth, "nan", false},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto problem = form::numericFieldProblem(c.field, QString::fromUtf8(c.text));
        EXPECT_EQ(!problem.has_value(), c.accepted) << problem.value_or("").toStdString();
        EXPECT_FALSE(problem && problem->isEmpty()) << "a reason says something";
        // Accepted is not the same as having a value: an empty wavelength is no problem, yet there
        // is no number to return.
        EXPECT_EQ(form::numericFieldValue(c.field, QString::fromUtf8(c.text)).has_value(),
                  c.accepted && !QString::fromUtf8(c.text).trimmed().isEmpty());
    }
    EXPECT_TRUE(form::numericFieldProblem(NumericField::Ior, "1,4682")->contains("\".\""))
        << "a comma is told apart from other text";
}

// A trace measured with group index 1.5: a sample every 10 m, an event at 3000 m.
sor::OtdrRawData measuredAt15()
{
    sor::OtdrRawData r;
    r.FixedParams.IOR = 1.5;
    // About 199.86 m/us, times 100000.
    r.FixedParams.FiberSpeed = 299792458.0 / 1.5 / 1e6 * 100000; // m/us, scaled
    r.FixedParams.Resolution = {10 * sor::kScaledPerMetre};
    r.FixedParams.Range = {5000 * sor::kScaledPerMetre};
    r.FixedParams.AOD = -20;
    // 501 samples from 0 to 5000 m, falling by 0.0002 dB a metre to -1 dB at the end.
    for (int i = 0; i <= 500; ++i)
        r.DataPoints.emplace_back(i * 10 * sor::kScaledPerMetre, -0.0002 * i * 10);
    sor::OTDREvent end;
    end.EventNumber = 1;
    end.EventType = "1E9999LS";
    end.EventLocM = 3000 * sor::kScaledPerMetre;
    r.Events[1] = end;
    r.FiberLength = end.EventLocM;
    return r;
}

TEST(MeasurementFields, AnotherIorKeepsEveryTravelTimeAndSoScalesEveryDistance)
{
    const sor::OtdrRawData stored = measuredAt15();
    // Every distance is multiplied by old index over new, 1.5 / 1.4682, so the event at 3000 m
    // moves to about 3064.98 m.
    const sor::OtdrRawData scaled = form::withGroupIndex(stored, 1.4682);
    // What the instrument measured is the time: distance times group index stays.
    const auto sameTime = [](double before, double after) { EXPECT_NEAR(after * 1.4682, before * 1.5, 1e-6); };
    ASSERT_EQ(scaled.DataPoints.size(), stored.DataPoints.size());
    // Every 50th sample is enough to see the scaling, and the steps include both the first and the
    // last.
    for (std::size_t i = 0; i < stored.DataPoints.size(); i += 50) {
        sameTime(stored.DataPoints[i].first, scaled.DataPoints[i].first);
        EXPECT_EQ(scaled.DataPoints[i].second, stored.DataPoints[i].second) << "levels do not move";
    }
    sameTime(stored.Events.at(1).EventLocM, scaled.Events.at(1).EventLocM);
    sameTime(*stored.FiberLength, *scaled.FiberLength);
    sameTime(stored.FixedParams.Range[0], scaled.FixedParams.Range[0]);
    sameTime(stored.FixedParams.Resolution[0], scaled.FixedParams.Resolution[0]);
    sameTime(stored.FixedParams.AOD, scaled.FixedParams.AOD);
    // Speed is inversely proportional to the index, so it grows by the same factor as the
    // distances and passes the same check.
    sameTime(stored.FixedParams.FiberSpeed, scaled.FixedParams.FiberSpeed);
    EXPECT_EQ(scaled.FixedParams.IOR, 1.4682);

    // The form shows the new length; going back to the stored IOR gives the stored trace.
    EXPECT_EQ(form::formValuesFromTrace(scaled).fiberLength, QString::asprintf("%.2f", 3000 * 1.5 / 1.4682));
    const sor::OtdrRawData back = form::withGroupIndex(scaled, 1.5);
    // Scaling there and back rounds twice, so the result is compared within a tolerance.
    EXPECT_NEAR(back.Events.at(1).EventLocM, stored.Events.at(1).EventLocM, 1e-6);

    // Nothing to scale from, or nothing sensible to scale to: unchanged.
    sor::OtdrRawData noIor = stored;
    // With no stored index there is no ratio to form, so the distances must come back exactly as
    // they were.
    noIor.FixedParams.IOR = 0;
    EXPECT_EQ(form::withGroupIndex(noIor, 1.4682).Events.at(1).EventLocM, stored.Events.at(1).EventLocM);
    // NaN needs its own case because every ordered comparison with it is false, so a range check
    // can let it slip through.
    for (double wrong : {0.0, -1.5, 14682.0, std::nan("")})
        EXPECT_EQ(form::withGroupIndex(stored, wrong).Events.at(1).EventLocM, stored.Events.at(1).EventLocM) << wrong;
}

TEST(MeasurementFields, FibreIdAndCommentAreReadForTheWindowTrimmed)
{
    sor::OtdrRawData r;
    r.GeneralParams.FiberID = "Fiber8  ";
    // On its own this byte is not valid UTF-8, so the "é" expected below appears only if the
    // encoding passed to formValuesFromTrace is really used.
    r.GeneralParams.Comment = " span 3 \xe9"; // a Latin-1 byte
    const form::TraceFormValues v = form::formValuesFromTrace(r, text::Encoding::Windows1252);
    // The blanks that pad the stored id must not reach the window, and the same goes for the one
    // in front of the comment.
    EXPECT_EQ(v.fiberNo, "Fiber8");
    EXPECT_EQ(v.remarks, QString::fromUtf8("span 3 é"));
}

} // namespace
