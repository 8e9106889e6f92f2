#pragma once
#include <complex>

#include "stages/ClipperStage.h"
#include "stages/StateSpaceSections.h"

// SPEAKER SIM SHAPE knob: bass, mid-range dip and a presence resonance near
// 5.3 kHz whose damping falls as the knob rises. Purely linear cascade:
// two-state resonance (the base's port section, no port) -> three-state
// section -> first-order section. Writes no peak. Threads as AmpStage.
class SpeakerResonanceStage final : public ClipperStage2 {
public:
    void update(double samplePeriod, double value) override;
    void process(StageFrame& frame) noexcept override {
        const int32_t ch = frame.channel;
        frame.output = tail.step(ch, middle.step(ch, section.step(ch, frame.input)));
    }

    void snapshot() noexcept;
    float displayResponse(std::complex<float> z) const noexcept {
        return section.response(z) * middle.response(z) * tail.response(z);
    }

    const LinearSection3& middleSection() const noexcept { return middle; }
    const FirstOrderSection& lastSection() const noexcept { return tail; }

private:
    LinearSection3 middle;
    FirstOrderSection tail;
};
