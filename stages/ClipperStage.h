#pragma once
#include <cmath>
#include <complex>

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
// asymmetric refers to the owning engine's flag, written on the audio thread
// between blocks and read here while processing.
//
// Curve policy of the curve stages' update: when the sample period changes,
// the curve is refilled once for the rd of knob position 0.75 at the new
// period; a knob change alone never refills it.

// Settled port voltage for v_lin: the junction's own negative half when
// asymmetric, else its positive half mirrored.
inline double junctionVoltage(const ClipCurve& curve, double vLin, bool asymmetric) noexcept {
    if (asymmetric || vLin >= 0.0) return curve.evaluate(vLin);
    return -curve.evaluate(-vLin);
}

// Two states; output row y = cd·x + dd·u + fd·i. Also the base of the
// Crunch, Drive and speaker stages, which use the section but not the curve.
class ClipperStage2 : public AmpStage {
public:
    void process(StageFrame& frame) noexcept override {
        const int32_t ch = frame.channel;
        const double u = frame.input;
        const double vLin = section.portVoltage(ch, u);
        const double w = junctionVoltage(curve, vLin, asymmetric);
        const double i = (w - vLin) * section.rdInv;  // i = (w - v_lin)/rd
        const double y = section.output(ch, u, i);
        section.advance(ch, u, i, y);
        frame.output = y;
        frame.peak = std::fabs(i);
    }

    const PortSection2& portSection() const noexcept { return section; }
    const ClipCurve& clipCurve() const noexcept { return curve; }

protected:
    // Stages that never read the junction flag.
    ClipperStage2();
    explicit ClipperStage2(const bool& asymmetric) : asymmetric(asymmetric) {}

    // Returns true when the period changed and the curve must be refilled.
    bool takeCurvePeriod(double samplePeriod) noexcept;

    PortSection2 section;
    ClipCurve curve;
    double lastCurvePeriod = 0.0;
    const bool& asymmetric;
};

// Three states; the output is the port voltage v_lin + rd·i.
class ClipperStage3 : public AmpStage {
public:
    void process(StageFrame& frame) noexcept override {
        const int32_t ch = frame.channel;
        const double u = frame.input;
        const double vLin = section.portVoltage(ch, u);
        const double w = junctionVoltage(curve, vLin, asymmetric);
        const double i = (w - vLin) * section.rdInv;
        const double y = vLin + section.rd * i;  // the port voltage
        section.advance(ch, u, i, y);
        frame.output = y;
        frame.peak = std::fabs(i);
    }

    const PortSection3& portSection() const noexcept { return section; }
    const ClipCurve& clipCurve() const noexcept { return curve; }

protected:
    explicit ClipperStage3(const bool& asymmetric) : asymmetric(asymmetric) {}

    bool takeCurvePeriod(double samplePeriod) noexcept;

    PortSection3 section;
    ClipCurve curve;
    double lastCurvePeriod = 0.0;
    const bool& asymmetric;
};
