#include "support/demoTrace.h"

#include "support/sorBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sortest {

namespace {

constexpr double kIor = 1.4682;
constexpr std::uint32_t kSpacing = 979477; // about 2.000 m between samples at this IOR
constexpr int kSamples = 6000;
constexpr double kFiberSpeed = 299.79181901 / (kIor * 1e-5);
constexpr double kMetresPerSample = kSpacing * 1e-8 * kFiberSpeed / 1e5;
constexpr double kMetresPerTravelUnit = 1e-4 * kFiberSpeed / 1e5; // travel time in 0.1 ns

// Deterministic noise, so that the file is the same on every machine.
class Noise {
public:
    double uniform()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    double gaussian()
    {
        double u1 = std::max(uniform(), 1e-12);
        double u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

struct Feature {
    double metres;
    double loss;       // dB
    double reflection; // height of the reflective spike in dB, 0 for none
};

constexpr Feature kSplice{3500, 0.07, 0};
constexpr Feature kConnector{6800, 0.42, 6.5};
constexpr double kFiberEnd = 10210;
constexpr double kAttenuation = 0.19e-3; // dB per metre
constexpr double kStartLevel = 4.8;      // dB below the top of the scale after the launch
constexpr double kNoiseFloor = 29.5;

// Level in dB below the top of the scale (positive numbers) at distance d.
double level(double d, Noise& noise)
{
    double depth = kStartLevel + kAttenuation * d;
    if (d >= kSplice.metres)
        depth += kSplice.loss;
    if (d >= kConnector.metres)
        depth += kConnector.loss;
    // Launch: the front-panel reflection saturates, then the receiver recovers.
    if (d < 30)
        depth = 0.4 + (depth - 0.4) * (d / 30);
    auto spike = [&](double at, double height) {
        double x = (d - at) / 6.0; // a 100 ns pulse is about 10 m long
        return x >= -0.5 && x < 2.5 ? height * std::exp(-x * x) : 0.0;
    };
    depth -= spike(kConnector.metres, kConnector.reflection);
    if (d >= kFiberEnd) {
        depth -= spike(kFiberEnd, 13.0);
        double fall = std::min(1.0, (d - kFiberEnd) / 14.0);
        depth = depth + (kNoiseFloor - depth) * fall;
    }
    // Noise grows as the backscatter sinks towards the noise floor.
    double sigma = 0.002 * std::pow(10.0, std::min(depth, kNoiseFloor) / 10.5);
    depth += sigma * noise.gaussian();
    return depth;
}

std::uint32_t travelTime(double metres)
{
    return static_cast<std::uint32_t>(std::lround(metres / kMetresPerTravelUnit));
}

std::uint32_t sampleAt(double metres)
{
    return static_cast<std::uint32_t>(std::lround(metres / kMetresPerSample));
}

EventFields event(std::uint16_t number, double metres, const char* type, std::int16_t loss, std::int32_t reflectance,
                  const char* comment)
{
    EventFields e;
    e.number = number;
    e.travelTime = travelTime(metres);
    e.type = type;
    e.spliceLoss = loss;
    e.reflectance = reflectance;
    e.slope = 190; // 0.190 dB/km
    std::uint32_t at = sampleAt(metres);
    e.markers[0] = at > 8 ? at - 8 : 0; // end of previous event
    e.markers[1] = at;                  // start of this event
    e.markers[2] = at + 8;              // end of this event
    e.markers[3] = at + 12;             // start of the next one
    e.markers[4] = at + 1;              // peak
    e.comment = comment;
    return e;
}

std::string demoTrace(bool withEvents)
{
    GenFields gen;
    gen.cableId = "CBL-0417";
    gen.fiberId = "F07";
    gen.locationA = "Central Office North";
    gen.locationB = "Cabinet 12 Riverside";
    gen.cableCode = "SM-48";
    gen.operatorName = "J. Novak";
    gen.comment = "Acceptance test";

    SupFields sup;
    sup.texts = {"Tracelume", "Demo OTDR", "TL-000001", "SM-1550", "MOD-0001", "0.1.0", "Synthetic trace"};

    FxdFields fxd;
    fxd.timestamp = 1793698860; // 2026-11-03 09:41:00 UTC
    fxd.pulseWidths = {100};
    fxd.dataSpacing = {kSpacing};
    fxd.sampleCounts = {kSamples};
    fxd.groupIndex = static_cast<std::uint32_t>(std::lround(kIor * 100000));
    fxd.backscatter = 810;
    fxd.averages = 24000;
    fxd.averagingTime = 1800;

    KeyEventFields ke;
    ke.events = {
        event(1, 0, "1F9999LS", 0, -38500, "Launch"),
        event(2, kSplice.metres, "0F9999LS", 70, 0, "Splice"),
        event(3, kConnector.metres, "1F9999LS", 420, -47300, "Patch panel"),
        event(4, kFiberEnd, "1E9999LS", 0, -14200, "Fibre end"),
    };
    double total = kAttenuation * kFiberEnd + kSplice.loss + kConnector.loss;
    ke.totalLoss = static_cast<std::int32_t>(std::lround(total * 1000));
    if (!withEvents)
        ke = {};

    Noise noise;
    std::vector<std::uint16_t> samples;
    samples.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        double depth = level(i * kMetresPerSample, noise);
        samples.push_back(static_cast<std::uint16_t>(std::clamp(std::lround(depth * 1000), 0L, 65535L)));
    }

    // The total loss opens the key-events summary, which the vendor block after it locates.
    return SorBuilder()
        .add("GenParams", genParamsBody(gen))
        .add("SupParams", supParamsBody(sup))
        .add("FxdParams", fxdParamsBody(fxd))
        .add("KeyEvents", keyEventsBody(ke))
        .add("WaveMTSParams", u16(1) + u32(0))
        .add("DataPts", dataPtsBody(samples))
        .build();
}

} // namespace

std::string demoTrace()
{
    return demoTrace(true);
}

std::string demoTraceWithoutEvents()
{
    return demoTrace(false);
}

} // namespace sortest
