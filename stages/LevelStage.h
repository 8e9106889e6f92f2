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
    // The step, once for a lane type T (one channel's state, or both
    // channels' in the lanes of a v2d).
    template <class T>
    using LanesOf = T;
    using Lanes = v2d;
    template <class T>
    T processLanes(T& state, T u, T& peak) const noexcept {
        const T y = section.stepLanes(state, u);
        peak = lanes::abs(y) - lanes::splat<T>(1.0);
        return y;
    }

    void process(StageFrame& frame) noexcept override {
        double state = section.loadLane(frame.channel);
        frame.output = processLanes(state, frame.input, frame.peak);
        section.storeLane(state, frame.channel);
    }

    double loadLane(int32_t channel) const noexcept { return section.loadLane(channel); }
    void storeLane(double state, int32_t channel) noexcept { section.storeLane(state, channel); }
    Lanes loadLanes() const noexcept { return section.loadPair(); }
    void storeLanes(Lanes lanes) noexcept { section.storePair(lanes); }
    v2d processPair(Lanes& lanes, v2d u, v2d& peak) const noexcept { return processLanes(lanes, u, peak); }

    void snapshot() noexcept { section.snapshot(); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }

    const FirstOrderSection& levelSection() const noexcept { return section; }

private:
    FirstOrderSection section;
};
