#pragma once
#include <complex>
#include <cstdint>

#include "base/Lanes.h"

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

// The transfer function c'·(z·I - A')^-1·b' + d' = num(z)/den(z) of a display
// copy laid out as A' (row major), b', c', d', for n up to 3: n + 1
// coefficients each, highest power first, in double (Faddeev-LeVerrier).
void transferPolynomials(const std::complex<float>* copy, int n, double* num, double* den) noexcept;

// |num(z)|^2 / |den(z)|^2 for polynomials of degree n, highest power first.
float polynomialResponse(const double* num, const double* den, int n, std::complex<float> z) noexcept;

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

    // The step, once for a lane type T: one channel's state (double) or
    // both channels' in lanes (v2d), kept in a local over a run:
    // y = cd·s + dd·u; s <- Ad·s + bd·u.
    template <class T>
    T stepLanes(T& s, T u) const noexcept {
        using lanes::pick;
        const T y = pick<T>(cd, lane_.cd) * s + pick<T>(dd, lane_.dd) * u;
        s = pick<T>(Ad, lane_.Ad) * s + pick<T>(bd, lane_.bd) * u;
        return y;
    }
    double step(int32_t channel, double u) noexcept { return stepLanes(state_[channel & 1], u); }

    // Lanes of a local for a run: one channel's, or both channels'.
    double loadLane(int32_t channel) const noexcept { return state_[channel & 1]; }
    void storeLane(double s, int32_t channel) noexcept { state_[channel & 1] = s; }
    v2d loadPair() const noexcept { return v2d{state_[0], state_[1]}; }
    void storePair(v2d s) noexcept {
        state_[0] = s[0];
        state_[1] = s[1];
    }
    v2d stepPair(v2d& s, v2d u) const noexcept { return stepLanes(s, u); }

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
    double displayNum_[2] = {};                // the copy's transfer function, made by snapshot
    double displayDen_[2] = {1.0, 0.0};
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

    // The present state of one channel (T = double) or of both in lanes,
    // lane n for channel n (T = v2d), kept in a local over a run of steps.
    template <class T>
    struct LanesOf {
        T x[N];
    };
    using Pair = LanesOf<v2d>;

    // Linear step, once for a lane type T: y = cd·x + dd·u; x <- Ad·x + bd·u.
    template <class T>
    T stepLanes(LanesOf<T>& p, T u) const noexcept {
        using lanes::pick;
        T y = pick<T>(dd, lane_.dd) * u;
        for (int i = 0; i < N; ++i) y += pick<T>(cd[i], lane_.cd[i]) * p.x[i];
        T next[N];
        for (int i = 0; i < N; ++i) {
            T s = pick<T>(bd[i], lane_.bd[i]) * u;
            for (int j = 0; j < N; ++j) s += pick<T>(Ad[i][j], lane_.Ad[i][j]) * p.x[j];
            next[i] = s;
        }
        for (int i = 0; i < N; ++i) p.x[i] = next[i];
        return y;
    }
    double step(int32_t channel, double u) noexcept {
        LanesOf<double> p = loadLane(channel);
        const double y = stepLanes(p, u);
        storeLane(p, channel);
        return y;
    }
    v2d stepPair(Pair& p, v2d u) const noexcept { return stepLanes(p, u); }

    LanesOf<double> loadLane(int32_t channel) const noexcept {
        LanesOf<double> p;
        const ChannelRecord& rec = channels_[channel & 1];
        for (int i = 0; i < N; ++i) p.x[i] = rec.x[rec.current][i];
        return p;
    }
    void storeLane(const LanesOf<double>& p, int32_t channel) noexcept {
        ChannelRecord& rec = channels_[channel & 1];
        for (int i = 0; i < N; ++i) rec.x[rec.current][i] = p.x[i];
    }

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

    // Display copy of the linear model (Ad, bd, cd, dd).
    void snapshot() noexcept { writeCopy(Ad, bd, cd, dd); }
    float response(std::complex<float> z) const noexcept {
        return sectionmath::polynomialResponse(displayNum_, displayDen_, N, z);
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
        sectionmath::transferPolynomials(displayCopy_, N, displayNum_, displayDen_);
    }

    ChannelRecord channels_[2];
    std::complex<float> displayCopy_[kCopySize] = {};
    // The copy's transfer function, highest power first; zero before the first snapshot.
    double displayNum_[N + 1] = {};
    double displayDen_[N + 1] = {1.0};
};

using LinearSection2 = LinearSection<2>;
using LinearSection3 = LinearSection<3>;

// N states and one nonlinear port. The owning stage finds the port current i
// from v_lin = gd·x + hd·u and rd, then finishes the sample with an advance
// step.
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

    // One channel's lanes (T = double) or both channels' (T = v2d): the
    // linear state and the carried gd·x.
    template <class T>
    struct LanesOf : Base::template LanesOf<T> {
        T q;
    };
    using Pair = LanesOf<v2d>;

    LanesOf<double> loadLane(int32_t channel) const noexcept {
        LanesOf<double> p;
        static_cast<typename Base::template LanesOf<double>&>(p) = Base::loadLane(channel);
        p.q = carry_[channel & 1];
        return p;
    }
    void storeLane(const LanesOf<double>& p, int32_t channel) noexcept {
        Base::storeLane(p, channel);
        carry_[channel & 1] = p.q;
    }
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

    // Lane 0 of a's terms beside lane 0 of b's: two sections of one channel,
    // stepped in the lanes of one vector (T = v2d), lane n for section n.
    // Only the lane terms are set; the scalar ones stay unused.
    void packLanes(const PortSection& a, const PortSection& b) noexcept {
        lanes::packLane0(this->lane_, a.lane_, b.lane_);
        lanes::packLane0(port_, a.port_, b.port_);
    }
    // Two lanes made into a pair, lane k of a pair, and lane k set.
    static Pair pairOf(const LanesOf<double>& a, const LanesOf<double>& b) noexcept {
        Pair p;
        for (int j = 0; j < N; ++j) p.x[j] = v2d{a.x[j], b.x[j]};
        p.q = v2d{a.q, b.q};
        return p;
    }
    static LanesOf<double> laneOf(const Pair& p, int32_t k) noexcept {
        LanesOf<double> s;
        for (int j = 0; j < N; ++j) s.x[j] = p.x[j][k];
        s.q = p.q[k];
        return s;
    }
    static void setLane(Pair& p, int32_t k, const LanesOf<double>& s) noexcept {
        for (int j = 0; j < N; ++j) p.x[j][k] = s.x[j];
        p.q[k] = s.q;
    }

    // The steps of a sample, once for a lane type T.
    // v_lin = gd·x + hd·u
    template <class T>
    T portVoltageLanes(const LanesOf<T>& p, T u) const noexcept {
        return p.q + lanes::pick<T>(hd, port_.hd) * u;
    }

    // y = cd·x + dd·u + fd·i
    template <class T>
    T outputLanes(const LanesOf<T>& p, T u, T i) const noexcept {
        using lanes::pick;
        T y = pick<T>(this->dd, this->lane_.dd) * u + pick<T>(fd, port_.fd) * i;
        for (int j = 0; j < N; ++j) y += pick<T>(this->cd[j], this->lane_.cd[j]) * p.x[j];
        return y;
    }

    // x <- Ad·x + bd·u + ed·i, carrying gd·x' = gA·x + gb·u + gE·i.
    template <class T>
    void advanceLanes(LanesOf<T>& p, T u, T i) const noexcept {
        p.q = carryPart(p, u) + lanes::pick<T>(gE, port_.gE) * i;
        advanceState(p, u, i);
    }

    // advance for a junction port, i = (w - v_lin)/rd: the carried term
    // takes w directly, gE·i = kappa·w - kappa·v_lin.
    template <class T>
    void advanceJunctionLanes(LanesOf<T>& p, T u, T vLin, T w, T i) const noexcept {
        const T kappaT = lanes::pick<T>(kappa, port_.kappa);
        p.q = (carryPart(p, u) - kappaT * vLin) + kappaT * w;
        advanceState(p, u, i);
    }

    // i = (w - v_lin)/rd and y = v_lin + rd·i.
    template <class T>
    T junctionCurrent(T vLin, T w) const noexcept {
        return (w - vLin) * lanes::pick<T>(rdInv, port_.rdInv);
    }
    template <class T>
    T portOutput(T vLin, T i) const noexcept {
        return vLin + lanes::pick<T>(rd, port_.rd) * i;
    }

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

    template <class T>
    T carryPart(const LanesOf<T>& p, T u) const noexcept {
        using lanes::pick;
        T v = pick<T>(gb, port_.gb) * u;
        for (int j = 0; j < N; ++j) v += pick<T>(gA[j], port_.gA[j]) * p.x[j];
        return v;
    }

    // The current enters last: it is the latest operand of the step.
    template <class T>
    void advanceState(LanesOf<T>& p, T u, T i) const noexcept {
        using lanes::pick;
        T next[N];
        for (int m = 0; m < N; ++m) {
            T s = pick<T>(this->bd[m], this->lane_.bd[m]) * u;
            for (int j = 0; j < N; ++j) s += pick<T>(this->Ad[m][j], this->lane_.Ad[m][j]) * p.x[j];
            next[m] = s + pick<T>(ed[m], port_.ed[m]) * i;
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
