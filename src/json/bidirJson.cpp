/*
 * Builds the whole document in memory with one Json writer, which places the commas. Each paired
 * event becomes an object in the order the result holds them, and the link's totals and warnings
 * follow. Measured values go through one helper, so rounding and nulls are handled in one place.
 */
#include "json/bidirJson.h"

#include "json/analysisJson.h"
#include "json/jsonWriter.h"

#include <optional>

namespace json {

namespace {

// Three decimals, as the analysis prints them: a millimetre, a thousandth of a dB.
void number(Json& j, std::string_view name, const std::optional<double>& v)
{
    // The key is written even when the value is absent, so every member appears in each document.
    // A plain double converts to a filled optional here.
    j.key(name);
    j.raw(v ? jsonNumber(toThousandths(*v)) : "null");
}

} // namespace

std::string bidirJson(const bidir::Result& r)
{
    Json j;
    j.open('{');
    j.key("Events");
    j.open('[');
    for (const bidir::PairedEvent& e : r.events) {
        j.open('{');
        number(j, "Position", e.position);
        j.field("Kind", std::string(analysis::kindName(e.kind)));
        number(j, "LossAB", e.lossAB);
        number(j, "LossBA", e.lossBA);
        number(j, "Loss", e.loss);
        number(j, "ReflectanceAB", e.reflectanceAB);
        number(j, "ReflectanceBA", e.reflectanceBA);
        number(j, "Reflectance", e.reflectance);
        j.key("OneSided");
        j.raw(e.oneSided ? "true" : "false");
        j.close('}');
    }
    j.close(']');
    number(j, "FiberLength", r.fiberLength);
    number(j, "FiberLengthAB", r.fiberLengthAB);
    number(j, "FiberLengthBA", r.fiberLengthBA);
    number(j, "TotalLoss", r.totalLoss);
    number(j, "TotalLossAB", r.totalLossAB);
    number(j, "TotalLossBA", r.totalLossBA);
    number(j, "MatchTolerance", r.matchTolerance);
    number(j, "Shift", r.shift);
    j.key("Warnings");
    j.open('[');
    for (const std::string& w : r.warnings)
        j.raw(jsonString(w));
    j.close(']');
    j.close('}');
    j.out += '\n';
    // A member of a local is copied on return unless moved.
    return std::move(j.out);
}

} // namespace json
