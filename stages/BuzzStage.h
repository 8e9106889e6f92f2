#pragma once
#include "stages/ClipperStage.h"

// BUZZ knob: three-capacitor RC network with a linear potentiometer split
// into legs β and 1 - β; the last node carries the clipping junction and is
// the output. Threads as AmpStage.
class BuzzStage final : public ClipperStage3 {
public:
    explicit BuzzStage(const bool& asymmetric);

    void update(double samplePeriod, double value) override;
    // Discrete self-coupling rd of the nonlinear port, and the clip curve
    // refilled for a coupling k.
    double portCoupling() const noexcept { return section.rd; }
    void rebuildClipCurve(double k) { curve.fill(k); }

    // Display copy of the linear transfer to the port voltage.
    void snapshot() noexcept { section.snapshot(); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }
};
