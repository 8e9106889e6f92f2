#pragma once
#include <complex>
#include <cstdint>

#include "engine/Lanes.h"

// State-space circuit sections, discretized with the bilinear transform.
//
//   dx/dt = A·x + b·u + e·i      (continuous, i = port current)
//   y     = c·x + d·u + f·i
//   v     = g·x + h·u + r·i      (port voltage)
//
// Each section keeps three kinds of data apart: continuous terms (written by
// the owning stage's update), discrete terms (written by discretize) and the
// per-channel state (written only by the per-sample step). Threads: update,
// the per-sample step and snapshot on the audio thread; response on the
// editor thread under the engine's display lock, reading only displayCopy.

namespace sectionmath {

// M = (k·I - A)^-1 by cofactors.
void resolvent(double k, const double (&A)[2][2], double (&M)[2][2]) noexcept;
void resolvent(double k, const double (&A)[3][3], double (&M)[3][3]) noexcept;

// c'·(z·I - A')^-1·b' + d' in single precision, one complex division;
// the copy is laid out as A' (row major), b', c', d'. Answers |T|^2.
float response(const std::complex<float>* copy, int n, std::complex<float> z) noexcept;

}  // namespace sectionmath

// One state. Transfer function d + b·c/(s - a).
class FirstOrderSection {
public:
    // Continuous terms.
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    // Discrete terms.
    double Ad = 0.0, bd = 0.0, cd = 0.0, dd = 0.0;

    // q = 1/(k - a); Ad = (k + a)·q; bd = 2·q·b; cd = k·q·c; dd = q·b·c + d
    void discretize(double samplePeriod) noexcept;

    double step(int32_t channel, double u) noexcept {
        double& s = state_[channel & 1];
        const double y = cd * s + dd * u;  // y = cd·s + dd·u
        s = Ad * s + bd * u;               // s <- Ad·s + bd·u
        return y;
    }

    // Both channels' state in the lanes of a local, so that a run of pair
    // steps keeps it in a register: load, stepPair per sample, store.
    v2d loadPair() const noexcept { return v2d{state_[0], state_[1]}; }
    void storePair(v2d s) noexcept {
        state_[0] = s[0];
        state_[1] = s[1];
    }
    v2d stepPair(v2d& s, v2d u) const noexcept {
        const v2d y = lane_.cd * s + lane_.dd * u;
        s = lane_.Ad * s + lane_.bd * u;
        return y;
    }

    void snapshot() noexcept;
    float response(std::complex<float> z) const noexcept;
    double state(int32_t channel) const noexcept { return state_[channel & 1]; }

private:
    struct LaneTerms {
        v2d Ad, bd, cd, dd;
    };
    LaneTerms lane_ = {};  // the discrete terms in both lanes
    double state_[2] = {0.0, 0.0};
    std::complex<float> displayCopy_[4] = {};  // Ad, bd, cd, dd
};

// N states, no port.
template <int N>
class LinearSection {
public:
    static constexpr int kStates = N;
    static constexpr int kCopySize = N * N + 2 * N + 1;

    // Continuous terms.
    double A[N][N] = {};
    double b[N] = {};
    double c[N] = {};
    double d = 0.0;
    // Discrete terms.
    double Ad[N][N] = {};
    double bd[N] = {};
    double cd[N] = {};
    double dd = 0.0;

    void discretize(double samplePeriod) noexcept {
        const double k = 2.0 / samplePeriod;
        double M[N][N];
        sectionmath::resolvent(k, A, M);
        formLinearTerms(k, M);
    }

    // Linear step: y = cd·x + dd·u; x <- Ad·x + bd·u.
    double step(int32_t channel, double u) noexcept {
        ChannelRecord& rec = channels_[channel & 1];
        const double* x = rec.x[rec.current];
        double* next = rec.x[rec.current ^ 1];
        double y = dd * u;
        for (int i = 0; i < N; ++i) y += cd[i] * x[i];
        for (int i = 0; i < N; ++i) {
            double s = bd[i] * u;
            for (int j = 0; j < N; ++j) s += Ad[i][j] * x[j];
            next[i] = s;
        }
        rec.current ^= 1;
        return y;
    }

    // Both channels' present state in lanes, lane n for channel n, kept in
    // a local over a run of pair steps.
    struct Pair {
        v2d x[N];
    };

    Pair loadPair() const noexcept {
        Pair p;
        for (int c = 0; c < 2; ++c) {
            const ChannelRecord& rec = channels_[c];
            for (int i = 0; i < N; ++i) p.x[i][c] = rec.x[rec.current][i];
        }
        return p;
    }

    // The other buffer is only ever written before it is read, so the run's
    // last state goes straight into the present one.
    void storePair(const Pair& p) noexcept {
        for (int c = 0; c < 2; ++c) {
            ChannelRecord& rec = channels_[c];
            for (int i = 0; i < N; ++i) rec.x[rec.current][i] = p.x[i][c];
        }
    }

    // step in lanes, same operations in the same order.
    v2d stepPair(Pair& p, v2d u) const noexcept {
        v2d y = lane_.dd * u;
        for (int i = 0; i < N; ++i) y += lane_.cd[i] * p.x[i];
        v2d next[N];
        for (int i = 0; i < N; ++i) {
            v2d s = lane_.bd[i] * u;
            for (int j = 0; j < N; ++j) s += lane_.Ad[i][j] * p.x[j];
            next[i] = s;
        }
        for (int i = 0; i < N; ++i) p.x[i] = next[i];
        return y;
    }

    // Display copy of the linear model (Ad, bd, cd, dd).
    void snapshot() noexcept { writeCopy(Ad, bd, cd, dd); }
    float response(std::complex<float> z) const noexcept {
        return sectionmath::response(displayCopy_, N, z);
    }

    const double* state(int32_t channel) const noexcept {
        const ChannelRecord& rec = channels_[channel & 1];
        return rec.x[rec.current];
    }

protected:
    struct ChannelRecord {
        double x[2][N] = {};  // double buffer
        int32_t current = 0;  // which of x is the present state
    };

    // Ad = (k·I + A)·M; bd = 2·M·b; cd = k·c·M; dd = d + c·M·b
    void formLinearTerms(double k, const double (&M)[N][N]) noexcept {
        double cM[N];
        for (int j = 0; j < N; ++j) {
            cM[j] = 0.0;
            for (int i = 0; i < N; ++i) cM[j] += c[i] * M[i][j];
        }
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                double s = k * M[i][j];
                for (int m = 0; m < N; ++m) s += A[i][m] * M[m][j];
                Ad[i][j] = s;
            }
            double mb = 0.0;
            for (int m = 0; m < N; ++m) mb += M[i][m] * b[m];
            bd[i] = 2.0 * mb;
            cd[i] = k * cM[i];
        }
        double cMb = 0.0;
        for (int i = 0; i < N; ++i) cMb += cM[i] * b[i];
        dd = d + cMb;
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) lane_.Ad[i][j] = both(Ad[i][j]);
            lane_.bd[i] = both(bd[i]);
            lane_.cd[i] = both(cd[i]);
        }
        lane_.dd = both(dd);
    }

    // The discrete terms in both lanes, for the pair steps.
    struct LaneTerms {
        v2d Ad[N][N];
        v2d bd[N];
        v2d cd[N];
        v2d dd;
    };
    LaneTerms lane_ = {};

    void writeCopy(const double (&Am)[N][N], const double (&bv)[N], const double (&cv)[N],
                   double dv) noexcept {
        int n = 0;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) displayCopy_[n++] = static_cast<float>(Am[i][j]);
        for (int i = 0; i < N; ++i) displayCopy_[n++] = static_cast<float>(bv[i]);
        for (int i = 0; i < N; ++i) displayCopy_[n++] = static_cast<float>(cv[i]);
        displayCopy_[n] = static_cast<float>(dv);
    }

    ChannelRecord channels_[2];
    std::complex<float> displayCopy_[kCopySize] = {};
};

using LinearSection2 = LinearSection<2>;
using LinearSection3 = LinearSection<3>;

// N states and one nonlinear port. The owning stage finds the port current i
// from v_lin = gd·x + hd·u and rd, then finishes the sample with advance().
template <int N>
class PortSection : public LinearSection<N> {
    using Base = LinearSection<N>;

public:
    // Continuous port terms.
    double e[N] = {};
    double f = 0.0;
    double g[N] = {};
    double h = 0.0;
    double r = 0.0;
    // Discrete port terms; rdInv = 1/rd (0 while rd is 0).
    double ed[N] = {};
    double fd = 0.0;
    double gd[N] = {};
    double hd = 0.0;
    double rd = 0.0;
    double rdInv = 0.0;
    // Carry terms, derived from the discrete ones (formCarryTerms).
    double gA[N] = {};
    double gb = 0.0;
    double gE = 0.0;
    double kappa = 0.0;

    // ed = 2·M·e; fd = f + c·M·e; gd = k·g·M; hd = h + g·M·b; rd = r + g·M·e
    void discretize(double samplePeriod) noexcept {
        const double k = 2.0 / samplePeriod;
        double M[N][N];
        sectionmath::resolvent(k, this->A, M);
        this->formLinearTerms(k, M);
        double cM[N], gM[N];
        for (int j = 0; j < N; ++j) {
            cM[j] = 0.0;
            gM[j] = 0.0;
            for (int i = 0; i < N; ++i) {
                cM[j] += this->c[i] * M[i][j];
                gM[j] += g[i] * M[i][j];
            }
        }
        double cMe = 0.0, gMb = 0.0, gMe = 0.0;
        for (int i = 0; i < N; ++i) {
            double me = 0.0;
            for (int m = 0; m < N; ++m) me += M[i][m] * e[m];
            ed[i] = 2.0 * me;
            gd[i] = k * gM[i];
            cMe += cM[i] * e[i];
            gMb += gM[i] * this->b[i];
            gMe += gM[i] * e[i];
        }
        fd = f + cMe;
        hd = h + gMb;
        rd = r + gMe;
        rdInv = rd != 0.0 ? 1.0 / rd : 0.0;
        formCarryTerms();
    }

    // v_lin = gd·x + hd·u. The state part gd·x was formed by the step that
    // wrote x, from the previous state and current, so that the next port
    // voltage is two operations after the current instead of a full state
    // update and a dot product.
    double portVoltage(int32_t channel, double u) const noexcept { return carry_[channel & 1] + hd * u; }

    // y = cd·x + dd·u + fd·i
    double output(int32_t channel, double u, double i) const noexcept {
        const double* x = this->state(channel);
        double y = this->dd * u + fd * i;
        for (int j = 0; j < N; ++j) y += this->cd[j] * x[j];
        return y;
    }

    // x <- Ad·x + bd·u + ed·i, carrying gd·x' = gA·x + gb·u + gE·i.
    void advance(int32_t channel, double u, double i) noexcept {
        carry_[channel & 1] = carryPart(this->state(channel), u) + gE * i;
        advanceState(channel, u, i);
    }

    // advance for a junction port, i = (w - v_lin)/rd: the carried term
    // takes w directly, gE·i = kappa·w - kappa·v_lin.
    void advanceJunction(int32_t channel, double u, double vLin, double w, double i) noexcept {
        carry_[channel & 1] = (carryPart(this->state(channel), u) - kappa * vLin) + kappa * w;
        advanceState(channel, u, i);
    }

    // Both channels' lanes: the linear state and the carried gd·x.
    struct Pair : Base::Pair {
        v2d q;
    };
    Pair loadPair() const noexcept {
        Pair p;
        static_cast<typename Base::Pair&>(p) = Base::loadPair();
        p.q = v2d{carry_[0], carry_[1]};
        return p;
    }
    void storePair(const Pair& p) noexcept {
        Base::storePair(p);
        carry_[0] = p.q[0];
        carry_[1] = p.q[1];
    }

    // portVoltage, output, advance and advanceJunction in lanes.
    v2d portVoltagePair(const Pair& p, v2d u) const noexcept { return p.q + port_.hd * u; }

    v2d outputPair(const Pair& p, v2d u, v2d i) const noexcept {
        v2d y = this->lane_.dd * u + port_.fd * i;
        for (int j = 0; j < N; ++j) y += this->lane_.cd[j] * p.x[j];
        return y;
    }

    void advancePair(Pair& p, v2d u, v2d i) const noexcept {
        p.q = carryPartPair(p, u) + port_.gE * i;
        advanceStatePair(p, u, i);
    }

    void advanceJunctionPair(Pair& p, v2d u, v2d vLin, v2d w, v2d i) const noexcept {
        p.q = (carryPartPair(p, u) - port_.kappa * vLin) + port_.kappa * w;
        advanceStatePair(p, u, i);
    }

    // i = (w - v_lin)/rd and y = v_lin + rd·i in lanes.
    v2d junctionCurrentPair(v2d vLin, v2d w) const noexcept { return (w - vLin) * port_.rdInv; }
    v2d portOutputPair(v2d vLin, v2d i) const noexcept { return vLin + port_.rd * i; }

    // Display copy with the port replaced by a transconductance G (i = G·v):
    // x' = G/(1 - G·rd); A' = Ad + x'·ed·gd; b' = bd + x'·hd·ed;
    // c' = cd + x'·fd·gd; d' = dd + x'·fd·hd
    void snapshotLinearized(double G) noexcept {
        const double xg = G / (1.0 - G * rd);
        double Al[N][N], bl[N], cl[N];
        for (int m = 0; m < N; ++m) {
            for (int j = 0; j < N; ++j) Al[m][j] = this->Ad[m][j] + xg * ed[m] * gd[j];
            bl[m] = this->bd[m] + xg * hd * ed[m];
            cl[m] = this->cd[m] + xg * fd * gd[m];
        }
        this->writeCopy(Al, bl, cl, this->dd + xg * fd * hd);
    }

protected:
    // Display copy of the transfer to the port voltage (Ad, bd, gd, hd).
    void snapshotPortVoltage() noexcept { this->writeCopy(this->Ad, this->bd, gd, hd); }

private:
    // gA = gd·Ad, gb = gd·bd, gE = gd·ed, kappa = gE/rd. New terms make the
    // carried gd·x stale, so it is formed afresh from each channel's state.
    void formCarryTerms() noexcept {
        gb = 0.0;
        gE = 0.0;
        for (int j = 0; j < N; ++j) {
            gA[j] = 0.0;
            for (int m = 0; m < N; ++m) gA[j] += gd[m] * this->Ad[m][j];
            gb += gd[j] * this->bd[j];
            gE += gd[j] * ed[j];
        }
        kappa = gE * rdInv;
        for (int j = 0; j < N; ++j) {
            port_.ed[j] = both(ed[j]);
            port_.gA[j] = both(gA[j]);
        }
        port_.fd = both(fd);
        port_.hd = both(hd);
        port_.rd = both(rd);
        port_.rdInv = both(rdInv);
        port_.gb = both(gb);
        port_.gE = both(gE);
        port_.kappa = both(kappa);
        for (int c = 0; c < 2; ++c) {
            const double* x = this->state(c);
            double v = 0.0;
            for (int j = 0; j < N; ++j) v += gd[j] * x[j];
            carry_[c] = v;
        }
    }

    double carryPart(const double* x, double u) const noexcept {
        double v = gb * u;
        for (int j = 0; j < N; ++j) v += gA[j] * x[j];
        return v;
    }
    v2d carryPartPair(const Pair& p, v2d u) const noexcept {
        v2d v = port_.gb * u;
        for (int j = 0; j < N; ++j) v += port_.gA[j] * p.x[j];
        return v;
    }

    // The current enters last: it is the latest operand of the step.
    void advanceState(int32_t channel, double u, double i) noexcept {
        typename Base::ChannelRecord& rec = this->channels_[channel & 1];
        const double* x = rec.x[rec.current];
        double* next = rec.x[rec.current ^ 1];
        for (int m = 0; m < N; ++m) {
            double s = this->bd[m] * u;
            for (int j = 0; j < N; ++j) s += this->Ad[m][j] * x[j];
            next[m] = s + ed[m] * i;
        }
        rec.current ^= 1;
    }
    void advanceStatePair(Pair& p, v2d u, v2d i) const noexcept {
        v2d next[N];
        for (int m = 0; m < N; ++m) {
            v2d s = this->lane_.bd[m] * u;
            for (int j = 0; j < N; ++j) s += this->lane_.Ad[m][j] * p.x[j];
            next[m] = s + port_.ed[m] * i;
        }
        for (int m = 0; m < N; ++m) p.x[m] = next[m];
    }

    // The port and carry terms in both lanes, for the pair steps.
    struct PortLaneTerms {
        v2d ed[N], gA[N];
        v2d fd, hd, rd, rdInv, gb, gE, kappa;
    };
    PortLaneTerms port_ = {};
    double carry_[2] = {0.0, 0.0};  // gd·x per channel
};

using PortSection2 = PortSection<2>;

// Three states and a port; its output is the port voltage, so c, d, f are
// unused and the display shows the linear transfer to the port voltage.
class PortSection3 : public PortSection<3> {
public:
    void snapshot() noexcept { snapshotPortVoltage(); }
};
