#include "stages/ClipperStage.h"

#include <cmath>

namespace {

const bool kSymmetric = false;

inline bool periodChanged(double samplePeriod, double& last) noexcept {
    if (!(std::fabs(samplePeriod - last) > 1e-10)) return false;
    last = samplePeriod;
    return true;
}

// Settled port voltage for v_lin: the junction's own negative half when
// asymmetric, else its positive half mirrored.
inline double junctionVoltage(const ClipCurve& curve, double vLin, bool asymmetric) noexcept {
    if (asymmetric || vLin >= 0.0) return curve.evaluate(vLin);
    return -curve.evaluate(-vLin);
}

}  // namespace

ClipperStage2::ClipperStage2() : asymmetric(kSymmetric) {}

bool ClipperStage2::takeCurvePeriod(double samplePeriod) noexcept {
    return periodChanged(samplePeriod, lastCurvePeriod);
}

void ClipperStage2::process(StageFrame& frame) noexcept {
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

bool ClipperStage3::takeCurvePeriod(double samplePeriod) noexcept {
    return periodChanged(samplePeriod, lastCurvePeriod);
}

void ClipperStage3::process(StageFrame& frame) noexcept {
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
