#include "stages/SqueezoRange.h"

#include "base/DenormalGuard.h"
#include "stages/SqueezoDiodeTable.h"

#include <cmath>
#include <complex>

namespace {

// The jfet network's slowest mode: a node charged only through the channel
// (eigenvalue about −3.8e-9 /s). Its state per volt of Vds it carries, and
// the quasi-static gains from the control input to (Vds, Vgs) with that node
// held: the DC gain of every other mode, H·u − Σ (G·v)(l·B)/λ over the modes
// (λ, right v, left l) but the slow one.
struct SlowNode {
    SqueezoJfetSection::Vector3 statePerVolt;
    double heldControlGain[2];
};

SlowNode slowNodeOf(const SqueezoJfetSection& j) {
    using Complex = std::complex<double>;
    const Eigen::EigenSolver<Eigen::Matrix3d> modes(j.A);
    const Eigen::Vector3cd lambda = modes.eigenvalues();
    const Eigen::Matrix3cd right = modes.eigenvectors();
    const Eigen::Matrix3cd left = right.inverse();
    int slow = 0;
    for (int m = 1; m < 3; ++m)
        if (std::abs(lambda[m]) < std::abs(lambda[slow])) slow = m;
    SlowNode node;
    const SqueezoJfetSection::Vector3 v = right.col(slow).real();
    node.statePerVolt = v / j.G.row(0).dot(v);
    for (int row = 0; row < 2; ++row) {
        Complex gain = j.H(row, 0);
        for (int m = 0; m < 3; ++m) {
            if (m == slow) continue;
            const Complex toPort = j.G.row(row).cast<Complex>() * right.col(m);
            const Complex fromControl = left.row(m) * j.B.col(0).cast<Complex>();
            gain -= toPort * fromControl / lambda[m];
        }
        node.heldControlGain[row] = gain.real();
    }
    return node;
}

}  // namespace

SqueezoRange::SqueezoRange(Start start) {
    diodeTable.refer(squeezoDiodeTableData, squeezoDiodeTableMin, squeezoDiodeTableMax,
                     squeezoDiodeTableSize);
    const double* d = squeezoDiodeTableData;
    diodeTable.slopeHigh = (d[256] - d[255]) * 256;
    diodeTable.slopeLow = (d[1] - d[0]) * 256;
    // At silent input (u = 0) the jfet section's DC solution is linear in
    // the drain current: 0 = A·q + e·Id gives q = −A⁻¹·e·Id.
    restStatePerId = -(jfet.A.inverse() * jfet.e);
    restPortPerId = jfet.r + jfet.G * restStatePerId;
    const SlowNode node = slowNodeOf(jfet);
    slowStatePerVolt = node.statePerVolt;
    shutVdsPerBiasVolt = node.heldControlGain[0] / node.heldControlGain[1];
    if (start == Start::AtRest) {
        followsRest = true;
        settleAtRest();
    }
}

void SqueezoRange::update(double samplePeriod) {
    jfet.discretize(samplePeriod);
    detector.discretize(samplePeriod);
}

void SqueezoRange::setBias(double volts) noexcept {
    if (volts == bias_) return;
    bias_ = volts;
    if (followsRest) settleAtRest();
}

// Silent input: no audio, and at rest no diode current, so no envelope
// (control 0). The network's slow node is charged only through the channel,
// so the rest point depends on whether the channel conducts at rest.
//
// Below pinch-off it does: the DC operating point. With u = 0 every state is
// linear in the drain current, q = −A⁻¹·e·Id and V = R·Id − (bias, bias)
// with R = r − G·A⁻¹·e (Rds ≈ −2.8e15 Ω, the slow node's leak), so the port
// is solved in Vds, Id = (Vds + bias)/Rds and Vgs = −bias + Rgs·Id:
//   g(Vds) = Vds + bias − Rds·Id(Vds, Vgs) = 0,
// by Newton from Vds = 0: a step or two, as g is all but linear there.
//
// From pinch-off on it is shut: no current, the fast modes at rest, and the
// slow node where a decaying envelope leaves it. The open channel holds Vds
// at 0 until the control has fallen to (bias − pinch-off)/γ, where it shuts;
// the control's fall from there to 0 moves Vds by −κ times that, κ and γ the
// quasi-static gains from control to Vds and Vgs with the slow node held.
// Its leak would take years to undo that.
//
// The bilinear model's fixed point is the DC solution at any sample rate.
void SqueezoRange::settleAtRest() noexcept {
    SqueezoJfetSection::Vector3 q;
    double vds = 0.0, vgs, id = 0.0;
    if (bias_ < pinchOffVoltage) {
        const double rds = restPortPerId[0], rgs = restPortPerId[1];
        auto gateVoltage = [&](double v) noexcept { return rgs * ((v + bias_) / rds) - bias_; };
        for (int32_t n = 0; n < maxRestSteps; ++n) {
            double d0, d1;
            const double g = vds + bias_ - rds * jfetCurrentAndDerivatives(vds, gateVoltage(vds), d0, d1);
            const double next = vds - g / (1.0 - rds * d0 - rgs * d1);
            if (!std::isfinite(next) || next == vds) break;
            vds = next;
        }
        vgs = gateVoltage(vds);
        id = jfetCurrent(vds, vgs);
        q = restStatePerId * id;
    } else {
        vds = -shutVdsPerBiasVolt * (bias_ - pinchOffVoltage);
        q = slowStatePerVolt * (vds + bias_);
        vgs = jfet.G.row(1).dot(q) - bias_;
    }
    // The amplifier's rest output; the detector's first state follows it,
    // its envelope capacitor is empty.
    double t = 22 * (jfet.c.dot(q) + jfet.f * id);
    if (!(t >= -4.331)) t = -4.331;
    if (t > 3.4690000000000003) t = 3.4690000000000003;
    const SqueezoDetectorSection::Vector2 w = -(detector.A.inverse() * detector.bx) * t;

    control = 0.0;
    opVds = vds;
    opVgs = vgs;
    for (int32_t c = 0; c < 2; ++c) {
        jfet.setState(c, q);
        detector.setState(c, w);
        tracks[c] = Track{{vds, vds}, {vgs, vgs}};
    }
}

void SqueezoRange::zeroDecayedStates() noexcept {
    zeroIfDecayed(control);
    for (int32_t c = 0; c < 2; ++c) detector.zeroDecayed(c);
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
    followsRest = false;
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
    const double id = solveFrom(p[0] - bias_, p[1] - bias_, vds, vgs);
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
