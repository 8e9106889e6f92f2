#pragma once
#include "stages/LookupTable.h"
#include "stages/SqueezoDetectorSection.h"
#include "stages/SqueezoJfetSection.h"

#include <cstdint>

// JFET compressor ahead of the amplifier chain, at the base sample rate. The
// detector's envelope is fed back into the JFET network as a control voltage
// shared by both channels; the JFET port is solved per sample by bounded Newton
// iteration from the previous operating point.
//
// Threads: constructed with the engine; everything else on the audio thread
// only. update runs between blocks (engine construction, sample-rate change);
// the setters run at the start of a block; process runs per sample, channel 0
// before channel 1 of each frame. No allocation after construction.
class SqueezoRange {
public:
    static constexpr int32_t maxNewtonIterations = 200;
    // Swing of the input gain stage (V): its output, gain·x, stays inside
    // ±inputSwing as a real stage's stays inside its supply. Twice the
    // greatest gain at digital full scale, so ordinary input never reaches it.
    static constexpr double inputSwing = 16.0;

    SqueezoRange();

    // Discretizes both sections for the base-rate period T (seconds); states,
    // control value and operating point carry on.
    void update(double samplePeriod);

    // Knob values v in [0, 1] become the stage's units.

    // One base-rate sample of channel 0 or 1; other channels pass unchanged.
    double process(double x, int32_t channel) noexcept;

    // Drain current of the symmetric square-law JFET, and its partial
    // derivatives d0 = ∂Id/∂Vds, d1 = ∂Id/∂Vgs.
    static double jfetCurrent(double vds, double vgs) noexcept;
    static void jfetDerivatives(double vds, double vgs, double& d0, double& d1) noexcept;

    // Solves V = p + rd·Id(V) from the stored operating point, stores the new
    // point and returns Id. Always finite for finite p.
    double solveOperatingPoint(double pds, double pgs) noexcept;

    double controlValue() const noexcept { return control; }
    double operatingVds() const noexcept { return opVds; }
    double operatingVgs() const noexcept { return opVgs; }
    int32_t lastNewtonIterations() const noexcept { return newtonIterations; }

    SqueezoJfetSection jfet;
    SqueezoDetectorSection detector;
    LookupTable diodeTable;

    double gain = 1.0;   // input gain
    double bias = 1.2;   // JFET source bias (V)
    double level = 1.0;  // output gain

private:
    double control = 0.0;  // detector envelope (V), steers both channels
    double opVds = 0.0;    // last JFET port voltages (V)
    double opVgs = 0.0;
    int32_t newtonIterations = 0;
};
