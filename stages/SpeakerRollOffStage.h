#pragma once
#include <complex>

#include "stages/ClipperStage.h"
#include "stages/StateSpaceSections.h"

// SPEAKER SIM ROLL-OFF knob: treble cut with a slight bass lift, flat at 0.
// Purely linear cascade: two-state section (the base's port section, no
// port) -> two-state section -> first-order section. Writes no peak.
// Threads as AmpStage.
class SpeakerRollOffStage final : public ClipperStage2 {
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

    const LinearSection2& middleSection() const noexcept { return middle; }
    const FirstOrderSection& lastSection() const noexcept { return tail; }

private:
    LinearSection2 middle;
    FirstOrderSection tail;
};
