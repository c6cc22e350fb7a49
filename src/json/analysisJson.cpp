/*
 * Writes an analysis as one JSON object ending in a newline: events, sections, totals and the
 * thresholds used. Measured values pass through number(), which rounds them to three decimals and
 * writes null for a missing one. The writer is driven in order, so each open needs its matching
 * close and each key must be followed by its value.
 */
#include "json/analysisJson.h"

#include "json/jsonWriter.h"

#include <cmath>
#include <optional>

namespace json {

namespace {

std::string rounded(double v)
{
    return jsonNumber(toThousandths(v));
}

std::string rounded(const std::optional<double>& v)
{
    // Dereferencing picks the overload for plain doubles, so this does not call itself.
    return v ? rounded(*v) : "null";
}

void number(Json& j, std::string_view name, const std::optional<double>& v)
{
    j.key(name);
    j.raw(rounded(v));
}

} // namespace

double toThousandths(double v)
{
    // Halves round away from zero: 0.19249 becomes 0.192 and -0.0625 becomes -0.063.
    return std::round(v * 1000) / 1000;
}

std::string analysisJson(const analysis::Analysis& a, const analysis::LinkFigures* link)
{
    Json j;
    j.open('{');
    j.key("Events");
    j.open('[');
    std::int64_t count = 0;
    for (const analysis::Event& e : a.events) {
        j.open('{');
        // Numbers run from 1 in list order and count ghosts too.
        j.field("Number", ++count);
        number(j, "Position", e.position);
        j.field("Kind", std::string(analysis::kindName(e.kind)));
        number(j, "Loss", e.loss);
        number(j, "Reflectance", e.reflectance);
        j.key("Saturated");
        j.raw(e.saturated ? "true" : "false");
        j.key("Ghost");
        j.raw(e.ghost ? "true" : "false");
        j.field("Method", std::string(analysis::methodName(e.method)));
        number(j, "Attenuation", e.attenuation);
        // Without link figures the key is left out altogether, as is "Span" below, so readers must
        // not expect either.
        if (link) {
            j.key("InSpan");
            // A ghost is reported as outside the span even when its position lies within it.
            j.raw(!e.ghost && analysis::inSpan(link->span, e.position) ? "true" : "false");
        }
        j.close('}');
    }
    j.close(']');
    j.key("Sections");
    j.open('[');
    for (const analysis::Section& s : a.sections) {
        j.open('{');
        number(j, "From", s.from);
        number(j, "To", s.to);
        number(j, "Length", s.length);
        number(j, "Loss", s.loss);
        number(j, "Attenuation", s.attenuation);
        j.close('}');
    }
    j.close(']');
    number(j, "FiberLength", a.fiberLength);
    number(j, "TotalLoss", a.totalLoss);
    if (link) {
        j.key("Span");
        j.open('{');
        number(j, "Start", link->span.start);
        number(j, "End", link->span.end);
        number(j, "Length", link->length);
        number(j, "Loss", link->loss);
        number(j, "Attenuation", link->attenuation);
        j.close('}');
    }
    j.key("Thresholds");
    j.open('{');
    // Thresholds are handed over as they are, without the rounding given to measured values here.
    j.field("SpliceLoss", a.thresholds.spliceLoss);
    j.field("Reflectance", a.thresholds.reflectance);
    j.field("EndOfFiber", a.thresholds.endOfFiber);
    j.close('}');
    j.close('}');
    j.out += '\n';
    // The text is a member of `j`, so without the explicit move it would be copied.
    return std::move(j.out);
}

} // namespace json
