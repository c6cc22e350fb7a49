/*
 * Builds the trace each end of a link would record, so that tests can hold paired results against
 * losses they chose. A link is first laid out as the fibre seen from one end, then sampled and
 * written as a trace file, which is decoded again by the reader. Values pass through the file's
 * integer fields, so they come back rounded to its units.
 */
#include "pairModel.h"

#include "support/sorBuilder.h"

#include <algorithm>
#include <cmath>

namespace pairmodel {

model::Fibre fromA(const Link& link)
{
    model::Fibre f = link.base;
    f.end = link.length;
    f.backscatter = link.backscatterA;
    f.features.clear();
    for (const Joint& j : link.joints)
        f.features.push_back({j.position, j.loss, j.reflectance, j.backscatterStep});
    return f;
}

model::Fibre fromB(const Link& link)
{
    model::Fibre f = link.base;
    f.end = link.length;
    f.backscatter = link.backscatterA;
    f.features.clear();
    // From B the joints come in the other order, and each steps the other way.
    for (auto j = link.joints.rbegin(); j != link.joints.rend(); ++j) {
        // B's coefficient is A's plus the sum of the steps, and each step's sign is turned so that
        // walking back from B arrives at A's again: from -80 with one step of -1, B starts at -81
        // and steps by +1. Positions are mirrored, 3000 m of 8000 m becoming 5000 m, while the
        // true loss is the same both ways.
        f.backscatter += j->backscatterStep;
        f.features.push_back({link.length - j->position, j->loss, j->reflectance, -j->backscatterStep});
    }
    return f;
}

std::string traceFile(const model::Fibre& fibre, const TraceOptions& options)
{
    using namespace sortest;
    const std::vector<double> levels = model::synthesise(fibre);
    std::vector<std::uint16_t> samples;
    samples.reserve(levels.size());
    for (double level : levels) // stored as 0.001 dB below the top
        samples.push_back(static_cast<std::uint16_t>(std::clamp(std::lround(-level * 1000), 0L, 65535L)));

    // The reader's rules: metres per sample = spacing * 1e-8 * 299.79181901 / n; event
    // travel times in 0.1 ns one way.
    const double n = fibre.groupIndex;
    const double speed = 299.79181901 / n; // m/us
    GenFields gen;
    gen.wavelength = options.wavelength;
    gen.fiberId = options.fiberId;
    FxdFields fxd;
    fxd.actualWavelength = static_cast<std::uint16_t>(options.wavelength * 10);
    fxd.pulseWidths = {options.pulseWidth != 0 ? options.pulseWidth : static_cast<std::uint16_t>(fibre.pulseWidth)};
    fxd.dataSpacing = {static_cast<std::uint32_t>(std::lround(fibre.spacing / (1e-8 * speed)))};
    fxd.sampleCounts = {static_cast<std::uint32_t>(samples.size())};
    fxd.groupIndex = static_cast<std::uint32_t>(std::lround(n * 100000));
    fxd.backscatter = static_cast<std::uint16_t>(std::lround(-fibre.backscatter * 10));

    KeyEventFields ke;
    std::uint16_t number = 0;
    for (const StoredEvent& e : options.events) {
        EventFields ev;
        ev.number = ++number;
        // 0.1 ns is 1e-4 us, about 0.02 m at an index near 1.5, so rounding moves an event by some
        // 0.01 m at most.
        ev.travelTime = static_cast<std::uint32_t>(std::lround(e.position / (speed * 1e-4)));
        ev.type = e.type;
        ev.spliceLoss = static_cast<std::int16_t>(std::lround(e.loss * 1000));
        ev.reflectance = e.reflectance ? static_cast<std::int32_t>(std::lround(*e.reflectance * 1000)) : 0;
        ke.events.push_back(ev);
    }
    ke.totalLoss = options.totalLoss ? static_cast<std::int32_t>(std::lround(*options.totalLoss * 1000)) : 0;

    SorBuilder b;
    b.add("GenParams", genParamsBody(gen)).add("SupParams", supParamsBody({})).add("FxdParams", fxdParamsBody(fxd));
    // Without events the block is left out, and a total loss in the options goes with it.
    if (!ke.events.empty())
        b.add("KeyEvents", keyEventsBody(ke));
    b.add("DataPts", dataPtsBody(samples));
    return b.build();
}

sor::OtdrRawData decodedTrace(const model::Fibre& fibre, const TraceOptions& options, const std::string& name)
{
    sor::SorResult result = sor::DecodeSor(traceFile(fibre, options), name);
    sor::dropFileBytes(result.record);
    return std::move(result.record);
}

} // namespace pairmodel
