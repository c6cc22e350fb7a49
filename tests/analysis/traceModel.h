// Traces built from a model of the fibre, with known answers, for checking the
// analysis against physics rather than against itself. Levels are in the OTDR's
// display dB (5 log10 of the received power); losses are one-way dB.
#pragma once

#include "analysis/analysis.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace model {

struct Feature {
    double position = 0;               // metres, where it begins
    double loss = 0;                   // dB, negative for a gainer
    std::optional<double> reflectance; // dB: a Fresnel reflection one pulse long
    double backscatterStep = 0;        // dB: the next fibre's backscatter coefficient minus this one's
};

struct Fibre {
    double spacing = 1;      // metres between samples
    double range = 10000;    // metres the trace covers
    double pulseWidth = 100; // ns
    double groupIndex = 1.468;
    double backscatter = -80;             // dB for 1 ns
    double attenuation = 0.35;            // dB/km
    double startLevel = -10;              // dB at the fibre's start
    std::vector<Feature> features;        // by position
    double end = 8000;                    // metres: no fibre past here
    std::optional<double> endReflectance; // dB: a reflective end
    double launchReflectance = -40;       // dB: the front-end reflection
    // The receiver's slow recovery from the front-end reflection: its gain stands this
    // much over normal where the pulse has left the front end, and falls by a factor
    // of e every `recoveryLength`.
    double recoveryExcess = 0;  // dB
    double recoveryLength = 50; // metres
    double noiseLevel = -40;    // dB: the level of the noise's standard deviation
    double top = 0;             // dB: the top of the scale, where peaks are cut
    // A receiver slow to recover from overload: each pulse's worth of samples at the
    // top of the scale leaves this share of the top's power lingering, falling by a
    // factor of e every `tailLength` (in display dB, 2.2 dB per tail length).
    double tailShare = 0;
    double tailLength = 100; // metres
    // The pulse's rise and its fall each take this share of its length (0: a box).
    double pulseEdge = 0;
    // The bottom of the display: the noise floor stands this far over it, and
    // samples under it are shown at it (none: the floor is far under the noise).
    std::optional<double> bottomUnderNoise; // dB
    // Spikes down into the noise: this share of samples where the trace lies at the
    // noise drops by `spikeDepth` dB (or to the bottom).
    double spikeShare = 0;
    double spikeDepth = 20; // dB
    // Ghosts: light that a strong reflection sent back once more, seen one pulse long
    // at a distance where there is nothing (a multiple of the reflection's): its level
    // in dB, over whatever the trace holds there.
    struct Ghost {
        double position = 0; // metres
        double level = 0;    // dB
    };
    std::vector<Ghost> ghosts;
    std::uint32_t seed = 1;

    double pulseMetres() const; // the pulse's length along the fibre, one way
    std::size_t pulseSamples() const;
};

// The trace's samples in dB, quantised like stored ones (0.001 dB).
std::vector<double> synthesise(const Fibre& fibre);

// The analysis' input for the fibre's trace: its samples and parameters, with the
// thresholds given.
analysis::TraceInput inputFor(const Fibre& fibre, analysis::Thresholds thresholds = {});

// The height of the peak a reflectance gives over the backscatter.
double peakHeight(const Fibre& fibre, double reflectance);

} // namespace model
