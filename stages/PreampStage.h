#pragma once
#include "stages/ClipperStage.h"

// PRE-AMP knob: a gain stage whose output node x1 carries the clipping
// junction. Threads as AmpStage; displayResponse on the editor thread.
class PreampStage final : public ClipperStage2 {
public:
    explicit PreampStage(const bool& asymmetric);

    void update(double samplePeriod, double value) override;
    // Discrete self-coupling rd of the nonlinear port, and the clip curve
    // refilled for a coupling k.
    double portCoupling() const noexcept { return section.rd; }
    void rebuildClipCurve(double k) { curve.fill(k); }

    // Display copy of the linear model (junction current taken as zero).
    void snapshot() noexcept { section.snapshot(); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }
};
