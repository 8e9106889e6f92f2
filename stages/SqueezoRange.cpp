#include "stages/SqueezoRange.h"

#include "stages/SqueezoDiodeTable.h"

#include <cmath>

SqueezoRange::SqueezoRange() {
    diodeTable.refer(squeezoDiodeTableData, squeezoDiodeTableMin, squeezoDiodeTableMax,
                     squeezoDiodeTableSize);
    const double* d = squeezoDiodeTableData;
    diodeTable.slopeHigh = (d[256] - d[255]) * 256;
    diodeTable.slopeLow = (d[1] - d[0]) * 256;
}

void SqueezoRange::update(double samplePeriod) {
    jfet.discretize(samplePeriod);
    detector.discretize(samplePeriod);
}

double SqueezoRange::jfetCurrent(double vds, double vgs) noexcept {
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

void SqueezoRange::jfetDerivatives(double vds, double vgs, double& d0, double& d1) noexcept {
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

double SqueezoRange::solveOperatingPoint(double pds, double pgs) noexcept {
    const double rds = jfet.rd[0];
    const double rgs = jfet.rd[1];
    double vds = opVds;
    double vgs = opVgs;
    double id = jfetCurrent(vds, vgs);
    int32_t n = 0;
    while (n < maxNewtonIterations) {
        ++n;
        // ρ = V − p − rd·Id(V)
        const double r0 = vds - pds - rds * id;
        const double r1 = vgs - pgs - rgs * id;
        double d0, d1;
        jfetDerivatives(vds, vgs, d0, d1);
        // J = I − rd·∇Id
        const double j00 = 1 - rds * d0, j01 = -rds * d1;
        const double j10 = -rgs * d0, j11 = 1 - rgs * d1;
        const double det = j00 * j11 - j01 * j10;
        if (!(std::fabs(det) > 0) || !std::isfinite(det)) break;
        // δ = −J⁻¹·ρ
        const double inv = 1 / det;
        const double s0 = -(j11 * r0 - j01 * r1) * inv;
        const double s1 = -(j00 * r1 - j10 * r0) * inv;
        const double nextVds = vds + s0;
        const double nextVgs = vgs + s1;
        const double nextId = jfetCurrent(nextVds, nextVgs);
        // A non-finite step (non-finite p, or an overflowing one) is not taken:
        // the last finite point stands.
        if (!std::isfinite(nextVds) || !std::isfinite(nextVgs) || !std::isfinite(nextId)) break;
        vds = nextVds;
        vgs = nextVgs;
        id = nextId;
        if (s0 * s0 + s1 * s1 < 1e-18 && r0 * r0 + r1 * r1 < 1e-18) break;
    }
    newtonIterations = n;
    opVds = vds;
    opVgs = vgs;
    return id;
}

double SqueezoRange::process(double x, int32_t channel) noexcept {
    if (channel != 0 && channel != 1) return x;
    // Without the bound, a burst of 1e12 drives the port so far that the
    // Newton solve fails; the stale operating point then feeds a huge current
    // into the states every sample and they never decay. A non-numeric input
    // takes the lower bound.
    double in = gain * x;
    if (!(in >= -inputSwing)) in = -inputSwing;
    if (in > inputSwing) in = inputSwing;
    const SqueezoJfetSection::Vector2 u(control, in);
    // p = Gd·q + Hd·u − (bias, bias)
    const SqueezoJfetSection::Vector2 p = jfet.linearPortVoltages(channel, u);
    const double id = solveOperatingPoint(p[0] - bias, p[1] - bias);
    const double yJ = jfet.advance(channel, u, id);

    // Amplifier with a gain of 22 and asymmetric rails. A non-numeric output
    // takes the lower rail so that the shared envelope stays finite.
    double t = 22 * yJ;
    if (!(t >= -4.331)) t = -4.331;
    if (t > 3.4690000000000003) t = 3.4690000000000003;

    const double cP = diodeTable.evaluate(detector.linearPortVoltage(channel, t));
    const SqueezoDetectorSection::Vector2 o = detector.advance(channel, t, cP);

    // Channel 1 averages its envelope with channel 0's of the same frame.
    control = channel == 0 ? o[0] : (o[0] + control) / 2;
    return o[1] * level;
}
