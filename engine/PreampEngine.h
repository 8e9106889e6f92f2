#pragma once
#include <cmath>

#include "engine/Lanes.h"
// The DSP core of one instance: settings, recompute dispatch, the per-sample
// chain with dither, bypass and limiter, and the feed the editor reads.
//
// Threads: update(), processSample() and snapshotDisplay() run on the audio
// thread only; it writes the settings too, so they take no lock. The three
// feed locks are only attempted there, never waited for. The editor reads the
// feed with blocking acquires (see the reader operations below).
#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "denoiser/PsiDenoiser.h"
#include "engine/ClipPeakFeed.h"
#include "engine/Lock.h"
#include "engine/Oversampler.h"
#include "engine/StageFrame.h"
#include "stages/BuzzStage.h"
#include "stages/CrunchStage.h"
#include "stages/DriveStage.h"
#include "stages/LevelStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"
#include "stages/SpeakerResonanceStage.h"
#include "stages/SpeakerRollOffStage.h"
#include "stages/SqueezoRange.h"
#include "tonestack/ToneStack.h"

struct LevelPair {
    float in;
    float out;
};

// Which display curve a chain stage is a factor of: PRE-EQ (the five
// distortion stages) or POST-EQ (speaker, tone stack, level).
enum class DisplayRole { PreEq, PostEq };

// One row of the chain's description: the stage member, its dirty bit,
// whether it writes a clip indicator, its display curve, and the setting
// members its update takes after the period.
template <auto Stage, uint32_t Bit, bool Clips, DisplayRole Role, auto... Knobs>
struct ChainSlot {
    static constexpr auto stage = Stage;
    static constexpr uint32_t bit = Bit;
    static constexpr bool clips = Clips;
    static constexpr DisplayRole role = Role;
    template <class Engine>
    static void update(Engine& e, double period) {
        (e.*Stage).update(period, (e.*Knobs)...);
    }
    template <class Setting>
    static constexpr bool takes(Setting setting) noexcept {
        return ((Knobs == setting) || ...);
    }
};

template <class... Slot>
constexpr uint32_t chainBits(const std::tuple<Slot...>*) noexcept {
    return (Slot::bit | ...);
}
template <class... Slot, class Setting>
constexpr uint32_t chainKnobBit(const std::tuple<Slot...>*, Setting setting) noexcept {
    return ((Slot::takes(setting) ? Slot::bit : 0u) | ...);
}
template <class... Slot>
constexpr int32_t chainClips(const std::tuple<Slot...>*) noexcept {
    return (int32_t(Slot::clips) + ...);
}

// The stage type of a chain slot, and what runs two neighbouring stages of
// that type on one channel at once (void where nothing does).
template <class Member>
struct MemberType;
template <class Stage, class Owner>
struct MemberType<Stage Owner::*> {
    using type = Stage;
};
template <class Slot>
using SlotStage = typename MemberType<std::remove_const_t<decltype(Slot::stage)>>::type;
template <class Stage, class = void>
struct PairStepOf {
    using type = void;
};
template <class Stage>
struct PairStepOf<Stage, std::void_t<typename Stage::PairStep>> {
    using type = typename Stage::PairStep;
};

// Whether slot I's stage has a pair step and the next slot's stage the same.
template <class Chain, size_t I>
constexpr bool fitsNextSlot() noexcept {
    if constexpr (I + 1 >= std::tuple_size<Chain>::value) {
        return false;
    } else {
        using Step = typename PairStepOf<SlotStage<std::tuple_element_t<I, Chain>>>::type;
        using Next = typename PairStepOf<SlotStage<std::tuple_element_t<I + 1, Chain>>>::type;
        return !std::is_void<Step>::value && std::is_same<Step, Next>::value;
    }
}
// Which slots start a pair: each that fits the next, unless it is already
// the second of a pair.
template <class Chain, size_t... I>
constexpr std::array<bool, sizeof...(I)> chainPairStarts(std::index_sequence<I...>) noexcept {
    const bool fits[] = {fitsNextSlot<Chain, I>()...};
    std::array<bool, sizeof...(I)> start{};
    for (size_t i = 0; i < sizeof...(I); ++i)
        if (fits[i] && !(i > 0 && start[i - 1])) start[i] = true;
    return start;
}
struct NoPairStep {};

class PreampEngine {
public:
    PreampEngine();
    virtual ~PreampEngine();
    PreampEngine(const PreampEngine&) = delete;
    PreampEngine& operator=(const PreampEngine&) = delete;

    // stageDirty / displayDirty bits: one per chain stage, and two that
    // only a sample-rate change sets (with every stage's, FullRecompute).
    static constexpr uint32_t InputSectionsBit = 0x1;  // denoiser and squeezo filters at the base rate
    static constexpr uint32_t PreampBit = 0x2, BuzzBit = 0x4, PunchBit = 0x8, CrunchBit = 0x10,
                              DriveBit = 0x20, ToneStackBit = 0x40, SpeakerResonanceBit = 0x80,
                              SpeakerRollOffBit = 0x100, LevelBit = 0x200;
    static constexpr uint32_t MeterBit = 0x400;  // the level ring's interval
    static constexpr int32_t oversamplingFactors[3] = {1, 4, 16};
    static constexpr int32_t kRingSize = 64;
    static constexpr int32_t kPeakCount = ClipPeakFeed::kCount;

    // Audio thread.
    void update();
    void processSample(StageFrame& f) noexcept;
    // Stereo frames in place, x0 channel 0 and x1 channel 1: the same as
    // processSample on channel 0, then on channel 1, frame by frame.
    static constexpr int32_t kRun = 128;
    void processStereoRun(double* x0, double* x1, int32_t n) noexcept;
    // Channel 0 alone, in place: the same as processSample on channel 0
    // sample by sample, through the run loops of the stereo chain.
    void processMonoRun(double* x, int32_t n) noexcept;
    bool snapshotDisplay() noexcept;

    // Audio-thread settings, written by the parameter hand-off.
    uint32_t stageDirty = 0;
    uint32_t displayDirty = 0;
    double samplePeriod = 1.0 / 44100.0;
    double preamp = 0.5, buzz = 0.5, punch = 0.5, crunch = 0.5, drive = 0.5;
    double low = 0.5, high = 0.5, level = 0.5, spkReso = 1.0, spkRoll = 1.0;
    int32_t enabled = 0;
    bool limiterOn = true;
    bool denoiserOn = false;
    bool squeezoOn = false;
    int32_t osIndex = 0;
    bool asymmetric = false;

    // The chain, in processing order; the clipping stages read `asymmetric`.
    PreampStage preampStage{asymmetric};
    BuzzStage buzzStage{asymmetric};
    PunchStage punchStage{asymmetric};
    CrunchStage crunchStage;
    DriveStage driveStage;
    SpeakerResonanceStage speakerResonanceStage;
    SpeakerRollOffStage speakerRollOffStage;
    ToneStack toneStack;
    LevelStage levelStage;

    // The chain, described once: processing order, dirty bit, clip
    // indicator, display curve and the settings each stage's update takes.
    // update, the per-sample chain, the run loops, the display snapshot and
    // responses and the masks below all follow it.
    using Chain = std::tuple<
        ChainSlot<&PreampEngine::preampStage, PreampBit, true, DisplayRole::PreEq, &PreampEngine::preamp>,
        ChainSlot<&PreampEngine::buzzStage, BuzzBit, true, DisplayRole::PreEq, &PreampEngine::buzz>,
        ChainSlot<&PreampEngine::punchStage, PunchBit, true, DisplayRole::PreEq, &PreampEngine::punch>,
        ChainSlot<&PreampEngine::crunchStage, CrunchBit, true, DisplayRole::PreEq, &PreampEngine::crunch>,
        ChainSlot<&PreampEngine::driveStage, DriveBit, true, DisplayRole::PreEq, &PreampEngine::drive>,
        ChainSlot<&PreampEngine::speakerResonanceStage, SpeakerResonanceBit, false, DisplayRole::PostEq,
                  &PreampEngine::spkReso>,
        ChainSlot<&PreampEngine::speakerRollOffStage, SpeakerRollOffBit, false, DisplayRole::PostEq,
                  &PreampEngine::spkRoll>,
        ChainSlot<&PreampEngine::toneStack, ToneStackBit, false, DisplayRole::PostEq, &PreampEngine::low,
                  &PreampEngine::high>,
        ChainSlot<&PreampEngine::levelStage, LevelBit, true, DisplayRole::PostEq, &PreampEngine::level>>;
    static constexpr int32_t kStages = std::tuple_size<Chain>::value;
    static constexpr uint32_t AllStages = chainBits(static_cast<const Chain*>(nullptr));
    static constexpr uint32_t FullRecompute = InputSectionsBit | AllStages | MeterBit;
    // The bit of the stage whose update takes this setting.
    static constexpr uint32_t knobBit(double PreampEngine::*setting) noexcept {
        return chainKnobBit(static_cast<const Chain*>(nullptr), setting);
    }
    static_assert(chainClips(static_cast<const Chain*>(nullptr)) == kPeakCount, "one clip slot per clipping stage");

    // Channel 0 alone runs each pair of neighbouring stages of one step type
    // in the two lanes of a vector, the second stage one sample behind the
    // first. kPairStart marks each pair's first slot; pairSteps holds its
    // packed terms at that slot (NoPairStep elsewhere), packed again by
    // update whenever either stage's terms change.
    static constexpr std::array<bool, kStages> kPairStart =
        chainPairStarts<Chain>(std::make_index_sequence<kStages>{});
    template <size_t I>
    using PairStepAt = std::conditional_t<kPairStart[I],
                                          typename PairStepOf<SlotStage<std::tuple_element_t<I, Chain>>>::type,
                                          NoPairStep>;
    template <size_t... I>
    static std::tuple<PairStepAt<I>...> pairStepsFor(std::index_sequence<I...>);
    decltype(pairStepsFor(std::make_index_sequence<kStages>{})) pairSteps;

    PsiDenoiser denoiser;
    SqueezoRange squeezo;

    // Values the hand-off writes straight into the sections; read per sample.
    void setSoftClipCoefficient(double k) noexcept {
        crunchStage.setSoftClipCoefficient(k);
        driveStage.setSoftClipCoefficient(k);
        packPairs(CrunchBit | DriveBit);
    }
    void setDenoiserThreshold(double t) noexcept { denoiser.setThreshold(t); }
    void setSqueezoGain(double g) noexcept { squeezo.gain = g; }
    void setSqueezoBias(double b) noexcept { squeezo.bias = b; }
    void setSqueezoLevel(double l) noexcept { squeezo.level = l; }

    // Editor side of the feed; each takes its lock with a blocking acquire.
    void readPeaks(double out[kPeakCount]) { peaks_.read(out); }
    // Copies the ring and clears ringWrapped when it is set; answers whether it did.
    bool readLevelRing(LevelPair out[kRingSize]);
    Lock& displayLock() noexcept { return displayLock_; }
    // Call with displayLock() held; z on the unit circle at the oversampled rate.
    float stageResponse(int32_t stage, std::complex<float> z) const;
    float postResponse(std::complex<float> z) const;
    double oversampledPeriod() const noexcept { return samplePeriod / oversamplingFactors[osIndex]; }

    // Inspection for tests and meters.
    double inLevel = 0.0;
    double outLevel = 0.0;
    double denoiserGain = 1.0;
    double ringInterval() const noexcept { return ringInterval_; }
    bool ringWrapped() const noexcept { return ringWrapped_.load(std::memory_order_acquire); }
    Lock& peakLock() noexcept { return peaks_.lock(); }
    Lock& ringLock() noexcept { return ringLock_; }

private:
    // Packs again the pair steps of the pairs with a stage among the bits.
    void packPairs(uint32_t bits) noexcept;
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
    void runChain(StageFrame& f) noexcept;
    void levelRingStep(Meters& m) noexcept;
    // Writes the next ring entry when the lock is free; answers the count.
    double levelRingWrite(double in, double out, double counter) noexcept;
    void resetDisplayFeed();
    template <int Factor>
    void runOversampled(StageFrame& f, Oversampler& up, Oversampler& down) noexcept;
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
    // channel 0 alone (x0).
    // chainRun at the present oversampling factor.
    template <class T>
    void chainRunAtFactor(double* x0, double* x1, int32_t n) noexcept;
    template <int Factor, class T>
    void chainRun(double* x0, double* x1, int32_t n) noexcept;
    template <int Factor, class T>
    void chainFrames(double* x0, double* x1, int32_t n) noexcept;
    template <class T, class Sink>
    void runChainBlock(double* __restrict s0, double* __restrict s1, int32_t n, Sink& __restrict sink) noexcept;
    template <class T, size_t FirstUnit, class Sink, size_t... J>
    void runGroup(std::index_sequence<J...>, double* __restrict s0, double* __restrict s1, int32_t n,
                  Sink& __restrict sink) noexcept;
    // Neighbouring stages (a pair counting as one) per loop of the run loops.
    static constexpr size_t kStereoGroup = 3, kMonoGroup = 3;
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

    // Display feed.
    ClipPeakFeed peaks_;
    Lock displayLock_;
    LevelPair levelRing_[kRingSize] = {};
    Lock ringLock_;
    double ringCounter_ = 0.0;
    double ringInterval_ = 1.0;
    int32_t ringIndex_ = 0;
    std::atomic<bool> ringWrapped_{false};
};
