#pragma once
#include <cmath>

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
