#pragma once
#include <cmath>
#include <complex>
#include <type_traits>

#include "stages/AmpStage.h"
#include "stages/ClipCurve.h"
#include "stages/StateSpaceSections.h"

// Stages built on one port section and a clipping-junction curve.
//
// The table clipper step (pre-amp, Buzz, Punch), per sample:
//   v_lin = gd·x + hd·u
//   w     = curve(v_lin), or -curve(-v_lin) for v_lin < 0 unless asymmetric
//   i     = (w - v_lin)/rd
//   x    <- Ad·x + bd·u + ed·i,   peak = |i|
// gd·x for the next sample is formed from w straight away (advanceJunction):
// the step's own latency is then the lookup and two operations.
// asymmetric refers to the owning engine's flag, written on the audio thread
// between blocks and read here while processing.
//
// Curve policy of the curve stages' update: when the sample period changes,
// the curve is refilled once for the rd of knob position 0.75 at the new
// period; a knob change alone never refills it.

// Settled port voltage for v_lin: the junction's own negative half when
// asymmetric, else its positive half mirrored (by the sign bit, so -0 is
// mirrored too, as the two-lane form does it).
inline double junctionVoltage(const ClipCurve& curve, double vLin, bool asymmetric) noexcept {
    if (asymmetric || !std::signbit(vLin)) return curve.evaluate(vLin);
    return -curve.evaluate(-vLin);
}

// Both lanes in vector operations while both stay inside the table, the
// mirror done on the sign bits; one scalar lookup per lane otherwise.
inline v2d junctionVoltages(const ClipCurve& curve, v2d vLin, bool asymmetric) noexcept {
    const v2d sign = _mm_and_pd(vLin, v2d{-0.0, -0.0});
    const v2d x = asymmetric ? vLin : _mm_xor_pd(vLin, sign);
    v2d w;
    if (curve.evaluateInside(x, w)) return asymmetric ? w : _mm_xor_pd(w, sign);
    return v2d{junctionVoltage(curve, vLin[0], asymmetric), junctionVoltage(curve, vLin[1], asymmetric)};
}

// Returns true, and takes the new period, when samplePeriod differs from last.
bool takePeriodChange(double samplePeriod, double& last) noexcept;

// N states: two (pre-amp) with the output row y = cd·x + dd·u + fd·i, or
// three (Buzz, Punch) whose output is the port voltage v_lin + rd·i.
template <int N>
class ClipperStage : public AmpStage {
public:
    void process(StageFrame& frame) noexcept override {
        const int32_t ch = frame.channel;
        const double u = frame.input;
        const double vLin = section.portVoltage(ch, u);
        const double w = junctionVoltage(curve, vLin, asymmetric);
        const double i = (w - vLin) * section.rdInv;  // i = (w - v_lin)/rd
        double y;
        if constexpr (N == 2)
            y = section.output(ch, u, i);
        else
            y = vLin + section.rd * i;  // the port voltage
        section.advanceJunction(ch, u, vLin, w, i);
        frame.output = y;
        frame.peak = std::fabs(i);
    }

    // process for both channels at once, lane n for channel n, on the
    // section's lanes from loadLanes; storeLanes after the run.
    using Section = std::conditional_t<N == 2, PortSection2, PortSection3>;
    using Lanes = typename Section::Pair;
    Lanes loadLanes() const noexcept { return section.loadPair(); }
    void storeLanes(const Lanes& lanes) noexcept { section.storePair(lanes); }
    v2d processPair(Lanes& lanes, v2d u, v2d& peak) const noexcept {
        const v2d vLin = section.portVoltagePair(lanes, u);
        const v2d w = junctionVoltages(curve, vLin, asymmetric);
        const v2d i = section.junctionCurrentPair(vLin, w);
        v2d y;
        if constexpr (N == 2)
            y = section.outputPair(lanes, u, i);
        else
            y = section.portOutputPair(vLin, i);
        section.advanceJunctionPair(lanes, u, vLin, w, i);
        peak = v2d{std::fabs(i[0]), std::fabs(i[1])};
        return y;
    }

    const Section& portSection() const noexcept { return section; }
    const ClipCurve& clipCurve() const noexcept { return curve; }

protected:
    explicit ClipperStage(const bool& asymmetric) : asymmetric(asymmetric) {}

    // Returns true when the period changed and the curve must be refilled.
    bool takeCurvePeriod(double samplePeriod) noexcept { return takePeriodChange(samplePeriod, lastCurvePeriod); }

    Section section;
    ClipCurve curve;
    double lastCurvePeriod = 0.0;
    const bool& asymmetric;
};

using ClipperStage2 = ClipperStage<2>;
using ClipperStage3 = ClipperStage<3>;
