/*
 * Checks what the report form takes out of a trace record and how it reaches the printed report. A
 * record is built by hand or read from a file, formValuesFromTrace turns it into display strings,
 * applyTraceValues copies these into the form's texts, and reportTexts hands them on to the
 * report. Event rows and the strict record time format are tested beside that path. Lengths are
 * stored in units of 1/100000 metre, which the tests scale by hand.
 */
#include "form/traceForm.h"

#include "support/scopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A record with no events, so tests that need an end of fibre add their own. Each call returns a
// fresh one that a test can change freely.
sor::OtdrRawData record()
{
    sor::OtdrRawData r;
    r.GeneralParams.OTDRWavelength = "1550";
    r.GeneralParams.FiberType = "G.652";
    r.GeneralParams.LocationA = "K\xf6ln"; // a Latin-1 byte
    r.GeneralParams.LocationB = "Bonn";
    r.FixedParams.IOR = 1.5;
    // Pulse width and range hold several entries, and the form shows the first of each: "30" and
    // "7.50". The second entries differ so that a wrong index would show.
    r.FixedParams.PulseWidth = {30, 100};
    r.FixedParams.Range = {7.5 * 100000, 1e9};
    r.FixedParams.DateTime = 1700000000;
    r.TotalLoss = 3.034;
    return r;
}

} // namespace

TEST(TraceForm, TheEightValues)
{
    // The record time is printed in local time, so the zone has to be set before the values are
    // made. In UTC 1700000000 is 22:13:20, and the form drops the seconds.
    const testsupport::ScopedTimeZone utc("UTC");
    form::TraceFormValues v = form::formValuesFromTrace(record());
    EXPECT_EQ(v.wavelength, "1550");
    EXPECT_EQ(v.ior, "1.500000");
    EXPECT_EQ(v.pulseWidth, "30");
    EXPECT_EQ(v.fiberType, "G.652 (Standard Singlemode)");
    EXPECT_EQ(v.locationStart, QString::fromUtf8("K\xc3\xb6ln"));
    EXPECT_EQ(v.locationEnd, "Bonn");
    EXPECT_EQ(v.fiberLength, "") << "no end-of-fibre event: the user types the length";
    EXPECT_EQ(v.scanRange, "7.50");
    EXPECT_EQ(v.recordTime, "2023/11/14 22:13");
    // Two decimals and the unit: 3.034 becomes "3.03 dB".
    EXPECT_EQ(v.totalLoss, "3.03 dB");

    // Without fixed parameters the fields that need them stay empty.
    sor::OtdrRawData bare;
    form::TraceFormValues b = form::formValuesFromTrace(bare);
    EXPECT_EQ(b.pulseWidth, "");
    EXPECT_EQ(b.fiberLength, "");
    EXPECT_EQ(b.recordTime, "");
    EXPECT_EQ(b.ior, "0.000000");
    EXPECT_EQ(b.fiberType, "Reserved/Other (  )");
    EXPECT_EQ(b.totalLoss, ""); // a summary without a total loss stores 0
}

TEST(TraceForm, TotalLossReachesTheReportTexts)
{
    form::FormTexts texts;
    // The project does not come from a trace, so applying trace values must leave it as the user
    // typed it.
    texts.project = "kept";
    form::applyTraceValues(texts, form::formValuesFromTrace(record()));
    const report::ReportTexts t = form::reportTexts(texts);
    EXPECT_EQ(t.totalLoss, "3.03 dB");
    EXPECT_EQ(t.project, "kept");
    EXPECT_EQ(t.wavelength, "1550");
}

TEST(TraceForm, EventRowsAreSortedByNumber)
{
    sor::OtdrRawData r;
    // Numbers go in as 3, 1, 2, and each event's position follows its number: event 2 is stored at
    // 200000 and must come out as 2 metres.
    for (int n : {3, 1, 2}) {
        sor::OTDREvent e;
        e.EventNumber = n;
        e.EventLocM = n * 100000.0;
        e.EventType = "0F9999LS";
        e.SpliceLoss = 0.1 * n;
        e.RefLoss = -40;
        r.Events[n] = e;
    }
    auto rows = form::eventRowsFromTrace(r);
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].No, i + 1);
        EXPECT_DOUBLE_EQ(rows[i].PositionM, i + 1);
    }
    EXPECT_EQ(rows[0].Type, "0F9999LS");
    EXPECT_EQ(rows[2].ReflectdB, -40);
}

// A reflectance above 0 dB is kept as stored and marked for the report's footnote.
TEST(TraceForm, EventRowsMarkAReflectanceNoInstrumentCanMeasure)
{
    sor::OtdrRawData r;
    // Event n takes entry n - 1. Exactly 0 dB still passes and a missing reflectance is not
    // marked, so row 2 with 4.014 is the one flagged.
    const std::optional<double> stored[] = {-40.0, 0.0, 4.014, std::nullopt};
    for (int n = 1; n <= 4; ++n) {
        sor::OTDREvent e;
        e.EventNumber = n;
        e.EventType = "1F9999LS";
        e.RefLoss = stored[n - 1];
        r.Events[n] = e;
    }
    const auto rows = form::eventRowsFromTrace(r);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].ReflectdB, 4.014);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i].ReflectImplausible, i == 2) << i;
}

TEST(TraceForm, RecordTimeIsReadStrictly)
{
    const struct {
        const char* text;
        const char* parsed; // "" when it must not parse
    } cases[] = {
        {"2023/11/14 22:13", "2023-11-14T22:13:00Z"},
        {"2024/02/29 7:05", "2024-02-29T07:05:00Z"}, // one-digit hour, leap day
        {"2023/02/29 07:05", ""},                    // no such day
        {"2024/1/05 10:00", ""},                     // one-digit month
        {"2024/13/05 10:00", ""},
        {"2024/01/05 24:00", ""},
        {"2024/01/05 10:60", ""},
        {"2024/01/05 10:00:00", ""}, // seconds
        {" 2024/01/05 10:00", ""},
        {"0000/00/00 00:00", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto t = form::parseRecordTime(c.text);
        if (*c.parsed == '\0') {
            EXPECT_FALSE(t) << c.text;
        } else {
            ASSERT_TRUE(t) << c.text;
            EXPECT_EQ(t->toString(Qt::ISODate).toStdString(), c.parsed);
            // Formatting writes the hour with two digits, so "7:05" comes back as "07:05". The
            // other accepted text must return unchanged.
            EXPECT_EQ(form::formatRecordTime(*t), QString(c.text).replace(" 7:", " 07:"));
        }
    }
}

TEST(TraceForm, FiberLengthIsTheNearestEndOfFiber)
{
    sor::OtdrRawData r = record();
    // An "E" as the second character of the type marks an end of fibre. The event at 1200 m is
    // nearer but has an "F", and of the two ends 2500.125 wins over 4821.504 although it is listed
    // later. The half is rounded up, to "2500.13".
    const struct {
        double metres;
        const char* type;
    } events[] = {{0, "1F9999LS"}, {4821.504, "1E9999LS"}, {1200.0, "0F9999LS"}, {2500.125, "1E99992P"}};
    std::int64_t n = 1;
    for (const auto& e : events) {
        sor::OTDREvent ev;
        ev.EventNumber = n;
        // Positions in a record are scaled, so metres are multiplied up before they are stored.
        ev.EventLocM = e.metres * sor::kScaledPerMetre;
        ev.EventType = e.type;
        r.Events[n++] = ev;
    }
    const form::TraceFormValues v = form::formValuesFromTrace(r);
    EXPECT_EQ(v.fiberLength, "2500.13");
    EXPECT_EQ(v.scanRange, "7.50");
    form::FormTexts texts;
    form::applyTraceValues(texts, v);
    // The length and range must pass through the form to the report without being formatted again.
    const report::ReportTexts printed = form::reportTexts(texts);
    EXPECT_EQ(printed.fiberLength, "2500.13");
    EXPECT_EQ(printed.scanRange, "7.50");
}

TEST(TraceForm, FiberLengthOfRealTraces)
{
    // An empty expected length means the form must leave the field blank for that trace instead of
    // offering a number.
    const struct {
        const char* file;
        const char* fiberLength;
    } cases[] = {
        {"exfo-maxtester730c.sor", "3739.22"},   {"optixs-sample1310-lowdr.sor", "17065.41"},
        {"noyes-ofl280.sor", "3734.42"},         {"anritsu-cma4500-genparams.sor", ""},
        {"iit-mtp6000-cyrillic.sor", "3337.55"}, // ends in a "D": an end the user moved
    };
    for (const auto& c : cases) {
        const sor::SorResult loaded = sor::ReadSorFile(std::string(TRACELUME_REAL_TRACES_DIR "/") + c.file);
        ASSERT_FALSE(loaded.error) << c.file << ": " << *loaded.error;
        EXPECT_EQ(form::formValuesFromTrace(loaded.record).fiberLength.toStdString(), c.fiberLength) << c.file;
    }
}
