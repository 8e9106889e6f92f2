#pragma once
#include "stages/AmpStage.h"
#include "tonestack/ToneStackModel.h"

#include <complex>

// Eighth stage of the chain: the LOW/HIGH tone stack. The engine recomputes it
// with the two-knob update below; the single-value update of the base class
// does nothing here. Writes no clip peak.
//
// Threads: update, process and snapshot on the audio thread (snapshot under
// the display lock); ToneStackResponse on the editor thread under that lock.
class ToneStack final : public AmpStage {
public:
    ToneStack() = default;

    void update(double samplePeriod, double value) override;
    // samplePeriod at the oversampled rate; low, high are the Low and High knobs.
    void update(double samplePeriod, double low, double high) noexcept {
        model_.update(samplePeriod, low, high);
    }
    void process(StageFrame& frame) noexcept override {
        frame.output = model_.process(frame.input, frame.channel);
    }

    // The step, once for a lane type T (one channel's state, or both
    // channels' in lanes); writes no peak.
    template <class T>
    using LanesOf = ToneStackModel::LanesOf<T>;
    using Lanes = LanesOf<v2d>;
    template <class T>
    T processLanes(LanesOf<T>& state, T u, T& /*peak*/) const noexcept {
        return model_.processLanes(state, u);
    }
    LanesOf<double> loadLane(int32_t channel) const noexcept { return model_.loadLane(channel); }
    void storeLane(const LanesOf<double>& state, int32_t channel) noexcept { model_.storeLane(state, channel); }

    // process for both channels at once, lane n for channel n.
    Lanes loadLanes() const noexcept { return model_.loadPair(); }
    void storeLanes(const Lanes& lanes) noexcept { model_.storePair(lanes); }
    v2d processPair(Lanes& lanes, v2d u, v2d& peak) const noexcept { return processLanes(lanes, u, peak); }

    void snapshot() noexcept { model_.snapshot(); }
    float ToneStackResponse(std::complex<float> z) const noexcept { return model_.ToneStackResponse(z); }
    // The same, under the name every chain stage answers to.
    float displayResponse(std::complex<float> z) const noexcept { return ToneStackResponse(z); }

    const ToneStackModel& model() const noexcept { return model_; }

private:
    ToneStackModel model_;
};
