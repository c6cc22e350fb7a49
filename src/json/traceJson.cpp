#include "json/traceJson.h"

#include "sor/textParts.h"
#include "text/traceText.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <vector>

namespace json {

namespace {

std::string jsonInt(std::int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A small writer that keeps track of commas.
class Json {
public:
    std::string out;

    void key(std::string_view name)
    {
        comma();
        out += jsonString(name);
        out += ':';
        fresh_ = true;
    }
    void open(char c)
    {
        comma();
        out += c;
        fresh_ = true;
    }
    void close(char c)
    {
        out += c;
        fresh_ = false;
    }
    void raw(const std::string& v)
    {
        comma();
        out += v;
    }

    void field(std::string_view name, const std::string& text) { key(name), raw(jsonString(text)); }
    void field(std::string_view name, double v) { key(name), raw(jsonNumber(v)); }
    void field(std::string_view name, std::int64_t v) { key(name), raw(jsonInt(v)); }
    template <typename T>
    void list(std::string_view name, const std::vector<T>& values)
    {
        key(name);
        open('[');
        for (const T& v : values)
            if constexpr (std::is_same_v<T, double>)
                raw(jsonNumber(v));
            else
                raw(jsonInt(v));
        close(']');
    }

private:
    void comma()
    {
        if (!fresh_)
            out += ',';
        fresh_ = false;
    }
    bool fresh_ = true;
};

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
    j.field("Power", e.Power);
    j.close('}');
}

} // namespace

std::string jsonNumber(double v)
{
    if (!std::isfinite(v))
        return "null";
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

std::string traceJson(const sor::OtdrRawData& d)
{
    Json j;
    j.open('{');
    j.field("FileName", d.FileName);
    j.key("Blocks");
    j.open('{');
    for (const auto& [name, offsets] : d.Blocks)
        j.list(name, offsets);
    j.close('}');
    fixedParams(j, d.FixedParams);
    j.field("TotalLoss", d.TotalLoss);
    j.field("FiberLength", d.FiberLength);
    generalParams(j, d.GeneralParams);
    supplierParams(j, d.SupplierParams);
    j.key("Events");
    j.open('[');
    for (const auto& [number, e] : d.Events)
        event(j, e);
    j.close(']');
    j.field("BellCoreVersion", d.BellCoreVersion);
    j.key("DataPoints");
    j.open('[');
    for (const auto& [x, y] : d.DataPoints) {
        j.open('[');
        j.raw(jsonNumber(x));
        j.raw(jsonNumber(y));
        j.close(']');
    }
    j.close(']');
    j.field("MiscField1", d.MiscField1);
    j.field("MiscField2", d.MiscField2);
    // The texts above keep their bytes; this names the code page that reads the ones
    // that are not UTF-8, as the automatic choice decides it.
    j.field("TextEncoding", std::string(text::encodingInfo(text::traceCodePage(d, text::Encoding::Automatic)).name));
    j.close('}');
    j.out += '\n';
    return std::move(j.out);
}

} // namespace json
