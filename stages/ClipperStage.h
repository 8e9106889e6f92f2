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
// Curve policy of update: when the sample period changes, the curve is
// refilled once for the rd of knob position 0.75 at the new period; a knob
// change alone never refills it. The stages differ only in their continuous
// model (design).

// Settled port voltage for v_lin, once for a lane type T: the junction's
// own negative half when asymmetric, else its positive half mirrored (by
// the sign bit, so -0 is mirrored too).
template <class T, class Curve>
inline T junctionVoltages(const Curve& curve, T vLin, bool asymmetric) noexcept {
    if (asymmetric) return curve.evaluate(vLin);
    const T sign = lanes::signOf(vLin);
    return lanes::flip(curve.evaluate(lanes::flip(vLin, sign)), sign);
}

// Returns true, and takes the new period, when samplePeriod differs from last.
bool takePeriodChange(double samplePeriod, double& last) noexcept;

template <int N>
class ClipperPair;

// N states: two (pre-amp) with the output row y = cd·x + dd·u + fd·i, or
// three (Buzz, Punch) whose output is the port voltage v_lin + rd·i.
template <int N>
class ClipperStage
    : public PortSectionStage<ClipperStage<N>, std::conditional_t<N == 2, PortSection2, PortSection3>> {
public:
    using Section = std::conditional_t<N == 2, PortSection2, PortSection3>;
    template <class T>
    using LanesOf = typename Section::template LanesOf<T>;
    // What runs two neighbouring clipper stages of one channel at once.
    using PairStep = ClipperPair<N>;

    // The table clipper step, once for a lane type T: one channel's lanes
    // (double) or both channels' (v2d, lane n for channel n).
    template <class T>
    T processLanes(LanesOf<T>& state, T u, T& peak) const noexcept {
        return step(section, curve, asymmetric, state, u, peak);
    }
    // The step on given terms and curve: one stage's, or two stages' side by
    // side (ClipperPair).
    template <class T, class Curve>
    static T step(const Section& section, const Curve& curve, bool asymmetric, LanesOf<T>& state, T u,
                  T& peak) noexcept {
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

    // The knob's model discretized at the period, after the curve policy.
    void update(double samplePeriod, double value) final {
        if (takePeriodChange(samplePeriod, lastCurvePeriod)) {
            design(0.75);
            this->section.discretize(samplePeriod);
            rebuildClipCurve(portCoupling());
        }
        design(value);
        this->section.discretize(samplePeriod);
    }
    // Discrete self-coupling rd of the nonlinear port, and the clip curve
    // refilled for a coupling k.
    double portCoupling() const noexcept { return this->section.rd; }
    void rebuildClipCurve(double k) { curve.fill(k); }

    // Display copy of the linear model (junction current taken as zero):
    // the output row of two states, the port voltage of three.
    void snapshot() noexcept { this->section.snapshot(); }
    float displayResponse(std::complex<float> z) const noexcept { return this->section.response(z); }

    const ClipCurve& clipCurve() const noexcept { return curve; }

protected:
    explicit ClipperStage(const bool& asymmetric) : asymmetric(asymmetric) {}

    // The continuous model at knob position `value`, limited to the knob's
    // travel there: the terms that depend on the knob.
    virtual void design(double value) = 0;

    using PortSectionStage<ClipperStage<N>, Section>::section;
    ClipCurve curve;
    double lastCurvePeriod = 0.0;
    const bool& asymmetric;
    friend class ClipperPair<N>;
};

// Two neighbouring clipper stages of N states, one channel, in the lanes of
// one vector: the first stage in lane 0, the second in lane 1. pack takes
// both stages' present terms and refers to their curves; it runs again
// whenever either stage's terms change. Each lane gives the bits of its own
// stage's step. Audio thread only.
template <int N>
class ClipperPair {
public:
    using Section = typename ClipperStage<N>::Section;
    using Lanes = typename Section::Pair;
    void pack(const ClipperStage<N>& a, const ClipperStage<N>& b) noexcept {
        section.packLanes(a.section, b.section);
        first = &a;
        second = &b;
    }
    v2d processLanes(Lanes& state, v2d u, v2d& peak) const noexcept {
        return ClipperStage<N>::step(section, ClipCurvePair(first->curve, second->curve), first->asymmetric, state,
                                     u, peak);
    }

private:
    Section section;
    const ClipperStage<N>* first = nullptr;
    const ClipperStage<N>* second = nullptr;
};

using ClipperStage2 = ClipperStage<2>;
using ClipperStage3 = ClipperStage<3>;
