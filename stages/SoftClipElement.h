#pragma once
#include <emmintrin.h>

#include <cmath>

#include "base/Lanes.h"

// Active element of the Crunch and Drive stages: current i = g·S(R·v) with
//   S(z) = z                          for |z| <= w
//   S(z) = (z - w²)/(z + 1 - 2w)      for z > w
//   S(z) = (z + w²)/(1 - 2w - z)      for z < -w
// S is odd and tends to ±1, so i saturates at ±g.
//
// R (inputGain) is written by the engine between blocks (SoftClip switch);
// the coupling k (the section's rd) by the stage's update. Both setters
// rebuild the products the per-sample solve needs. Audio thread only.
class SoftClipElement {
public:
    static constexpr double kInputGainOff = 204081.6326530612;  // 1/0.0000049
    static constexpr double kInputGainOn = 40.81632653061224;   // 1/0.0245

    const double saturationCurrent = 4.9;     // g
    static constexpr double knee = 0.432831;  // w, in normalized input units

    SoftClipElement() { rebuild(); }

    double inputGain() const noexcept { return R_; }
    void setInputGain(double R) noexcept {
        if (R == R_) return;
        R_ = R;
        rebuild();
    }

    double coupling() const noexcept { return k_; }
    void setCoupling(double k) noexcept {
        if (k == k_) return;
        k_ = k;
        rebuild();
    }

    // Small-signal transconductance g·R.
    double transconductance() const noexcept { return gR_; }

    // What the solve reads, per lane: one element's values in every lane,
    // or two elements' side by side (lane n from element n).
    template <class T>
    struct Terms {
        T R, Rk, o, linGain, delta, beta, gamma, gR;
    };
    template <class T>
    const Terms<T>& terms() const noexcept {
        if constexpr (lanes::kOne<T>)
            return one_;
        else
            return both_;
    }
    static Terms<v2d> pairTerms(const SoftClipElement& a, const SoftClipElement& b) noexcept {
        Terms<v2d> t;
        lanes::packLane0(t, a.both_, b.both_);
        return t;
    }

    // Current i solving i = g·S(R·(vLin + k·i)), in closed form, once for a
    // lane type T (one value, or two in lanes). The branches are masks tried
    // in the order of the solve; a value (or pair) wholly in the linear part
    // returns at once.
    template <class T>
    T current(T vLin) const noexcept {
        return current(terms<T>(), vLin);
    }
    template <class T>
    static T current(const Terms<T>& k, T vLin) noexcept;

private:
    void rebuild() noexcept;

    double R_ = kInputGainOff;
    double k_ = 0.0;
    // Derived: gR = g·R, Rk = R·k, p = g·R·k, linGain = g·R/(1 - p),
    // W = 2w, o = 1/(2·k·R); with z = R·v_lin the discriminants are
    // z·(z ± beta) + gamma, beta = 2p - 2(W - 1),
    // gamma = p² - 2p(W·w - W + 1) + (W - 1)², and delta = p + W - 1.
    double gR_ = 0.0, Rk_ = 0.0, p_ = 0.0, linGain_ = 0.0;
    double W_ = 0.0, o_ = 0.0, beta_ = 0.0, gamma_ = 0.0, delta_ = 0.0;
    // What the solve reads, for one lane and in both lanes.
    Terms<double> one_ = {};
    Terms<v2d> both_ = {};
};

template <class T>
inline T SoftClipElement::current(const Terms<T>& k, T vLin) noexcept {
    using namespace lanes;
    const T w = splat<T>(knee), nw = -w, zero = splat<T>(0.0);
    const T R = k.R, Rk = k.Rk, o = k.o;
    const T zl = R * vLin;  // normalized linear input
    // Linear part: i0 = g·R·v_lin/(1 - p).
    const T i0 = k.linGain * vLin;
    const T z0 = zl + Rk * i0;
    const auto linear = andMask(ge(z0, nw), le(z0, w));
    if (all(linear)) return i0;
    // Both discriminants are quadratics in R·v_lin with shared terms, and
    // each root is one subtraction and one product after its square root.
    const T d1 = k.delta - zl, d2 = k.delta + zl;
    const T beta = k.beta, gamma = k.gamma;
    // Upper curved part: k·R·i² + (R·v_lin + 1 - p - 2w)·i + g·(w² - R·v_lin) = 0.
    // A negative discriminant has no root; its lane takes the root of 0 and
    // is masked off (no invalid operation is raised).
    const T D1 = zl * (zl + beta) + gamma;
    const T sq1 = lanes::sqrt(lanes::max(D1, zero));
    const auto has1 = ge(D1, zero);
    const T r1 = (d1 - sq1) * o, r2 = (sq1 + d1) * o;
    // Each root counts only on the part of the curve its equation describes.
    const auto ok1 = andMask(has1, gt(zl + Rk * r1, w));
    const auto ok2 = andMask(has1, gt(zl + Rk * r2, w));
    const T upper = select(ok1, r1, r2);
    // Every lane decided without the lower part: it is not needed.
    if (all(orMask(linear, orMask(ok1, ok2)))) return select(linear, i0, upper);
    // Lower curved part: k·R·i² + (p + 2w + R·v_lin - 1)·i + g·(w² + R·v_lin) = 0.
    const T D2 = zl * (zl - beta) + gamma;
    const T sq2 = lanes::sqrt(lanes::max(D2, zero));
    const auto has2 = ge(D2, zero);
    const T r3 = (sq2 - d2) * o, r4 = -(sq2 + d2) * o;
    const auto ok3 = andMask(has2, lt(zl + Rk * r3, nw));
    const auto ok4 = andMask(has2, lt(zl + Rk * r4, nw));
    T i = keep(ok4, r4);
    i = select(ok3, r3, i);
    i = select(orMask(ok1, ok2), upper, i);
    return select(linear, i0, i);
}
