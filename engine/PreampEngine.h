#pragma once
// The DSP core of one instance: the chain (Chain.h) with its settings, the
// input sections, oversampling, dither, bypass and limiter, recompute
// dispatch, and the display feed it writes.
//
// Threads: everything here runs on the audio thread only, which writes the
// settings too, so they take no lock. Other threads see the engine only
// through `display` (DisplayFeed), whose locks the audio thread only attempts.
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "contract/DisplayFacts.h"
#include "base/Lanes.h"
#include "base/StageFrame.h"
#include "denoiser/PsiDenoiser.h"
#include "engine/Chain.h"
#include "engine/DisplayFeed.h"
#include "engine/Oversampler.h"
#include "stages/SqueezoRange.h"

// The chain slots whose stage has a soft-clip element (its input gain is
// the SoftClip switch's).
template <class S, class = void>
struct HasSoftClip : std::false_type {};
template <class S>
struct HasSoftClip<S, std::void_t<decltype(std::declval<S&>().setSoftClipCoefficient(0.0))>> : std::true_type {};
template <size_t... I>
constexpr uint32_t softClipSlots(std::index_sequence<I...>) noexcept {
    return ((HasSoftClip<SlotStage<PreampChain::SlotAt<I>>>::value ? PreampChain::bitOfSlot(I) : 0u) | ...);
}

class PreampEngine : public PreampChain {
public:
    PreampEngine();
    PreampEngine(const PreampEngine&) = delete;
    PreampEngine& operator=(const PreampEngine&) = delete;

    static constexpr int32_t oversamplingFactors[3] = {1, 4, 16};
    // The whole-sample delay of the oversampling choice osIndex.
    static constexpr int32_t latencyAt(int32_t osIndex) { return oversamplingLatency(oversamplingFactors[osIndex]); }
    static constexpr int32_t kPeakCount = kClipLamps;

    // Audio thread.
    void update();
    // Stereo frames in place, x0 channel 0 and x1 channel 1, frame by frame
    // channel 0 then channel 1: the denoiser's gain found on channel 0 of a
    // frame is applied to channel 1 of the same frame. After each kRun
    // frames, states that have decayed to -600 dB become zero.
    static constexpr int32_t kRun = 128;
    void processStereoRun(double* x0, double* x1, int32_t n) noexcept;
    // Channel 0 alone, in place, through the run loops of the stereo chain.
    void processMonoRun(double* x, int32_t n) noexcept;
    bool snapshotDisplay() noexcept;

    // Audio-thread settings, written by the parameter hand-off (the stage
    // knobs, `asymmetric` and `stageDirty` are the chain's).
    uint32_t displayDirty = 0;
    double samplePeriod = 1.0 / 44100.0;
    int32_t enabled = 0;
    bool limiterOn = true;
    bool denoiserOn = false;
    bool squeezoOn = false;
    int32_t osIndex = 0;

    PsiDenoiser denoiser;
    SqueezoRange squeezo;

    // The bits of the chain stages with a soft-clip element (Crunch and Drive).
    static constexpr uint32_t SoftClipStages = softClipSlots(std::make_index_sequence<kStages>{});
    // Values the hand-off writes straight into the sections; read per sample.
    void setSoftClipCoefficient(double k) noexcept;
    void setDenoiserThreshold(double t) noexcept { denoiser.setThreshold(t); }
    void setSqueezoGain(double g) noexcept { squeezo.gain = g; }
    void setSqueezoBias(double b) noexcept { squeezo.setBias(b); }
    void setSqueezoLevel(double l) noexcept { squeezo.level = l; }

    double oversampledPeriod() const noexcept { return samplePeriod / oversamplingFactors[osIndex]; }

    // The clip peaks, level ring and response snapshot other threads read.
    DisplayFeed display{*this};

    // Inspection for tests and meters.
    double inLevel = 0.0;
    double outLevel = 0.0;
    double denoiserGain = 1.0;

private:
    // Packs again the pair steps of the pairs with a stage among the bits.
    void packPairs(uint32_t bits) noexcept;
    // States that have decayed below -600 dB to zero (the meters, the input
    // sections, and with the chain on its stages and filters in use), so
    // that none becomes subnormal.
    void zeroDecayedStates() noexcept;
    // The input meters' smoothed levels and the ring's sample count, in
    // locals over a run so that their recurrences stay in registers; the
    // members hold them between runs.
    struct Meters {
        double in, out, counter;
    };
    Meters loadMeters() const noexcept { return {inLevel, outLevel, ringCounter_}; }
    void storeMeters(const Meters& m) noexcept {
        inLevel = m.in;
        outLevel = m.out;
        ringCounter_ = m.counter;
    }
    void inputStage(StageFrame& f, Meters& m) noexcept;
    void levelRingStep(Meters& m) noexcept;
    // One sample of one channel with the chain off: the input stage, then
    // at 4x and 16x the filter pair with its own dither.
    void bypassSample(StageFrame& f) noexcept;
    template <int Factor>
    void passOversampled(StageFrame& f, Oversampler& up, Oversampler& down) noexcept;
    // The greatest clip peak per frame, slot and channel (lane) of a run:
    // what the captures of one base-rate sample keep. A NaN peak never
    // replaces it. T is double for channel 0 alone, v2d for both channels.
    template <int Factor, class T>
    struct FramePeaks {
        T most[kRun / Factor][kPeakCount];
        FramePeaks() noexcept {
            if constexpr (Factor > 1)
                for (auto& frame : most)
                    for (T& m : frame) m = lanes::splat<T>(-HUGE_VAL);
        }
        // At 1x each of the six stages writes its slot for every frame, so
        // nothing needs a start value.
        void put(int32_t slot, int32_t i, T peak) noexcept {
            if constexpr (Factor == 1) {
                most[i][slot] = peak;
            } else {
                T& m = most[i / Factor][slot];
                m = lanes::select(lanes::gt(peak, m), peak, m);
            }
        }
    };
    // Any number of frames, in runs of at most kRun samples at the
    // oversampled rate; T = v2d runs both channels (x0, x1), T = double
    // channel 0 alone (x0). chainRunAtFactor: at the present factor.
    template <class T>
    void chainRunAtFactor(double* x0, double* x1, int32_t n) noexcept;
    template <int Factor, class T>
    void chainRun(double* x0, double* x1, int32_t n) noexcept;
    template <int Factor, class T>
    void chainFrames(double* x0, double* x1, int32_t n) noexcept;
    static double nextDither(uint32_t& seed) noexcept {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed) * 1e-21;
    }

    // Per channel: 16x up, 16x down, 4x up, 4x down.
    Oversampler up16_[2], down16_[2], up4_[2], down4_[2];
    double osWork_[16] = {};
    uint32_t noiseSeedOn_ = 0;
    uint32_t noiseSeed4x_ = 0;
    uint32_t noiseSeed16x_ = 0;
    double ringCounter_ = 0.0;  // samples since the level ring's last entry
};
