#pragma once
#include <complex>

#include "stages/AmpStage.h"
#include "stages/StateSpaceSections.h"

// What both speaker stages share: a purely linear cascade of a two-state
// section, a middle section and a first-order section. Writes no peak.
// Threads as AmpStage.
template <class Middle>
class SpeakerCascade : public AmpStage {
public:
    void process(StageFrame& frame) noexcept override {
        const int32_t ch = frame.channel;
        frame.output = tail.step(ch, middle.step(ch, section.step(ch, frame.input)));
    }

    // Both channels at once, lane n for channel n; writes no peak.
    struct Lanes {
        LinearSection2::Pair first;
        typename Middle::Pair middle;
        v2d tail;
    };
    Lanes loadLanes() const noexcept { return {section.loadPair(), middle.loadPair(), tail.loadPair()}; }
    void storeLanes(const Lanes& lanes) noexcept {
        section.storePair(lanes.first);
        middle.storePair(lanes.middle);
        tail.storePair(lanes.tail);
    }
    v2d processPair(Lanes& lanes, v2d u, v2d& /*peak*/) const noexcept {
        return tail.stepPair(lanes.tail, middle.stepPair(lanes.middle, section.stepPair(lanes.first, u)));
    }

    void snapshot() noexcept {
        section.snapshot();
        middle.snapshot();
        tail.snapshot();
    }
    float displayResponse(std::complex<float> z) const noexcept {
        return section.response(z) * middle.response(z) * tail.response(z);
    }

    const LinearSection2& firstSection() const noexcept { return section; }
    const Middle& middleSection() const noexcept { return middle; }
    const FirstOrderSection& lastSection() const noexcept { return tail; }

protected:
    LinearSection2 section;
    Middle middle;
    FirstOrderSection tail;
};
