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
    // The JFET's pinch-off voltage (V), the magnitude of the law's −1.8.
    static constexpr double pinchOffVoltage = 1.8;
    // Newton steps of the rest point's solve: it converges in one or two.
    static constexpr int32_t maxRestSteps = 8;

    // Where the states start: at the rest point for silent input and the
    // present bias, so that silence in is silence out from the first sample;
    // or discharged, every state zero, as a circuit just switched on, which
    // answers silence with a burst of up to about 3.5 V.
    enum class Start { AtRest, Discharged };

    explicit SqueezoRange(Start start = Start::AtRest);

    // Discretizes both sections for the base-rate period T (seconds); states,
    // control value and operating point carry on. The rest point does not
    // depend on the period.
    void update(double samplePeriod);

    // JFET source bias (V). Until the first sample is processed, the states
    // follow the rest point of the present bias (a solve of well under a
    // microsecond, on the thread that sets it).
    void setBias(double volts) noexcept;
    double bias() const noexcept { return bias_; }

    // One base-rate sample of channel 0 or 1; other channels pass unchanged.
    double process(double x, int32_t channel) noexcept;
    // States that have decayed below -600 dB to zero (between samples), so
    // that silence never leaves them subnormal: the envelope and the
    // detector's states.
    void zeroDecayedStates() noexcept;

    // Drain current of the symmetric square-law JFET, and its partial
    // derivatives d0 = ∂Id/∂Vds, d1 = ∂Id/∂Vgs.
    static double jfetCurrent(double vds, double vgs) noexcept {
        if (vds >= 0) {
            const double ov = vgs + 1.8;
            if (ov <= 0) return 0.0;
            if (vds < ov) return 0.00135 * vds * (2 * ov - vds) * (1 + 0.001 * vds);
            return 0.00135 * ov * ov * (1 + 0.001 * vds);
        }
        // Drain and source swap roles.
        const double ov = vgs - vds + 1.8;
        if (ov <= 0) return 0.0;
        if (ov > -vds) return 0.00135 * vds * (2 * ov + vds) * (1 - 0.001 * vds);
        return -0.00135 * ov * ov * (1 - 0.001 * vds);
    }

    static void jfetDerivatives(double vds, double vgs, double& d0, double& d1) noexcept {
        const double cg = vgs - vds + 1.8;
        const double m = 0.001 * vds;
        d0 = 0.0;
        d1 = 0.0;
        if (vds >= 0) {
            const double ov = vgs + 1.8;
            if (!(ov > 0)) return;
            if (vds < ov) {
                d0 = 0.00135 * (2 * cg + (4 * cg + vds) * m);
                d1 = 0.0027 * vds * (1 + m);
            } else {
                d0 = 1.3500000000000002e-6 * ov * ov;
                d1 = 0.0027 * ov * (1 + m);
            }
        } else if (cg > 0) {
            if (cg > -vds) {
                d0 = 0.00135 * (2 * cg - (4 * cg + vds) * m);
                d1 = 0.0027 * vds * (1 - m);
            } else {
                d0 = -0.00135 * cg * ((2 * vds - cg) * 0.001 - 2);
                d1 = -0.0027 * cg * (1 - m);
            }
        }
    }

    // jfetCurrent and jfetDerivatives at one point, through one set of
    // branches (both laws split the plane the same way); same bits as each.
    static double jfetCurrentAndDerivatives(double vds, double vgs, double& d0, double& d1) noexcept {
        const double m = 0.001 * vds;
        if (vds >= 0) {
            const double ov = vgs + 1.8;
            if (ov > 0) {
                const double cg = vgs - vds + 1.8;
                if (vds < ov) {
                    d0 = 0.00135 * (2 * cg + (4 * cg + vds) * m);
                    d1 = 0.0027 * vds * (1 + m);
                    return 0.00135 * vds * (2 * ov - vds) * (1 + 0.001 * vds);
                }
                d0 = 1.3500000000000002e-6 * ov * ov;
                d1 = 0.0027 * ov * (1 + m);
                return 0.00135 * ov * ov * (1 + 0.001 * vds);
            }
            d0 = d1 = 0.0;
            return ov <= 0 ? 0.0 : jfetCurrent(vds, vgs);  // NaN goes the plain way
        }
        const double ov = vgs - vds + 1.8;  // also the derivative's cg
        if (ov > 0) {
            if (ov > -vds) {
                d0 = 0.00135 * (2 * ov - (4 * ov + vds) * m);
                d1 = 0.0027 * vds * (1 - m);
                return 0.00135 * vds * (2 * ov + vds) * (1 - 0.001 * vds);
            }
            d0 = -0.00135 * ov * ((2 * vds - ov) * 0.001 - 2);
            d1 = -0.0027 * ov * (1 - m);
            return -0.00135 * ov * ov * (1 - 0.001 * vds);
        }
        d0 = d1 = 0.0;
        return ov <= 0 ? 0.0 : jfetCurrent(vds, vgs);
    }

    // Solves V = p + rd·Id(V) from the stored operating point, stores the new
    // point and returns Id. Always finite for finite p.
    double solveOperatingPoint(double pds, double pgs) noexcept;

    // Whether the states still stand at the rest point they started at.
    bool atRestPoint() const noexcept { return followsRest; }

    double controlValue() const noexcept { return control; }
    double operatingVds() const noexcept { return opVds; }
    double operatingVgs() const noexcept { return opVgs; }
    int32_t lastNewtonIterations() const noexcept { return newtonIterations; }

    SqueezoJfetSection jfet;
    SqueezoDetectorSection detector;
    LookupTable diodeTable;

    double gain = 1.0;   // input gain
    double level = 1.0;  // output gain

private:
    // Newton from (vds, vgs), left at the solution; returns Id.
    double solveFrom(double pds, double pgs, double& vds, double& vgs) noexcept;
    // Every state, the control value and the operating points to the rest
    // point of the present bias.
    void settleAtRest() noexcept;

    double bias_ = 1.2;  // JFET source bias (V)
    bool followsRest = false;
    // The jfet section's DC solution per ampere of drain current at silent
    // input: its state and its port voltages.
    SqueezoJfetSection::Vector3 restStatePerId;
    SqueezoJfetSection::Vector2 restPortPerId;
    // Its slow node's state per volt of Vds, and the node's Vds at rest per
    // volt of bias beyond pinch-off, κ/γ (about 0.023).
    SqueezoJfetSection::Vector3 slowStatePerVolt;
    double shutVdsPerBiasVolt = 0.0;

    double control = 0.0;  // detector envelope (V), steers both channels
    double opVds = 0.0;    // last JFET port voltages (V)
    double opVgs = 0.0;
    int32_t newtonIterations = 0;
    // Each channel's last two operating points, the start of its next solve.
    struct Track {
        double vds[2] = {0.0, 0.0};
        double vgs[2] = {0.0, 0.0};
    };
    Track tracks[2];
};
