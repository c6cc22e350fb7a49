#include "profile/verdict.h"

#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"
#include "sor/traceText.h"
#include "text/plainText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace profile {

namespace {

using text::trimmed;

// Values are stored to 0.001 dB; a limit typed as 0.30 must pass a stored 0.300
// whatever the binary rounding of either.
constexpr double kEqualWithin = 1e-6;
constexpr double kMinMatchTolerance = 1.0; // m, our own floor for traces without pulse width or spacing

// The trace's wavelength in whole nm, as profiles name theirs.
std::optional<int> wholeWavelength(const sor::OtdrRawData& r)
{
    if (const auto nm = sor::wavelengthNm(r))
        return static_cast<int>(std::lround(*nm));
    return std::nullopt;
}

std::optional<double> storedSlope(double slope)
{
    // 0 is what instruments store for a section they did not measure.
    return std::isfinite(slope) && slope != 0 ? std::optional<double>(slope) : std::nullopt;
}

Check check(Quantity quantity, double value, double limit, bool atLeast)
{
    Check c;
    c.quantity = quantity;
    c.value = value;
    c.limit = limit;
    c.atLeast = atLeast;
    c.margin = atLeast ? value - limit : limit - value;
    c.pass = c.margin >= -kEqualWithin;
    return c;
}

std::string unit(Quantity q)
{
    switch (q) {
    case Quantity::Attenuation:
        return " dB/km";
    case Quantity::FiberLength:
        return " m";
    default:
        return " dB";
    }
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // Zero has no sign: a limit of -0, or a value that rounds to zero, prints as 0.00.
    std::string shown = text;
    if (shown.starts_with('-') && shown.find_first_not_of("0.", 1) == std::string::npos)
        shown.erase(0, 1);
    return shown;
}

} // namespace

namespace {

// Metres with a comma between thousands: "2,169", or "2,169.4" with a decimal.
std::string groupedMetres(double metres, bool decimal = false)
{
    if (!std::isfinite(metres))
        return "?";
    const double scale = decimal ? 10 : 1;
    const long long steps = std::llround(std::min(std::abs(metres), 1e15) * scale);
    std::string digits = std::to_string(steps / static_cast<long long>(scale));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    if (decimal)
        digits += "." + std::to_string(steps % 10);
    return (metres < 0 && steps != 0 ? "-" : "") + digits;
}

} // namespace

std::string metresText(double metres)
{
    return groupedMetres(metres) + " m";
}

std::string decibels(double value)
{
    return fixed(value, 2);
}

std::string quantityName(Quantity q)
{
    switch (q) {
    case Quantity::SpliceLoss:
        return "splice loss";
    case Quantity::ConnectorLoss:
        return "connector loss";
    case Quantity::Reflectance:
        return "reflectance";
    case Quantity::Attenuation:
        return "attenuation";
    case Quantity::TotalLoss:
        return "total loss";
    case Quantity::Orl:
        return "ORL";
    case Quantity::FiberLength:
        return "fibre length";
    }
    return {};
}

std::string checkText(const Check& c)
{
    std::string where;
    if (c.at && c.to)
        where = " from " + groupedMetres(*c.at) + " to " + metresText(*c.to);
    else if (c.at && std::isfinite(*c.at))
        where = " at " + metresText(*c.at);
    else if (c.at)
        where = " at a place the trace does not give";
    std::string value, limit;
    if (c.quantity == Quantity::FiberLength) {
        // Whole metres, or a decimal where those would show a failing length equal to its limit.
        const bool decimal = groupedMetres(c.value) == groupedMetres(c.limit);
        value = groupedMetres(c.value, decimal) + " m";
        limit = groupedMetres(c.limit, decimal) + " m";
    } else {
        // Two decimals, or three where two would show a failing value equal to its limit.
        int decimals = 2;
        if (fixed(c.value, 2) == fixed(c.limit, 2))
            decimals = 3;
        value = fixed(c.value, decimals) + unit(c.quantity);
        limit = fixed(c.limit, decimals) + unit(c.quantity);
    }
    const char* relation = c.pass ? (c.atLeast ? " >= " : " <= ") : (c.atLeast ? " < " : " > ");
    return quantityName(c.quantity) + where + " " + value + relation + limit;
}

std::string bendText(const Bend& b)
{
    return "macrobend at " + metresText(b.position) + " " + decibels(b.longerLoss) + " dB at " +
           std::to_string(b.longer) + " nm, " + decibels(b.shorterLoss) + " dB at " + std::to_string(b.shorter) + " nm";
}

bool isPlausibleOrl(double dB)
{
    return std::isfinite(dB) && dB >= kLeastPlausibleOrl;
}

TraceFacts traceFacts(const sor::OtdrRawData& r, text::Encoding encoding, const sor::Cords& cords)
{
    TraceFacts f;
    const text::Encoding codePage = sor::traceCodePage(r, encoding);
    const auto field = [codePage](const std::string& bytes) { return trimmed(text::decodeText(bytes, codePage)); };
    f.fiber = {field(r.GeneralParams.CableID), field(r.GeneralParams.FiberID), field(r.GeneralParams.LocationA),
               field(r.GeneralParams.LocationB)};
    f.wavelength = wholeWavelength(r);
    const sor::LinkEvents parts = sor::linkEvents(r, cords);
    if (parts.launch && std::isfinite(parts.launch->EventLocM))
        f.start = std::max(0.0, sor::eventMetres(*parts.launch));
    if (cords.launch > 0)
        f.start = parts.span.start;
    // In order of position; an event the trace cannot place still counts, last.
    std::vector<const sor::OTDREvent*> linkByPosition = parts.link;
    const auto place = [](const sor::OTDREvent* e) {
        return std::isfinite(e->EventLocM) ? e->EventLocM : std::numeric_limits<double>::infinity();
    };
    std::stable_sort(linkByPosition.begin(), linkByPosition.end(),
                     [&](const sor::OTDREvent* a, const sor::OTDREvent* b) { return place(a) < place(b); });
    for (const sor::OTDREvent* e : linkByPosition) {
        LinkEvent link;
        link.number = e->EventNumber;
        link.position = sor::eventMetres(*e);
        link.reflective = sor::isReflective(e->EventType);
        link.connector = link.reflective || e == parts.spanStart || e == parts.spanEnd;
        link.loss = std::isfinite(e->SpliceLoss) ? e->SpliceLoss : 0;
        // Above 0 dB no instrument can measure a reflectance: it is not judged.
        link.reflectance = sor::measuredReflectance(*e);
        link.attenuationInto = storedSlope(e->Slope);
        f.events.push_back(link);
    }
    if (const sor::OTDREvent* end = sor::fiberEndEvent(r)) {
        f.end = sor::eventMetres(*end);
        f.endAttenuation = storedSlope(end->Slope);
        f.length = f.end;
    }
    if (cords.receive > 0 && parts.span.end) {
        // The receive cord's fibre is no section of the link: the last section ends at
        // the span's end, and its attenuation is stored at the cord's first event.
        f.end = parts.span.end;
        f.endAttenuation.reset();
    }
    if (cords.any() && f.end)
        f.length = *f.end - f.start;
    if (r.TotalLoss && std::isfinite(*r.TotalLoss))
        f.totalLoss = r.TotalLoss;
    f.unjudged = sor::missingDistances(r.FixedParams);
    if (r.ORL && isPlausibleOrl(*r.ORL))
        f.orl = r.ORL;

    // One pulse (its length in the fibre, halved for the round trip) or three
    // samples, whichever is longer: closer than that, two events cannot be told apart.
    double tolerance = std::max(kMinMatchTolerance, sor::pulseLengthMetres(r.FixedParams));
    if (const auto spacing = sor::sampleSpacingMetres(r.FixedParams); spacing && std::isfinite(*spacing))
        tolerance = std::max(tolerance, 3 * *spacing);
    f.matchTolerance = std::min(tolerance, 1e6);
    return f;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
TraceVerdict judge(const TraceFacts& t, const Profile& p, const std::vector<Bend>& bends)
{
    TraceVerdict v;
    v.profile = p.name;
    v.bends = bends;
    v.bendsFail = p.macrobendFails;
    if (t.unjudged) {
        // Positions, lengths and attenuations are all unknown: a limit passed would mean nothing.
        v.unjudged = t.unjudged;
        v.bends.clear();
        v.pass = false;
        return v;
    }

    for (const LinkEvent& e : t.events) {
        EventVerdict ev;
        ev.number = e.number;
        ev.position = e.position;
        const auto& lossLimit = e.connector ? p.maxConnectorLoss : p.maxSpliceLoss;
        if (lossLimit)
            ev.checks.push_back(
                check(e.connector ? Quantity::ConnectorLoss : Quantity::SpliceLoss, e.loss, *lossLimit, false));
        if (p.maxReflectance && e.reflectance)
            ev.checks.push_back(check(Quantity::Reflectance, *e.reflectance, *p.maxReflectance, false));
        for (Check& c : ev.checks)
            c.at = e.position;
        ev.bend = std::any_of(
            bends.begin(), bends.end(),
            [&](const Bend& b) { return std::abs(b.position - e.position) <= t.matchTolerance; });
        ev.pass = std::all_of(ev.checks.begin(), ev.checks.end(), [](const Check& c) { return c.pass; }) &&
                  !(ev.bend && p.macrobendFails);
        v.events.push_back(std::move(ev));
    }

    // Sections run from the launch through every event of the link to the end; the
    // attenuation of each is stored at the event that closes it.
    const std::optional<double> attenuationLimit = p.attenuationLimit(t.wavelength);
    double from = t.start;
    const auto section = [&](double to, const std::optional<double>& attenuation) {
        SectionVerdict s;
        s.from = from;
        s.to = to;
        // A short section's slope says more about the events either side than about its fibre.
        if (attenuationLimit && attenuation && to - from >= p.minSectionLength) {
            s.attenuation = check(Quantity::Attenuation, *attenuation, *attenuationLimit, false);
            s.attenuation->at = from;
            s.attenuation->to = to;
            s.pass = s.attenuation->pass;
        }
        v.sections.push_back(s);
        from = to;
    };
    for (const LinkEvent& e : t.events)
        section(e.position, e.attenuationInto);
    if (t.end)
        section(*t.end, t.endAttenuation);

    if (p.maxTotalLoss && t.totalLoss)
        v.totals.push_back(check(Quantity::TotalLoss, *t.totalLoss, *p.maxTotalLoss, false));
    if (p.minOrl && t.orl)
        v.totals.push_back(check(Quantity::Orl, *t.orl, *p.minOrl, true));
    if (p.minFiberLength && t.length)
        v.totals.push_back(check(Quantity::FiberLength, *t.length, *p.minFiberLength, true));
    if (p.maxFiberLength && t.length)
        v.totals.push_back(check(Quantity::FiberLength, *t.length, *p.maxFiberLength, false));

    v.pass = v.failures().empty();
    return v;
}

std::vector<TraceVerdict::Failure> TraceVerdict::failedChecks() const
{
    // Events, bends and sections in order of position (a section after the event
    // it starts at), then the totals.
    if (unjudged)
        return {};
    const auto failure = [](const Check& c, std::optional<double> at) {
        return Failure{quantityName(c.quantity), at, c.value, c.limit, checkText(c)};
    };
    std::vector<Failure> placed;
    for (const auto& e : events)
        for (const auto& c : e.checks)
            if (!c.pass)
                placed.push_back(failure(c, e.position));
    if (bendsFail)
        for (const auto& b : bends)
            placed.push_back({"macrobend", b.position, b.longerLoss, std::nullopt, bendText(b)});
    for (const auto& s : sections)
        if (s.attenuation && !s.attenuation->pass)
            placed.push_back(failure(*s.attenuation, s.from));
    std::stable_sort(placed.begin(), placed.end(), [](const Failure& a, const Failure& b) {
        return a.position.value_or(0) < b.position.value_or(0);
    });
    for (const auto& c : totals)
        if (!c.pass)
            placed.push_back(failure(c, std::nullopt));
    return placed;
}

std::vector<std::string> TraceVerdict::failures() const
{
    if (unjudged)
        return {*unjudged};
    std::vector<std::string> out;
    for (Failure& f : failedChecks())
        out.push_back(std::move(f.text));
    return out;
}

namespace {

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

} // namespace

std::string TraceVerdict::reason() const
{
    if (unjudged)
        return "NO VERDICT: " + *unjudged;
    const auto failed = failures();
    return failed.empty() ? "PASS" : "FAIL: " + joined(failed);
}

std::string TraceVerdict::result() const
{
    if (unjudged)
        return "no verdict: " + *unjudged;
    const auto failed = failures();
    return failed.empty() ? "pass" : "fail: " + joined(failed);
}

} // namespace profile
