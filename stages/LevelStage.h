#pragma once
#include <complex>

#include "stages/AmpStage.h"
#include "stages/StateSpaceSections.h"

// LEVEL knob: volume with a high-frequency shelf, one first-order section
// with its pole fixed at 100000 rad/s. peak = |y| - 1, how far the output
// exceeds full scale. Threads as AmpStage.
class LevelStage final : public AmpStage {
public:
    void update(double samplePeriod, double value) override;
    void process(StageFrame& frame) noexcept override {
        const double y = section.step(frame.channel, frame.input);
        frame.output = y;
        frame.peak = (y < 0.0 ? -y : y) - 1.0;
    }

    // Both channels at once, lane n for channel n.
    using Lanes = v2d;
    Lanes loadLanes() const noexcept { return section.loadPair(); }
    void storeLanes(Lanes lanes) noexcept { section.storePair(lanes); }
    v2d processPair(Lanes& lanes, v2d u, v2d& peak) const noexcept {
        const v2d y = section.stepPair(lanes, u);
        peak = v2d{(y[0] < 0.0 ? -y[0] : y[0]) - 1.0, (y[1] < 0.0 ? -y[1] : y[1]) - 1.0};
        return y;
    }

    void snapshot() noexcept { section.snapshot(); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }

    const FirstOrderSection& levelSection() const noexcept { return section; }

private:
    FirstOrderSection section;
};
