












#include "engine/PreampEngine.h"

#include "engine/Lanes.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

constexpr int32_t PreampEngine::oversamplingFactors[3];

namespace {

inline void limit(double& y) noexcept {
    if (!(y >= -0.999))
        y = -0.999;
    else if (y > 0.999)
        y = 0.999;
}

// Only a strictly greater peak replaces, as in the feed's own capture.
inline void hold(double (&held)[PreampEngine::kPeakCount], int32_t slot, double peak) noexcept {
    if (peak > held[slot]) held[slot] = peak;
}

}  // namespace

PreampEngine::PreampEngine() {
    resetDisplayFeed();
    // The soft-clip coefficient was set: Crunch and Drive copies are stale.
    displayDirty = CrunchBit | DriveBit;
    stageDirty = FullRecompute;
    update();
}

PreampEngine::~PreampEngine() = default;

void PreampEngine::update() {
    const double T = samplePeriod;
    const double Tos = T / oversamplingFactors[osIndex];
    if ((stageDirty & FullRecompute) == FullRecompute) {
        denoiser.update(T);
        squeezo.update(T);
        ringInterval_ = 0.0297 / (T * kRingSize);
    }
    if (stageDirty & PreampBit) preampStage.update(Tos, preamp);
    if (stageDirty & BuzzBit) buzzStage.update(Tos, buzz);
    if (stageDirty & PunchBit) punchStage.update(Tos, punch);
    if (stageDirty & CrunchBit) crunchStage.update(Tos, crunch);
    if (stageDirty & DriveBit) driveStage.update(Tos, drive);
    if (stageDirty & SpeakerResonanceBit) speakerResonanceStage.update(Tos, spkReso);
    if (stageDirty & SpeakerRollOffBit) speakerRollOffStage.update(Tos, spkRoll);
    if (stageDirty & LevelBit) levelStage.update(Tos, level);
    if (stageDirty & ToneStackBit) toneStack.update(Tos, low, high);
    displayDirty |= stageDirty & AllStages;
    stageDirty = 0;
}

void PreampEngine::processSample(StageFrame& f) noexcept {
    // A non-finite sample would poison filter states that are never reset.
    if (!std::isfinite(f.input)) f.input = 0.0;
    const int32_t c = f.channel;
    if (enabled == 1) {
        f.input += nextDither(noiseSeedOn_);
        inputStage(f);
        switch (osIndex) {
        case 0: runChain(f); break;
        case 1: runOversampled<4>(f, up4_[c], down4_[c]); break;
        default: runOversampled<16>(f, up16_[c], down16_[c]); break;
        }
        if (limiterOn) limit(f.output);
    } else {
        inputStage(f);
        switch (osIndex) {
        case 0: f.output = f.input; break;
        case 1:
            f.input += nextDither(noiseSeed4x_);
            passOversampled<4>(f, up4_[c], down4_[c]);
            break;
        default:
            f.input += nextDither(noiseSeed16x_);
            passOversampled<16>(f, up16_[c], down16_[c]);
            break;
        }
    }
    peaks_.handOff();
}


void PreampEngine::processStereoSample(StageFrame& f0, StageFrame& f1) noexcept {
    if (!std::isfinite(f0.input)) f0.input = 0.0;
    if (!std::isfinite(f1.input)) f1.input = 0.0;
    // Channel 1's clip maxima, handed to the feed after channel 0's hand-off.
    double held[kPeakCount] = {};
    if (enabled == 1) {
        f0.input += nextDither(noiseSeedOn_);
        inputStage(f0);
        f1.input += nextDither(noiseSeedOn_);
        inputStage(f1);
        switch (osIndex) {
        case 0: runOneFramePair(f0, f1, held); break;
        case 1: runOversampledPair<4>(f0, f1, held); break;
        default: runOversampledPair<16>(f0, f1, held); break;
        }
        if (limiterOn) {
            limit(f0.output);
            limit(f1.output);
        }
    } else {
        inputStage(f0);
        inputStage(f1);
        switch (osIndex) {
        case 0:
            f0.output = f0.input;
            f1.output = f1.input;
            break;
        case 1:
            f0.input += nextDither(noiseSeed4x_);
            f1.input += nextDither(noiseSeed4x_);
            passOversampled<4>(f0, up4_[0], down4_[0]);
            passOversampled<4>(f1, up4_[1], down4_[1]);
            break;
        default:
            f0.input += nextDither(noiseSeed16x_);
            f1.input += nextDither(noiseSeed16x_);
            passOversampled<16>(f0, up16_[0], down16_[0]);
            passOversampled<16>(f1, up16_[1], down16_[1]);
            break;
        }
    }
    peaks_.handOff();
    for (int32_t slot = 0; slot < kPeakCount; ++slot) peaks_.capture(slot, held[slot]);
    peaks_.handOff();
}

void PreampEngine::processStereoRun(double* x0, double* x1, int32_t n) noexcept {
    if (enabled != 1 || osIndex != 0) {
        StageFrame f0, f1;
        f1.channel = 1;
        for (int32_t i = 0; i < n; ++i) {
            f0.input = x0[i];
            f1.input = x1[i];
            processStereoSample(f0, f1);
            x0[i] = f0.output;
            x1[i] = f1.output;
        }
        return;
    }
    // The input stage depends on the input alone: run it for the whole run
    // first, in the order of the frames, then the chain stage by stage.
    double s0[kRun], s1[kRun];
    for (int32_t i = 0; i < n; ++i) {
        StageFrame f0, f1;
        f0.input = std::isfinite(x0[i]) ? x0[i] : 0.0;
        f1.input = std::isfinite(x1[i]) ? x1[i] : 0.0;
        f1.channel = 1;
        f0.input += nextDither(noiseSeedOn_);
        inputStage(f0);
        f1.input += nextDither(noiseSeedOn_);
        inputStage(f1);
        s0[i] = f0.input;
        s1[i] = f1.input;
    }
    runChainRun(s0, s1, n);
    for (int32_t i = 0; i < n; ++i) {
        if (limiterOn) {
            limit(s0[i]);
            limit(s1[i]);
        }
        x0[i] = s0[i];
        x1[i] = s1[i];
    }
}

namespace {

// Stages with a two-lane body; the others run their scalar process per channel.
template <class Stage, class = void>
struct HasPair : std::false_type {};
template <class Stage>
struct HasPair<Stage, std::void_t<decltype(std::declval<Stage&>().loadLanes())>>
    : std::true_type {};

}  // namespace

// Flattened: every stage's pair step is inlined into its loop, however large
// the whole grows, so no lane state goes through memory between calls.
template <class Sink>
__attribute__((flatten)) void PreampEngine::runChainBlock(double* s0, double* s1, int32_t n, Sink& sink) noexcept {
    // Stage by stage over the block, both channels side by side: each stage
    // still sees its own samples in order, and the CPU overlaps the two
    // independent recurrences.
    auto run = [&](auto& stage, int32_t slot) noexcept {
        if constexpr (HasPair<std::remove_reference_t<decltype(stage)>>::value) {
            // The lanes live in a local over the block: the recurrence stays
            // in registers instead of going through the stage's memory.
            auto lanes = stage.loadLanes();
            for (int32_t i = 0; i < n; ++i) {
                v2d peak = {0.0, 0.0};
                const v2d y = stage.processPair(lanes, v2d{s0[i], s1[i]}, peak);
                s0[i] = y[0];
                s1[i] = y[1];
                if (slot >= 0) sink.put(slot, i, peak);
            }
            stage.storeLanes(lanes);
        } else {
            StageFrame a, b;
            a.channel = 0;
            b.channel = 1;
            for (int32_t i = 0; i < n; ++i) {
                a.input = s0[i];
                b.input = s1[i];
                stage.process(a);
                stage.process(b);
                s0[i] = a.output;
                s1[i] = b.output;
                if (slot >= 0) sink.put(slot, i, v2d{a.peak, b.peak});
            }
        }
    };
    run(preampStage, 0);
    run(buzzStage, 1);
    run(punchStage, 2);
    run(crunchStage, 3);
    run(driveStage, 4);
    run(speakerResonanceStage, -1);
    run(speakerRollOffStage, -1);
    run(toneStack, -1);
    run(levelStage, 5);
}

void PreampEngine::runChainRun(double* s0, double* s1, int32_t n) noexcept {
    ClipRunSink peaks;
    runChainBlock(s0, s1, n, peaks);
    const ClipRun& p0 = peaks.p0;
    const ClipRun& p1 = peaks.p1;
    // Clip indicators handed to the feed in the order processSample would
    // have: channel 0, hand-off, channel 1, hand-off.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t slot = 0; slot < kPeakCount; ++slot) peaks_.capture(slot, p0[slot][i]);
        peaks_.handOff();
        for (int32_t slot = 0; slot < kPeakCount; ++slot) peaks_.capture(slot, p1[slot][i]);
        peaks_.handOff();
    }
}

void PreampEngine::collectPeaks(const ClipRun& p0, const ClipRun& p1, int32_t n,
                                double (&held)[kPeakCount]) noexcept {
    for (int32_t slot = 0; slot < kPeakCount; ++slot) {
        for (int32_t i = 0; i < n; ++i) {
            peaks_.capture(slot, p0[slot][i]);
            hold(held, slot, p1[slot][i]);
        }
    }
}

void PreampEngine::collectPeaks(const ClipMaxSink& peaks, double (&held)[kPeakCount]) noexcept {
    for (int32_t slot = 0; slot < kPeakCount; ++slot) {
        peaks_.capture(slot, peaks.most[slot][0]);
        hold(held, slot, peaks.most[slot][1]);
    }
}

void PreampEngine::runOneFramePair(StageFrame& f0, StageFrame& f1, double (&held)[kPeakCount]) noexcept {
    ClipRunSink peaks;
    runChainBlock(&f0.input, &f1.input, 1, peaks);
    f0.output = f0.input;
    f1.output = f1.input;
    collectPeaks(peaks.p0, peaks.p1, 1, held);
}

template <int Factor>
void PreampEngine::runOversampledPair(StageFrame& f0, StageFrame& f1, double (&held)[kPeakCount]) noexcept {
    Oversampler* up = Factor == 4 ? up4_ : up16_;
    Oversampler* down = Factor == 4 ? down4_ : down16_;
    double* w0 = osWork_;
    double w1[16];
    if (Factor == 4) {
        up[0].up4(f0.input, w0);
        up[1].up4(f1.input, w1);
    } else {
        up[0].up16(f0.input, w0);
        up[1].up16(f1.input, w1);
    }
    // Local copies whose address never escapes: the compiler may then keep
    // coefficients in registers across the stores.
    double s0[Factor], s1[Factor];
    for (int k = 0; k < Factor; ++k) {
        s0[k] = w0[k];
        s1[k] = w1[k];
    }
    ClipMaxSink peaks;
    runChainBlock(s0, s1, Factor, peaks);
    collectPeaks(peaks, held);
    for (int k = 0; k < Factor; ++k) {
        w0[k] = s0[k];
        w1[k] = s1[k];
    }
    if (Factor == 4) {
        f0.output = down[0].down4(w0);
        f1.output = down[1].down4(w1);
    } else {
        f0.output = down[0].down16(w0);
        f1.output = down[1].down16(w1);
    }
}

template <int Factor>
void PreampEngine::runOversampled(StageFrame& f, Oversampler& up, Oversampler& down) noexcept {
    if (Factor == 4)
        up.up4(f.input, osWork_);
    else
        up.up16(f.input, osWork_);
    for (int k = 0; k < Factor; ++k) {
        f.input = osWork_[k];
        runChain(f);
        osWork_[k] = f.output;
    }
    f.output = Factor == 4 ? down.down4(osWork_) : down.down16(osWork_);
}

template <int Factor>
void PreampEngine::passOversampled(StageFrame& f, Oversampler& up, Oversampler& down) noexcept {
    if (Factor == 4) {
        up.up4(f.input, osWork_);
        f.output = down.down4(osWork_);
    } else {
        up.up16(f.input, osWork_);
        f.output = down.down16(osWork_);
    }
}

void PreampEngine::inputStage(StageFrame& f) noexcept {
    if (f.channel == 1) {
        if (squeezoOn) f.input = squeezo.process(f.input, 1);
        f.input *= denoiserGain;
        return;
    }
    denoiserGain = denoiserOn ? denoiser.process(f.input) : 1.0;
    double x = f.input;
    if (squeezoOn) x = squeezo.process(x, 0);
    x *= denoiserGain;
    outLevel += (std::fabs(x) - outLevel) * 0.001;
    inLevel += (std::fabs(f.input) - inLevel) * 0.001;
    levelRingStep();
    f.input = x;
}

void PreampEngine::runChain(StageFrame& f) noexcept {
    // The six stages with a clip indicator keep their running maxima.
    auto capture = [&](int32_t slot) noexcept { peaks_.capture(slot, f.peak); };
    auto step = [&](AmpStage& stage) noexcept {
        stage.process(f);
        f.input = f.output;
    };
    step(preampStage);
    capture(0);
    step(buzzStage);
    capture(1);
    step(punchStage);
    capture(2);
    step(crunchStage);
    capture(3);
    step(driveStage);
    capture(4);
    step(speakerResonanceStage);
    step(speakerRollOffStage);
    step(toneStack);
    step(levelStage);
    capture(5);
}

void PreampEngine::levelRingStep() noexcept {
    ringCounter_ += 1.0;
    if (ringCounter_ < ringInterval_) return;
    TryLockGuard hold(ringLock_);
    if (!hold.owns()) return;  // retried at the next sample
    ringCounter_ -= ringInterval_;
    levelRing_[ringIndex_] = {static_cast<float>(inLevel), static_cast<float>(outLevel)};
    ringIndex_ = (ringIndex_ + 1) % kRingSize;
    if (ringIndex_ == 0) ringWrapped_.store(true, std::memory_order_release);
}

bool PreampEngine::snapshotDisplay() noexcept {
    if (displayDirty == 0) return false;
    TryLockGuard hold(displayLock_);
    if (!hold.owns()) return false;  // kept for the next block
    const uint32_t d = displayDirty;
    if (d & PreampBit) preampStage.snapshot();
    if (d & BuzzBit) buzzStage.snapshot();
    if (d & PunchBit) punchStage.snapshot();
    if (d & CrunchBit) crunchStage.snapshot(crunchStage.softClipTransconductance());
    if (d & DriveBit) driveStage.snapshot(driveStage.softClipTransconductance());
    if (d & SpeakerResonanceBit) speakerResonanceStage.snapshot();
    if (d & SpeakerRollOffBit) speakerRollOffStage.snapshot();
    if (d & LevelBit) levelStage.snapshot();
    if (d & ToneStackBit) toneStack.snapshot();
    displayDirty = 0;
    return true;
}

void PreampEngine::resetDisplayFeed() {
    peaks_.reset();
    LockGuard hold(ringLock_);
    ringCounter_ = 0.0;
    ringInterval_ = 1.0;
    ringIndex_ = 0;
    ringWrapped_.store(false, std::memory_order_release);
    std::memset(levelRing_, 0, sizeof levelRing_);
}

bool PreampEngine::readLevelRing(LevelPair out[kRingSize]) {
    if (!ringWrapped_.load(std::memory_order_acquire)) return false;
    LockGuard hold(ringLock_);
    std::memcpy(out, levelRing_, sizeof levelRing_);
    ringWrapped_.store(false, std::memory_order_release);
    return true;
}

float PreampEngine::stageResponse(int32_t stage, std::complex<float> z) const {
    switch (stage) {
    case 0: return preampStage.displayResponse(z);
    case 1: return buzzStage.displayResponse(z);
    case 2: return punchStage.displayResponse(z);
    case 3: return crunchStage.displayResponse(z);
    case 4: return driveStage.displayResponse(z);
    default: return 1.0f;
    }
}

float PreampEngine::postResponse(std::complex<float> z) const {
    return speakerResonanceStage.displayResponse(z) * speakerRollOffStage.displayResponse(z) *
           levelStage.displayResponse(z) * toneStack.ToneStackResponse(z);
}
