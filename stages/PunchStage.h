#pragma once
#include "stages/ClipperStage.h"

// PUNCH knob: RC network shaping a band near 720 Hz (notch at 0, flat at
// 0.5, peak at 1); the last node carries the clipping junction and is the
// output. Threads as AmpStage.
class PunchStage final : public ClipperStage3 {
public:
    explicit PunchStage(const bool& asymmetric);

    void update(double samplePeriod, double value) override;
    // Discrete self-coupling rd of the nonlinear port, and the clip curve
    // refilled for a coupling k.
    double portCoupling() const noexcept { return section.rd; }
    void rebuildClipCurve(double k) { curve.fill(k); }

    // Display copy of the linear transfer to the port voltage.
    void snapshot() noexcept { section.snapshot(); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }
};
