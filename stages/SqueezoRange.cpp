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

double SqueezoRange::solveOperatingPoint(double pds, double pgs) noexcept {
    double vds = opVds, vgs = opVgs;
    const double id = solveFrom(pds, pgs, vds, vgs);
    opVds = vds;
    opVgs = vgs;
    return id;
}

double SqueezoRange::solveFrom(double pds, double pgs, double& vdsInOut, double& vgsInOut) noexcept {
    const double rds = jfet.rd[0];
    const double rgs = jfet.rd[1];
    double vds = vdsInOut;
    double vgs = vgsInOut;
    // Id and its derivatives at the current point.
    double d0, d1;
    double id = jfetCurrentAndDerivatives(vds, vgs, d0, d1);
    int32_t n = 0;
    while (n < maxNewtonIterations) {
        ++n;
        // ρ = V − p − rd·Id(V)
        const double r0 = vds - pds - rds * id;
        const double r1 = vgs - pgs - rgs * id;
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
        double nextD0, nextD1;
        const double nextId = jfetCurrentAndDerivatives(nextVds, nextVgs, nextD0, nextD1);
        // A non-finite step (non-finite p, or an overflowing one) is not taken:
        // the last finite point stands.
        if (!std::isfinite(nextVds) || !std::isfinite(nextVgs) || !std::isfinite(nextId)) break;
        vds = nextVds;
        vgs = nextVgs;
        id = nextId;
        d0 = nextD0;
        d1 = nextD1;
        if (s0 * s0 + s1 * s1 < 1e-18 && r0 * r0 + r1 * r1 < 1e-18) break;
    }
    newtonIterations = n;
    vdsInOut = vds;
    vgsInOut = vgs;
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
    // Each channel's solve starts from the line through its own last two
    // points: a start within about 1e-5 of the root, where the shared last
    // point (the other channel's) is often 1e-2 away.
    Track& tr = tracks[channel];
    double vds = 2 * tr.vds[0] - tr.vds[1];
    double vgs = 2 * tr.vgs[0] - tr.vgs[1];
    const double id = solveFrom(p[0] - bias, p[1] - bias, vds, vgs);
    tr.vds[1] = tr.vds[0];
    tr.vgs[1] = tr.vgs[0];
    tr.vds[0] = opVds = vds;
    tr.vgs[0] = opVgs = vgs;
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
