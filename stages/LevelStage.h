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

    void snapshot() noexcept { section.snapshot(); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }

    const FirstOrderSection& levelSection() const noexcept { return section; }

private:
    FirstOrderSection section;
};
