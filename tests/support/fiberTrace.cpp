/*
 * Turns a fibre model into the bytes of a trace file, keeping the stored key events and the
 * sampled curve in agreement. Both are computed from the same attenuation, event list and end, so
 * a change to the model's rules has to be made in the event table, the total loss and the sample
 * loop alike. SorBuilder then joins the encoded blocks.
 */
#include "support/fiberTrace.h"

#include "support/sorBuilder.h"

#include <algorithm>
#include <cmath>

namespace sortest {

namespace {

constexpr double kIor = 1.4682;
constexpr std::uint32_t kSpacing = 979477; // about 2.000 m between samples at this IOR
constexpr double kFiberSpeed = 299.79181901 / (kIor * 1e-5);
constexpr double kMetresPerSample = kSpacing * 1e-8 * kFiberSpeed / 1e5;
// About 0.0204 m, so an event at 1000 m is stored as 48974 units.
constexpr double kMetresPerTravelUnit = 1e-4 * kFiberSpeed / 1e5; // travel time in 0.1 ns
constexpr double kStartLevel = 5;                                 // dB below the top of the scale
constexpr double kNoiseFloor = 30;

// Losses are stored in thousandths of a dB, so 0.07 becomes 70. A type starting with 1 is
// reflective and gets -45 dB; others get 0.
EventFields event(std::uint16_t number, double metres, const char* type, double loss)
{
    EventFields e;
    e.number = number;
    e.travelTime = static_cast<std::uint32_t>(std::lround(metres / kMetresPerTravelUnit));
    e.type = type;
    e.spliceLoss = static_cast<std::int16_t>(std::lround(loss * 1000));
    e.reflectance = type[0] == '1' ? -45000 : 0;
    return e;
}

} // namespace

std::string fiberTrace(const FiberAtWavelength& fiber)
{
    GenFields gen;
    gen.cableId = fiber.cableId;
    gen.fiberId = fiber.fiberId;
    gen.wavelength = fiber.wavelength;
    FxdFields fxd;
    fxd.actualWavelength = static_cast<std::uint16_t>(fiber.wavelength * 10);
    fxd.dataSpacing = {kSpacing};
    fxd.groupIndex = static_cast<std::uint32_t>(std::lround(kIor * 100000));
    // The trace runs 30 % past the end so that the noise floor is visible: 5000 m gives about 3250
    // samples.
    const int count = static_cast<int>(fiber.end * 1.3 / kMetresPerSample);
    fxd.sampleCounts = {static_cast<std::uint32_t>(count)};

    KeyEventFields ke;
    ke.events.push_back(event(1, 0, "1F9999LS", 0));
    double total = fiber.attenuation * fiber.end / 1000;
    for (const FiberEvent& e : fiber.events) {
        // Number 1 is the launch, so these count from 2 in the order given; the model's events
        // should therefore be listed by distance.
        ke.events.push_back(event(static_cast<std::uint16_t>(ke.events.size() + 1), e.metres, "0F9999LS", e.loss));
        total += e.loss;
    }
    ke.events.push_back(event(static_cast<std::uint16_t>(ke.events.size() + 1), fiber.end, "1E9999LS", 0));
    ke.totalLoss = static_cast<std::int32_t>(std::lround(total * 1000));

    std::vector<std::uint16_t> samples;
    for (int i = 0; i < count; ++i) {
        const double d = i * kMetresPerSample;
        double depth = kStartLevel + fiber.attenuation * d / 1000;
        // The sample at an event's own position already carries its loss, and losses add up along
        // the fibre.
        for (const FiberEvent& e : fiber.events)
            if (d >= e.metres)
                depth += e.loss;
        if (d >= fiber.end)
            depth = kNoiseFloor;
        // A depth of 5.33 dB is stored as 5330. The clamp keeps the value within 16 bits, and its
        // bounds are long because lround returns long.
        samples.push_back(static_cast<std::uint16_t>(std::clamp(std::lround(depth * 1000), 0L, 65535L)));
    }
    return SorBuilder()
        .add("GenParams", genParamsBody(gen))
        .add("SupParams", supParamsBody({}))
        .add("FxdParams", fxdParamsBody(fxd))
        .add("KeyEvents", keyEventsBody(ke))
        .add("DataPts", dataPtsBody(samples))
        .build();
}

} // namespace sortest
