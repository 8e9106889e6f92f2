#pragma once
#include <emmintrin.h>

#include <cmath>

#include "engine/Lanes.h"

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

    const double saturationCurrent = 4.9;  // g
    const double knee = 0.432831;          // w, in normalized input units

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

    // Current i solving i = g·S(R·(vLin + k·i)), in closed form.
    double current(double vLin) const noexcept;
    // current for both lanes, the same operations per lane; the branches
    // become masks, tried in the same order. (The scalar form keeps its
    // branches: alone it mostly skips the second square root.)
    v2d currentPair(v2d vLin) const noexcept;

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
};

inline double SoftClipElement::current(double vLin) const noexcept {
    const double w = knee;
    const double zl = R_ * vLin;  // normalized linear input
    // Linear part: i0 = g·R·v_lin/(1 - p).
    const double i0 = linGain_ * vLin;
    const double z0 = zl + Rk_ * i0;
    if (z0 >= -w && z0 <= w) return i0;
    // Both discriminants are quadratics in R·v_lin with shared terms, and
    // each root is one subtraction and one product after its square root.
    const double d1 = delta_ - zl, d2 = delta_ + zl;
    // Upper curved part: k·R·i² + (R·v_lin + 1 - p - 2w)·i + g·(w² - R·v_lin) = 0.
    const double D1 = zl * (zl + beta_) + gamma_;
    if (D1 >= 0.0) {
        const double sq = std::sqrt(D1);
        const double r1 = (d1 - sq) * o_;
        if (zl + Rk_ * r1 > w) return r1;
        const double r2 = (sq + d1) * o_;
        if (zl + Rk_ * r2 > w) return r2;
    }
    // Lower curved part: k·R·i² + (p + 2w + R·v_lin - 1)·i + g·(w² + R·v_lin) = 0.
    const double D2 = zl * (zl - beta_) + gamma_;
    if (D2 >= 0.0) {
        const double sq = std::sqrt(D2);
        const double r3 = (sq - d2) * o_;
        if (zl + Rk_ * r3 < -w) return r3;
        const double r4 = -(sq + d2) * o_;
        if (zl + Rk_ * r4 < -w) return r4;
    }
    return 0.0;
}

inline v2d SoftClipElement::currentPair(v2d vLin) const noexcept {
    const v2d w = {knee, knee}, nw = -w, zero = {0.0, 0.0};
    const v2d R = {R_, R_}, Rk = {Rk_, Rk_}, o = {o_, o_};
    const v2d zl = R * vLin;
    const v2d i0 = both(linGain_) * vLin;
    const v2d z0 = zl + Rk * i0;
    const v2d linear = _mm_and_pd(_mm_cmpge_pd(z0, nw), _mm_cmple_pd(z0, w));
    if (_mm_movemask_pd(linear) == 3) return i0;
    const v2d d1 = both(delta_) - zl, d2 = both(delta_) + zl;
    const v2d beta = {beta_, beta_}, gamma = {gamma_, gamma_};
    const v2d D1 = zl * (zl + beta) + gamma;
    const v2d D2 = zl * (zl - beta) + gamma;
    // A negative discriminant has no root; its lane takes the root of 0 and
    // is masked off (no invalid operation is raised).
    const v2d sq1 = _mm_sqrt_pd(_mm_max_pd(D1, zero)), sq2 = _mm_sqrt_pd(_mm_max_pd(D2, zero));
    const v2d has1 = _mm_cmpge_pd(D1, zero), has2 = _mm_cmpge_pd(D2, zero);
    const v2d r1 = (d1 - sq1) * o, r2 = (sq1 + d1) * o;
    const v2d r3 = (sq2 - d2) * o, r4 = -(sq2 + d2) * o;
    const v2d ok1 = _mm_and_pd(has1, _mm_cmpgt_pd(zl + Rk * r1, w));
    const v2d ok2 = _mm_and_pd(has1, _mm_cmpgt_pd(zl + Rk * r2, w));
    const v2d ok3 = _mm_and_pd(has2, _mm_cmplt_pd(zl + Rk * r3, nw));
    const v2d ok4 = _mm_and_pd(has2, _mm_cmplt_pd(zl + Rk * r4, nw));
    auto pick = [](v2d mask, v2d a, v2d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); };
    v2d i = _mm_and_pd(ok4, r4);
    i = pick(ok3, r3, i);
    i = pick(ok2, r2, i);
    i = pick(ok1, r1, i);
    return pick(linear, i0, i);
}
