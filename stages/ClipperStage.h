#pragma once
#include <cmath>
#include <complex>
#include <type_traits>

#include "stages/ClipCurve.h"
#include "stages/PortSectionStage.h"
#include "stages/StateSpaceSections.h"

// Stages built on one port section and a clipping-junction curve.
//
// The table clipper step (pre-amp, Buzz, Punch), per sample:
//   v_lin = gd·x + hd·u
//   w     = curve(v_lin), or -curve(-v_lin) for v_lin < 0 unless asymmetric
//   i     = (w - v_lin)/rd
//   x    <- Ad·x + bd·u + ed·i,   peak = |i|
// gd·x for the next sample is formed from w straight away (advanceJunctionLanes):
// the step's own latency is then the lookup and two operations.
// asymmetric refers to the owning engine's flag, written on the audio thread
// between blocks and read here while processing.
//
// Curve policy of the curve stages' update: when the sample period changes,
// the curve is refilled once for the rd of knob position 0.75 at the new
// period; a knob change alone never refills it.

// Settled port voltage for v_lin, once for a lane type T: the junction's
// own negative half when asymmetric, else its positive half mirrored (by
// the sign bit, so -0 is mirrored too).
template <class T>
inline T junctionVoltages(const ClipCurve& curve, T vLin, bool asymmetric) noexcept {
    if (asymmetric) return curve.evaluate(vLin);
    const T sign = lanes::signOf(vLin);
    return lanes::flip(curve.evaluate(lanes::flip(vLin, sign)), sign);
}

// Returns true, and takes the new period, when samplePeriod differs from last.
bool takePeriodChange(double samplePeriod, double& last) noexcept;

// N states: two (pre-amp) with the output row y = cd·x + dd·u + fd·i, or
// three (Buzz, Punch) whose output is the port voltage v_lin + rd·i.
template <int N>
class ClipperStage
    : public PortSectionStage<ClipperStage<N>, std::conditional_t<N == 2, PortSection2, PortSection3>> {
public:
    using Section = std::conditional_t<N == 2, PortSection2, PortSection3>;
    template <class T>
    using LanesOf = typename Section::template LanesOf<T>;

    // The table clipper step, once for a lane type T: one channel's lanes
    // (double) or both channels' (v2d, lane n for channel n).
    template <class T>
    T processLanes(LanesOf<T>& state, T u, T& peak) const noexcept {
        const T vLin = section.portVoltageLanes(state, u);
        const T w = junctionVoltages(curve, vLin, asymmetric);
        const T i = section.junctionCurrent(vLin, w);  // i = (w - v_lin)/rd
        T y;
        if constexpr (N == 2)
            y = section.outputLanes(state, u, i);
        else
            y = section.portOutput(vLin, i);  // the port voltage
        section.advanceJunctionLanes(state, u, vLin, w, i);
        peak = lanes::abs(i);
        return y;
    }

    const ClipCurve& clipCurve() const noexcept { return curve; }

protected:
    explicit ClipperStage(const bool& asymmetric) : asymmetric(asymmetric) {}

    // Returns true when the period changed and the curve must be refilled.
    bool takeCurvePeriod(double samplePeriod) noexcept { return takePeriodChange(samplePeriod, lastCurvePeriod); }

    using PortSectionStage<ClipperStage<N>, Section>::section;
    ClipCurve curve;
    double lastCurvePeriod = 0.0;
    const bool& asymmetric;
};

using ClipperStage2 = ClipperStage<2>;
using ClipperStage3 = ClipperStage<3>;
