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
    // One channel's lanes (T = double) or both channels' (v2d).
    template <class T>
    struct LanesOf {
        typename LinearSection2::template LanesOf<T> first;
        typename Middle::template LanesOf<T> middle;
        T tail;
    };
    using Lanes = LanesOf<v2d>;

    // The cascade, once for a lane type T; writes no peak.
    template <class T>
    T processLanes(LanesOf<T>& state, T u, T& /*peak*/) const noexcept {
        return tail.stepLanes(state.tail, middle.stepLanes(state.middle, section.stepLanes(state.first, u)));
    }

    void process(StageFrame& frame) noexcept override {
        LanesOf<double> state = loadLane(frame.channel);
        frame.output = processLanes(state, frame.input, frame.peak);
        storeLane(state, frame.channel);
    }

    // One channel's lanes for a run; stored back after the run.
    LanesOf<double> loadLane(int32_t ch) const noexcept {
        return {section.loadLane(ch), middle.loadLane(ch), tail.loadLane(ch)};
    }
    void storeLane(const LanesOf<double>& state, int32_t ch) noexcept {
        section.storeLane(state.first, ch);
        middle.storeLane(state.middle, ch);
        tail.storeLane(state.tail, ch);
    }

    // Both channels at once, lane n for channel n.
    Lanes loadLanes() const noexcept { return {section.loadPair(), middle.loadPair(), tail.loadPair()}; }
    void storeLanes(const Lanes& lanes) noexcept {
        section.storePair(lanes.first);
        middle.storePair(lanes.middle);
        tail.storePair(lanes.tail);
    }
    v2d processPair(Lanes& lanes, v2d u, v2d& peak) const noexcept { return processLanes(lanes, u, peak); }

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
