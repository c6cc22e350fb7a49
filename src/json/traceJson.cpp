#include "json/traceJson.h"

#include "json/jsonWriter.h"
#include "sor/textParts.h"
#include "sor/traceText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace json {

namespace {

void fixedParams(Json& j, const sor::FixInfo& f)
{
    j.key("FixedParams");
    j.open('{');
    j.key("DateTime");
    j.raw(f.DateTime ? jsonInt(*f.DateTime) : "null");
    j.key("DateTimeLocal");
    j.raw(f.DateTime ? jsonString(localIsoTime(*f.DateTime)) : "null");
    j.field("Unit", f.Unit);
    j.field("ActualWL", f.ActualWL);
    j.field("PulseWidthNo", f.PulseWidthNo);
    j.list("PulseWidth", f.PulseWidth);
    j.list("SampleQTY", f.SampleQTY);
    j.field("IOR", f.IOR);
    j.field("RefIndex", f.RefIndex);
    j.field("FiberSpeed", f.FiberSpeed);
    j.list("Resolution", f.Resolution);
    j.field("Backscattering", f.Backscattering);
    j.field("Averaging", f.Averaging);
    j.field("AveragingTime", f.AveragingTime);
    j.list("Range", f.Range);
    j.field("AO", f.AO);
    j.field("AOD", f.AOD);
    j.close('}');
}

void generalParams(Json& j, const sor::GenParam& g)
{
    j.key("GeneralParams");
    j.open('{');
    j.field("CableID", g.CableID);
    j.field("Lang", g.Lang);
    j.field("FiberID", g.FiberID);
    j.field("LocationA", g.LocationA);
    j.field("LocationB", g.LocationB);
    j.field("BuildCondition", g.BuildCondition);
    j.field("Comment", g.Comment);
    j.field("CableCode", g.CableCode);
    j.field("Operator", g.Operator);
    j.field("FiberType", g.FiberType);
    j.field("OTDRWavelength", g.OTDRWavelength);
    j.close('}');
}

void supplierParams(Json& j, const sor::SupParam& s)
{
    j.key("SupplierParams");
    j.open('{');
    j.field("OTDRSupplier", s.OTDRSupplier);
    j.field("OTDRName", s.OTDRName);
    j.field("OTDRsn", s.OTDRsn);
    j.field("OTDRModuleName", s.OTDRModuleName);
    j.field("OTDRModuleSN", s.OTDRModuleSN);
    j.field("OTDRswVersion", s.OTDRswVersion);
    j.field("OTDROtherInfo", s.OTDROtherInfo);
    j.close('}');
}

void event(Json& j, const sor::OTDREvent& e)
{
    j.open('{');
    j.field("EventType", e.EventType);
    j.field("EventLocM", e.EventLocM);
    j.field("EventNumber", e.EventNumber);
    j.field("Slope", e.Slope);
    j.field("SpliceLoss", e.SpliceLoss);
    j.field("RefLoss", e.RefLoss);
    j.field("EndOfPreviousEvent", e.EndOfPreviousEvent);
    j.field("BegOfCurrentEvent", e.BegOfCurrentEvent);
    j.field("EndOfCurrentEvent", e.EndOfCurrentEvent);
    j.field("BegOfNextEvent", e.BegOfNextEvent);
    j.field("PeakCurrentEvent", e.PeakCurrentEvent);
    j.field("Comment", e.Comment);
    // No trace stores an event's power; the member stays in the dump for the readers
    // of earlier dumps.
    j.field("Power", 0.0);
    j.close('}');
}

} // namespace

namespace {

// The shortest round-trip text of a value with at most three decimals (every
// sample and most distances of a trace), as std::to_chars writes it, in a
// fraction of its time; nullopt for other values. A decimal of at most 15
// significant digits is the only one of its length that reads back as the same
// double, so when it does it is the shortest; to_chars then prefers the fixed
// form unless the scientific one is shorter.
std::optional<std::string> threeDecimals(double v)
{
    if (v == 0 || !(std::fabs(v) < 1e12))
        return std::nullopt;
    const double scaled = std::round(v * 1000);
    if (scaled / 1000 != v)
        return std::nullopt;
    const bool negative = scaled < 0;
    auto k = static_cast<std::uint64_t>(std::fabs(scaled));
    char digits[24];
    int n = 0;
    while (k > 0) {
        digits[n++] = static_cast<char>('0' + k % 10);
        k /= 10;
    }
    // digits[] holds the value in thousandths, least significant first.
    int decimals = 3;
    int first = 0;
    while (decimals > 0 && first < n && digits[first] == '0') {
        ++first;
        --decimals;
    }
    const int significantEnd = n; // exclusive, most significant digit at n - 1
    int significantStart = first;
    while (significantStart < significantEnd && digits[significantStart] == '0')
        ++significantStart;
    const int significant = significantEnd - significantStart;
    const int intDigits = std::max(n - 3, 0);
    const int exponent = n - 1 - 3;
    const int fixedLength = (negative ? 1 : 0) + (intDigits > 0 ? intDigits : 1) + (decimals > 0 ? 1 + decimals : 0);
    const int expDigits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientificLength = (negative ? 1 : 0) + significant + (significant > 1 ? 1 : 0) + 2 + expDigits;
    if (fixedLength > scientificLength)
        return std::nullopt;
    char text[32];
    char* out = text;
    if (negative)
        *out++ = '-';
    if (intDigits == 0)
        *out++ = '0';
    for (int i = n - 1; i >= 3; --i)
        *out++ = digits[i];
    if (decimals > 0) {
        *out++ = '.';
        for (int i = 2; i >= 3 - decimals; --i)
            *out++ = i < n ? digits[i] : '0';
    }
    return std::string(text, out);
}

} // namespace

std::string jsonNumber(double v)
{
    if (!std::isfinite(v))
        return "null";
    if (auto fast = threeDecimals(v))
        return std::move(*fast);
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string jsonString(std::string_view bytes)
{
    const std::string text = sor::bytesAsUtf8(bytes); // only ASCII needs escaping from here on
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += c; // no byte of a multi-byte character is below 0x80
        }
    }
    out += '"';
    return out;
}

std::string localIsoTime(std::int64_t secondsSinceEpoch)
{
    auto t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    long offset = local.tm_gmtoff / 60;
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return std::string(buf, n) + zone;
}

namespace {

void emit(Json& j, const sor::OtdrRawData& d)
{
    j.open('{');
    j.field("FileName", d.FileName);
    j.key("Blocks");
    j.open('{');
    for (const auto& [name, offsets] : d.Blocks)
        j.list(name, offsets);
    j.close('}');
    // Where each block's bytes were taken from: [start, end).
    j.key("BlockSpans");
    j.open('{');
    for (const auto& [name, span] : d.BlockSpans)
        j.list(name, std::vector<std::int64_t>{span.header, span.end});
    j.close('}');
    fixedParams(j, d.FixedParams);
    j.field("TotalLoss", d.TotalLoss);
    j.field("ORL", d.ORL);
    j.field("FiberLength", d.FiberLength);
    generalParams(j, d.GeneralParams);
    supplierParams(j, d.SupplierParams);
    j.key("Events");
    j.open('[');
    for (const auto& [number, e] : d.Events)
        event(j, e);
    j.close(']');
    j.field("BellCoreVersion", d.BellCoreVersion);
    j.key("ChecksumOk");
    j.raw(d.ChecksumOk ? (*d.ChecksumOk ? "true" : "false") : "null");
    j.key("DataPoints");
    j.open('[');
    for (const auto& [x, y] : d.DataPoints) {
        j.open('[');
        j.raw(jsonNumber(x));
        j.raw(jsonNumber(y));
        j.close(']');
        j.drain();
    }
    j.close(']');
    j.field("MiscField1", d.MiscField1);
    j.field("MiscField2", d.MiscField2);
    // The texts above keep their bytes; this names the code page that reads the ones
    // that are not UTF-8, as the automatic choice decides it.
    j.field("TextEncoding", std::string(text::encodingInfo(sor::traceCodePage(d, text::Encoding::Automatic)).name));
    j.close('}');
    j.out += '\n';
}

} // namespace

std::string traceJson(const sor::OtdrRawData& d)
{
    Json j;
    emit(j, d);
    return std::move(j.out);
}

std::optional<std::string> writeTraceJson(const sor::OtdrRawData& d, std::FILE* file)
{
    errno = 0;
    Json j(file);
    emit(j, d);
    j.drain(true);
    if (j.error() == 0 && (std::fflush(file) != 0 || std::ferror(file)))
        return std::string(std::strerror(errno != 0 ? errno : EIO));
    if (j.error() != 0)
        return std::string(std::strerror(j.error()));
    return std::nullopt;
}

} // namespace json
