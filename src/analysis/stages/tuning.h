// The numbers the analysis is tuned by, for all its stages in one place, each with
// the reason for its value. Counts of samples, pulses and windows are whole numbers
// (they take part in index arithmetic); levels and factors are doubles. Internal to
// the analysis: included only from src/analysis and tests/analysis.
#pragma once

#include <cstddef>

namespace analysis::stages {

struct Tuning {
    // Preparing the samples (trace.h).

    // dB for a 1 ns pulse, single-mode fibre (one real emulator stores -6473.6 dB).
    double defaultBackscatter = -80;
    // A pulse longer than a quarter of the trace leaves nothing to measure between events.
    std::size_t shortestTracePulses = 4;
    // A detection fit spans two pulses: long enough to average the noise, short enough
    // to fit between events a few pulses apart.
    std::size_t windowPulses = 2;
    // With fewer samples than this, a fit's slope is left to the noise.
    std::size_t shortestWindow = 16;
    // The long fits average four times as many samples: steps half as big stand out.
    std::size_t longWindows = 4;

    // The noise (noise.h).

    // An event stands this many of its detector's standard deviations over the noise:
    // rare enough by chance over a trace of 200,000 samples.
    double detectSigmas = 5;
    // The smallest least-squares fit, in samples; shorter stretches are measured two-point.
    std::size_t minFitSamples = 5;
    // Twice the quantisation of stored samples (0.001 dB): no noise estimate goes below it.
    double minSigma = 0.002;
    // The most one block's noise may stand over the next one's: more is events, not noise.
    double noiseGrowth = 4;
    // A block's noise figure grows at most this many times where the fibre falls
    // within it (past that the fall is the end's, not the fibre's).
    double noiseGrowthMost = 10;
    // A block's level is the median of every this many samples.
    std::size_t levelStride = 16;
    // Samples of a noise block at least, for enough of the detectors' values in each.
    std::size_t noiseBlock = 256;
    // A block spans six detection windows at least, so that its values are not all
    // one window's.
    std::size_t noiseBlockWindows = 6;
    // The detectors' values closer than this many samples say little more than one ...
    std::size_t noiseStride = 12;
    // ... nor those closer than this many eighths of the detection window.
    std::size_t noiseStrideEighths = 3;
    // The long fits' blocks hold enough values on their own, without their neighbours'.
    std::size_t longNoiseBlock = 1024;
    // The long fits' values closer than this many samples say little more than one ...
    std::size_t longNoiseStride = 8;
    // ... nor those closer than their window over this.
    std::size_t longNoiseStridesPerWindow = 8;
    // Fewer values than this tell no spread.
    std::size_t fewestNoiseValues = 8;

    // The floor and the end (floor.h).

    // A shorter trace has no stretch of noise to tell.
    std::size_t fewestFloorSamples = 16;
    // Samples over which the mean of noise clipped at the bottom of the scale, and its
    // spikes, settles (or a pulse, when longer).
    std::size_t floorPiece = 32;
    // The noise is judged on this many pieces at least ...
    std::size_t floorTailPieces = 4;
    // ... or on the last twentieth of the trace: instruments' ranges reach that far past the fibre.
    std::size_t floorTailFraction = 20;
    // Means of noise stay under this many robust spreads over its level ...
    double floorCeilingSpreads = 3;
    // ... plus this, in dB: quantised, clipped noise may show no spread at all.
    double floorCeilingMargin = 0.05;
    // dB: means of noise over a piece, spikes and all, scatter less than this; a last
    // stretch that scatters further holds more than noise (a receiver's slow
    // recovery, a ghost). Spiky noise clipped at the scale's bottom scatters 4 to 5.
    double floorCeilingMost = 6;
    // A run of this many pieces over the ceiling (and clearly over it together) is
    // fibre; noise with deep spikes makes shorter ones.
    std::size_t floorRunPieces = 3;
    // The stretch judged for a reflection's tail stays this many pulses clear of the
    // final fall into the noise.
    std::size_t endClearPulses = 2;
    // A tail is judged over this many floor pieces at least ...
    std::size_t endTailPieces = 4;
    // ... or over this fraction of the way to the noise.
    std::size_t endTailFraction = 10;
    // Fewer samples than this give no slope: the level after the event decides.
    std::size_t endShortestTail = 8;
    // The trace reaching the noise within this many pulses of an event holds no fibre
    // between: the level after the event decides.
    std::size_t endShortSpanPulses = 10;
    // dB: a fall onto the noise this deep (the default end threshold) ends the fibre
    // even where the trace's own threshold asks for more than its fibre stands over
    // the noise (one instrument stores 15 dB over a fibre 12 dB over its noise).
    double endOntoNoise = 3;
    // A fall into the noise that no event ended is judged against the fibre's line
    // fitted this many pulses (and a floor piece) before the noise begins.
    std::size_t endFallPulses = 2;
    // Within this many times the ceiling's height over the noise level, the trace lies
    // next to the noise.
    double endNearFloor = 2;
    // The gentlest of this many slopes: an event further on steepens one, a tail all.
    std::size_t endTailSlopes = 4;
    // A reflection's tail falls this many times as fast as the fibre before it ...
    double endTailSteepness = 5;
    // ... or this many, without a spacing to compare with the fastest fibre.
    double endTailSteepnessUnscaled = 10;
    // dB/km: no fibre falls faster (single-mode fibre: 0.2 to 0.4).
    double fastestFibre = 2;
    // dB per sample in its place where the spacing is unknown.
    double fastestFibrePerSample = 0.01;
    // dB/km: a stretch steeper than this is a reflection's tail, not yet settled; its
    // line carried to an event would make up a loss.
    double steepestFibre = 10;

    // The launch (launch.h).

    // A constant run shorter than this is the trace's own level, no blank lead-in.
    std::size_t shortestLeadIn = 16;
    // The front-end reflection peaks within this many pulses of the start ...
    std::size_t launchPeakPulses = 4;
    // ... or this many samples, for pulses a sample or two long.
    std::size_t launchPeakSamples = 16;
    // The fibre's slope is the median of this many windows spread along it: events and
    // a receiver's slow recovery tilt only a few.
    std::size_t fibreSlopeWindows = 16;
    // Only with this many windows of fibre past the launch is there a slope to take.
    std::size_t fibreSlopeSpanWindows = 4;

    // Detection (detect.h).

    // Fewer samples hold no fit before and after anything.
    std::size_t fewestDetectSamples = 8;
    // The fit before the first candidate past an event spans this many samples (half
    // a window at most, and a least-squares fit at least).
    std::size_t fewestLeftSamples = 8;
    // The detectors reach a window and this many pulses ahead: the noise is measured
    // that far before the fall into the floor.
    std::size_t fallPulses = 2;
    // A step only the long fits tell must show in the short ones at their limit over
    // this: a bend of the trace tilts long fits without any step.
    double longStepShortFraction = 2;
    // A candidate is looked at this many pulses and a window ahead: the fit after it
    // may already hold a peak.
    std::size_t lookAheadPulses = 2;
    // A peak within this many pulses after a step is looked for with it (a splice
    // shortly before a connector).
    std::size_t peakAfterStepPulses = 4;
    // The fibre's longer line before an event reaches back this many windows.
    std::size_t fibreLineWindows = 4;
    // The level past an event is taken this many pulses on, past its smear.
    std::size_t pastEventPulses = 2;
    // A step just before a peak shows over this fraction of a pulse before it ...
    std::size_t underPulseFraction = 4;
    // ... or over this many samples at the least.
    std::size_t fewestUnderSamples = 2;
    // A step's middle: this fraction of its depth.
    double stepMiddle = 0.5;
    // A step's onset: this fraction of its depth, clear of the noise.
    double stepOnset = 0.1;
    // A faint peak under this many times the detection limit, before a fall as deep as
    // the end's, is a wiggle of the noise.
    double faintPeakFactor = 2;
    // dB: a peak lower than this over the fibre's line, just before such a fall, is no
    // reflection of the end (a 10 µs pulse shows -55 dB as 0.06 dB).
    double faintestEndPeak = 0.1;
    // A peak's rise is at most this many pulses long.
    std::size_t peakEdgeReachPulses = 1;
    // A step's edge, rounded off by the receiver, reaches back up to this many pulses.
    std::size_t stepEdgeReachPulses = 4;
    // Off the fibre's line by this many scatters of the samples about it is off it; a
    // rise by one scatter is a rise.
    double edgeScatters = 3;
    // A step's edge still moves away from the line at its pace over this at least: where
    // the fibre before bends a little, the trace is off the line but no longer moving away.
    double edgePaceFraction = 8;

    // Where an event's dead zone ends (edges.h).

    // The trace is judged straight on means of this many samples, or half a pulse.
    std::size_t settleMean = 8;
    // A mean's fall within this many deviations of the fibre's is straight.
    double settleSigmas = 4;
    // dB added to that: over the quantisation of stored samples.
    double settleMargin = 0.005;
    // A reflection's tail settles within this many pulses and a window, or never.
    std::size_t settleReachPulses = 20;
    // A dead zone ends this fraction of a pulse past where the trace settles.
    std::size_t deadZoneMarginFraction = 4;
    // dB: a peak cut flat at the top varies less than this.
    double plateauFlat = 0.01;

    // Ghosts (ghost.h).

    // A ghost lies within a pulse of a multiple of its source's distance, or within
    // this many samples where the pulse is shorter.
    double ghostSamples = 3;
    // Light goes back and forth twice or three times before it is too faint to show.
    std::size_t ghostMultiples = 3;

    // Measurement (measure.h).

    // Fits stop this fraction of a pulse before an event, clear of its rounded edge.
    std::size_t stretchGapFraction = 10;
    // A level next to an event is the mean of this many samples, against the noise ...
    std::size_t levelSamples = 3;
    // ... or of fewer, a pulse over this and one, where the pulse's edge is that near.
    std::size_t levelPulseFraction = 4;
    // A peak lies within this many pulses of its event's start.
    std::size_t peakPulses = 2;
    // dB: samples this close to the trace's highest are at the top of the scale.
    double saturatedFlat = 0.0015;
    // This many samples at the top are a peak cut flat.
    std::size_t saturatedRun = 2;
    // dB: a sample at 0 (to its rounding) is at the scale's own top.
    double scaleTop = -0.0005;
};

inline constexpr Tuning kTuning{};

} // namespace analysis::stages
