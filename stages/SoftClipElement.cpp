#include "stages/SoftClipElement.h"

#include <cmath>

void SoftClipElement::rebuild() noexcept {
    const double g = saturationCurrent, w = knee;
    gR_ = g * R_;
    Rk_ = R_ * k_;
    p_ = gR_ * k_;
    pp_ = p_ * p_;
    linGain_ = gR_ / (1.0 - p_);
    W_ = 2.0 * w;
    q2_ = W_ * w - W_;
    // k = 0 (no coupling yet): the curved branches are never taken.
    o_ = Rk_ != 0.0 ? 1.0 / (2.0 * Rk_) : 0.0;
}

double SoftClipElement::current(double vLin) const noexcept {
    const double w = knee;
    const double zl = R_ * vLin;  // normalized linear input
    // Linear part: i0 = g·R·v_lin/(1 - p).
    const double i0 = linGain_ * vLin;
    const double z0 = zl + Rk_ * i0;
    if (z0 >= -w && z0 <= w) return i0;
    const double l = zl - 1.0, m = zl + 1.0;
    // Upper curved part: k·R·i² + (R·v_lin + 1 - p - 2w)·i + g·(w² - R·v_lin) = 0.
    const double D1 = pp_ - (q2_ - l) * 2.0 * p_ + (W_ - m) * (W_ - m);
    if (D1 >= 0.0) {
        const double sq = std::sqrt(D1);
        const double r1 = (p_ - sq + W_ - m) * o_;
        if (zl + Rk_ * r1 > w) return r1;
        const double r2 = (sq + p_ + W_ - m) * o_;
        if (zl + Rk_ * r2 > w) return r2;
    }
    // Lower curved part: k·R·i² + (p + 2w + R·v_lin - 1)·i + g·(w² + R·v_lin) = 0.
    const double D2 = pp_ - (q2_ + m) * 2.0 * p_ + (W_ + l) * (W_ + l);
    if (D2 >= 0.0) {
        const double sq = std::sqrt(D2);
        const double r3 = (sq - p_ - W_ - l) * o_;
        if (zl + Rk_ * r3 < -w) return r3;
        const double r4 = -(sq + p_ + W_ + l) * o_;
        if (zl + Rk_ * r4 < -w) return r4;
    }
    return 0.0;
}
