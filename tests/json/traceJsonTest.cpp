/*
 * Checks how a trace record is written as JSON, from single numbers, strings and times up to whole
 * documents. Whole documents are made with traceJson and searched for the expected members, so the
 * tests do not depend on the order of the rest. Writing to a stream must give the same bytes as
 * traceJson and must report a failed write. The number format is also compared with std::to_chars
 * over a large set of values.
 */
#include "json/traceJson.h"

#include "support/scopedTimeZone.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

TEST(TraceJson, Numbers)
{
    // JSON has no infinity or NaN, so both are written as null.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1550, "1550"},
        {0.1, "0.1"},
        {-38.5, "-38.5"},
        {1.4682000000000001e-05, "1.4682000000000001e-05"}, // shortest text that reads back the same
        {INFINITY, "null"},
        {NAN, "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::jsonNumber(c.value), c.text) << c.value;
}

TEST(TraceJson, TextsKeepEveryByte)
{
    // The bytes are std::string because one case holds a NUL. Its length of 3 is given explicitly,
    // as a plain literal would end at the "a".
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"Site A", "\"Site A\""},
        {"K\xc3\xb6ln", "\"K\xc3\xb6ln\""},                           // valid UTF-8 as it stands
        {"K\xf6ln", "\"K\xc3\xb6ln\""},                               // a Latin-1 byte becomes U+00F6
        {"\xc1\xe0\xe7\xe0", "\"\xc3\x81\xc3\xa0\xc3\xa7\xc3\xa0\""}, // Windows-1251 bytes, one character each
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"q\"\\\n", "\"q\\\"\\\\\\u000a\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::jsonString(c.bytes), c.json);
}

TEST(TraceJson, LocalTimeCarriesItsOffset)
{
    {
        // The block ends the Berlin object before the UTC one is made, so the two zones do not
        // overlap.
        const testsupport::ScopedTimeZone berlin("Europe/Berlin");
        // 1700000000 is 22:13:20 UTC. Berlin adds one hour in November and two in July, so the
        // pair covers both offsets.
        EXPECT_EQ(json::localIsoTime(1700000000), "2023-11-14T23:13:20+01:00");
        EXPECT_EQ(json::localIsoTime(1690000000), "2023-07-22T06:26:40+02:00");
    }
    const testsupport::ScopedTimeZone utc("UTC");
    EXPECT_EQ(json::localIsoTime(0), "1970-01-01T00:00:00+00:00");
}

TEST(TraceJson, SpansChecksumAndUnknownPositions)
{
    sor::OtdrRawData r;
    // Of the three numbers in a span the JSON keeps the first and the last: {408, 418, 574} is
    // written as [408,574].
    r.BlockSpans["KeyEvents"] = {408, 418, 574};
    r.BlockSpans["Map"] = {0, 4, 170};
    r.ORL = 24.516;
    sor::OTDREvent e;
    e.EventNumber = 2;
    e.EventLocM = NAN; // an event whose time is unknown
    r.Events[2] = e;
    const struct {
        // The checksum has three states, and an unset one must be null, not false.
        std::optional<bool> ok;
        const char* text;
    } cases[] = {{true, "\"ChecksumOk\":true"}, {false, "\"ChecksumOk\":false"}, {std::nullopt, "\"ChecksumOk\":null"}};
    for (const auto& c : cases) {
        r.ChecksumOk = c.ok;
        const std::string doc = json::traceJson(r);
        EXPECT_NE(doc.find(c.text), std::string::npos) << doc;
        EXPECT_NE(doc.find("\"BlockSpans\":{\"KeyEvents\":[408,574],\"Map\":[0,170]}"), std::string::npos) << doc;
        EXPECT_NE(doc.find("\"ORL\":24.516"), std::string::npos) << doc;
        EXPECT_NE(doc.find("\"EventLocM\":null"), std::string::npos) << doc;
    }
}

// A value the trace does not hold is null, never a 0 that reads as measured.
TEST(TraceJson, NoValueIsNull)
{
    // The event and the record are left without a reflectance, total loss, ORL or length, which
    // must not be confused with a measured zero.
    sor::OtdrRawData r;
    sor::OTDREvent e;
    e.EventNumber = 1;
    e.EventType = "0F9999LS";
    r.Events[1] = e;
    std::string doc = json::traceJson(r);
    for (const char* member : {"\"RefLoss\":null", "\"TotalLoss\":null", "\"ORL\":null", "\"FiberLength\":null"})
        EXPECT_NE(doc.find(member), std::string::npos) << member << doc;

    r.Events[1].RefLoss = -40.574;
    // The comma in the expected text proves that the number ends at 6.39, with no stray digits
    // after it.
    r.TotalLoss = 6390 / 1000.0;
    r.FiberLength = 1706541047.993;
    doc = json::traceJson(r);
    for (const char* member : {"\"RefLoss\":-40.574", "\"TotalLoss\":6.39,", "\"FiberLength\":1706541047.993"})
        EXPECT_NE(doc.find(member), std::string::npos) << member << doc;
}

TEST(TraceJson, WrittenAsItIsMadeAndWriteFailuresSaid)
{
    const sor::SorResult demo = sor::ReadSorFile(TRACELUME_SAMPLES_DIR "/demo.sor");
    ASSERT_FALSE(demo.error);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(json::writeTraceJson(demo.record, file), std::nullopt);
    // The stream was just written, so it has to be repositioned before it may be read, and reading
    // must start at its first byte.
    std::rewind(file);
    std::string written;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        written.append(buffer, n);
    std::fclose(file);
    EXPECT_EQ(written, json::traceJson(demo.record));

    // Linux offers /dev/full as a device on which writes fail for lack of space. The output is
    // buffered, so the failure may appear at a flush, yet it must be known when writeTraceJson
    // returns, before the file is closed.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full here";
    const auto error = json::writeTraceJson(demo.record, full);
    std::fclose(full);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "No space left on device");
}

TEST(TraceJson, NumbersAsTheShortestRoundTripText)
{
    // The fast path for values of three decimals must write exactly what to_chars writes.
    const auto reference = [](double v) {
        // Without a precision to_chars writes the shortest text that reads back as the same
        // double, at most 24 characters. It adds no terminating NUL, so r.ptr gives the end.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    std::vector<double> values = {0.001,    0.01,      0.1,        1,         10,     100,        1000,  1e4,
                                  1e5,      1e6,       1e7,        1e9,       1e11,   999999.999, 0.05,  -0.5,
                                  -12.345,  123456.7,  1234567.89, 47.1,      -0.001, 5.2e-3,     3e-3,  2500000,
                                  12000000, 120000000, 0.125,      999999999, 1e-4,   -0.0,       1e300, 1.0 / 3};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::uint64_t state = 42;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Dropping 11 bits leaves 53, which a double holds exactly.
        return state >> 11;
    };
    for (int i = 0; i < 200000; ++i) {
        // k runs from -1e12 to just under 1e12. Dividing by a power of ten from 0 to 9, rounding,
        // and dividing by 1000 gives values of at most three decimals with sizes from about 1e9
        // down to below 1, the kind the fast path is for.
        const auto k = static_cast<double>(next() % 2000000000000ULL) - 1e12;
        values.push_back(std::round(k / std::pow(10.0, static_cast<double>(next() % 10))) / 1000);
        // 53 bits divided by 2^40 give values below 8192 with up to 40 binary places, most of
        // which need more than three decimals.
        values.push_back(static_cast<double>(next()) / static_cast<double>(1ULL << 40));
    }
    // ASSERT ends the test at the first mismatch instead of reporting up to 400,000 of them.
    for (const double v : values)
        ASSERT_EQ(json::jsonNumber(v), reference(v)) << v;
}
