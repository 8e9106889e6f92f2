#pragma once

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
    // W = 2w, q2 = W·w - W, o = 1/(2·k·R).
    double gR_ = 0.0, Rk_ = 0.0, p_ = 0.0, pp_ = 0.0, linGain_ = 0.0;
    double W_ = 0.0, q2_ = 0.0, o_ = 0.0;
};
