#include "engine/PreampEngine.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/DenormalGuard.h"
#include "base/Lanes.h"
#include "engine/detail/RunSchedule.h"

constexpr int32_t PreampEngine::oversamplingFactors[3];

namespace {

// Every number of a stage's lanes (an aggregate of v2d) that has decayed
// below -600 dB to zero.
template <class Lanes>
void zeroDecayedLanes(Lanes& lanes) noexcept {
    static_assert(std::is_trivially_copyable<Lanes>::value && sizeof(Lanes) % sizeof(v2d) == 0,
                  "a stage's lanes are two-lane vectors only");
    double values[sizeof(Lanes) / sizeof(double)];
    std::memcpy(values, &lanes, sizeof lanes);
    for (double& v : values) zeroIfDecayed(v);
    std::memcpy(&lanes, values, sizeof lanes);
}

// Clamps to ±0.999. The negated comparison is also true for NaN, so NaN becomes -0.999 instead of
// passing through; 1.2 becomes 0.999.
inline void limit(double& y) noexcept {
    if (!(y >= -0.999))
        y = -0.999;
    else if (y > 0.999)
        y = 0.999;
}

}  // namespace

PreampEngine::PreampEngine() {
    // The knobs before the first hand-off: the speaker's at the end of their
    // travel, the others halfway.
    for (double& knob : settings) knob = 0.5;
    settings[kKnobPlaces[kSpkReso].setting] = 1.0;
    settings[kKnobPlaces[kSpkRoll].setting] = 1.0;
    display.peaks.reset();
    // The soft-clip coefficient was set: Crunch and Drive copies are stale.
    displayDirty = SoftClipStages;
    stageDirty = FullRecompute;
    update();
}

void PreampEngine::update() {
    const double T = samplePeriod;
    const double Tos = T / oversamplingFactors[osIndex];
    if (stageDirty & InputSectionsBit) {
        denoiser.update(T);
        squeezo.update(T);
    }
    if (stageDirty & MeterBit) display.ring.setInterval(0.0297 / (T * kLevelRingSize));
    forEachSlot([&](auto i) {
        if (stageDirty & bitOfSlot(i)) updateSlot<i>(Tos);
    });
    packPairs(stageDirty);
    displayDirty |= stageDirty & AllStages;
    stageDirty = 0;
}

void PreampEngine::packPairs(uint32_t bits) noexcept {
    forEachSlot([&](auto i) noexcept {
        constexpr size_t I = decltype(i)::value;
        if constexpr (kPairStart[I])
            if (bits & (bitOfSlot(I) | bitOfSlot(I + 1))) std::get<I>(pairSteps).pack(stageAt<I>(), stageAt<I + 1>());
    });
}

void PreampEngine::setSoftClipCoefficient(double k) noexcept {
    forEachSlot([&](auto i) noexcept {
        if constexpr ((SoftClipStages & bitOfSlot(i)) != 0) stageAt<i>().setSoftClipCoefficient(k);
    });
    packPairs(SoftClipStages);
}

void PreampEngine::bypassSample(StageFrame& f) noexcept {
    // A non-finite sample would poison filter states that are never reset;
    // a subnormal one would slow every operation it reaches.
    f.input = normalOrZero(f.input);
    const int32_t c = f.channel;
    Meters m = loadMeters();
    inputStage(f, m);
    storeMeters(m);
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
    display.peaks.handOff();
}

void PreampEngine::processStereoRun(double* x0, double* x1, int32_t n) noexcept {
    for (int32_t done = 0; done < n; done += kRun) {
        const int32_t m = n - done < kRun ? n - done : kRun;
        if (enabled == 1) {
            chainRunAtFactor<v2d>(x0 + done, x1 + done, m);
        } else {
            // Without the chain there is nothing to run side by side.
            StageFrame f0, f1;
            f1.channel = 1;
            for (int32_t i = done; i < done + m; ++i) {
                f0.input = x0[i];
                f1.input = x1[i];
                bypassSample(f0);
                bypassSample(f1);
                x0[i] = f0.output;
                x1[i] = f1.output;
            }
        }
        zeroDecayedStates();
    }
}

void PreampEngine::processMonoRun(double* x, int32_t n) noexcept {
    for (int32_t done = 0; done < n; done += kRun) {
        const int32_t m = n - done < kRun ? n - done : kRun;
        if (enabled == 1) {
            chainRunAtFactor<double>(x + done, nullptr, m);
        } else {
            StageFrame f;
            for (int32_t i = done; i < done + m; ++i) {
                f.input = x[i];
                bypassSample(f);
                x[i] = f.output;
            }
        }
        zeroDecayedStates();
    }
}

// The input sections and the meters run without dither, so their states
// decay toward zero in silence. The chain's dither enters ahead of the
// input sections, and the compressor at low gain and level takes it down
// with everything else, so the chain's states, and its filters', may decay
// too. The bypass's filters run on a dither of their own.
void PreampEngine::zeroDecayedStates() noexcept {
    zeroIfDecayed(inLevel);
    zeroIfDecayed(outLevel);
    denoiser.zeroDecayedStates();
    squeezo.zeroDecayedStates();
    if (enabled != 1) return;
    forEachSlot([&](auto i) noexcept {
        auto& stage = stageAt<i>();
        auto lanes = stage.loadLanes();
        zeroDecayedLanes(lanes);
        stage.storeLanes(lanes);
    });
    if (osIndex == 0) return;
    for (int32_t c = 0; c < 2; ++c) {
        Oversampler& up = osIndex == 1 ? up4_[c] : up16_[c];
        Oversampler& down = osIndex == 1 ? down4_[c] : down16_[c];
        up.zeroDecayed();
        down.zeroDecayed();
    }
}

template <class T>
void PreampEngine::chainRunAtFactor(double* x0, double* x1, int32_t n) noexcept {
    switch (osIndex) {
    case 0: chainRun<1, T>(x0, x1, n); break;
    case 1: chainRun<4, T>(x0, x1, n); break;
    default: chainRun<16, T>(x0, x1, n); break;
    }
}

template <int Factor, class T>
void PreampEngine::chainRun(double* x0, double* x1, int32_t n) noexcept {
    // Limits a block to kRun oversampled samples, the size of the buffers in chainFrames(). If
    // this were 4, n = 10 would run as 4, 4 and 2 frames.
    constexpr int32_t kFrames = kRun / Factor;
    for (int32_t done = 0; done < n; done += kFrames) {
        const int32_t m = n - done < kFrames ? n - done : kFrames;
        // In mono x1 is null and is passed on without adding an offset to it.
        chainFrames<Factor, T>(x0 + done, lanes::kOne<T> ? x1 : x1 + done, m);
    }
}

// Per frame, channel 0 then channel 1: dither, the input stage,
// interpolation, the chain's stages in order, decimation, the limiter and
// the clip-peak hand-off. Each phase keeps the frames' order, and each stage
// and filter sees its own samples in order, so the work can be regrouped:
// the input stage for every frame (it depends on the input alone), the up
// filters, the chain stage by stage over all the frames' samples, then per
// frame the down filters, limiter and clip-peak hand-offs. With T = double
// only channel 0 runs.
template <int Factor, class T>
void PreampEngine::chainFrames(double* x0, double* x1, int32_t n) noexcept {
    constexpr bool kStereo = !lanes::kOne<T>;
    double s0[kRun], s1[kStereo ? kRun : 1];  // locals whose address never escapes
    auto up = [&](int32_t c, double x, double* out) noexcept {
        if constexpr (Factor == 1)
            out[0] = x;
        else if constexpr (Factor == 4)
            up4_[c].up4(x, out);
        else
            up16_[c].up16(x, out);
    };
    auto down = [&](int32_t c, const double* in) noexcept {
        if constexpr (Factor == 1)
            return in[0];
        else if constexpr (Factor == 4)
            return down4_[c].down4(in);
        else
            return down16_[c].down16(in);
    };
    Meters m = loadMeters();
    for (int32_t k = 0; k < n; ++k) {
        StageFrame f0;
        f0.input = normalOrZero(x0[k]);
        f0.input += nextDither(noiseSeedOn_);
        inputStage(f0, m);
        up(0, f0.input, s0 + Factor * k);
        if constexpr (kStereo) {
            StageFrame f1;
            f1.input = normalOrZero(x1[k]);
            f1.channel = 1;
            f1.input += nextDither(noiseSeedOn_);
            inputStage(f1, m);
            up(1, f1.input, s1 + Factor * k);
        }
    }
    storeMeters(m);
    FramePeaks<Factor, T> peaks;
    run_schedule::runChainBlock<T>(*this, s0, s1, Factor * n, peaks);
    for (int32_t k = 0; k < n; ++k) {
        double y0 = down(0, s0 + Factor * k);
        if (limiterOn) limit(y0);
        x0[k] = y0;
        if constexpr (kStereo) {
            double y1 = down(1, s1 + Factor * k);
            if (limiterOn) limit(y1);
            x1[k] = y1;
            // Channel 0's clip maxima, hand-off, channel 1's, hand-off.
            display.peaks.captureLane(peaks.most[k], 0);
            display.peaks.handOff();
            display.peaks.captureLane(peaks.most[k], 1);
            display.peaks.handOff();
        } else {
            for (int32_t slot = 0; slot < kPeakCount; ++slot) display.peaks.capture(slot, peaks.most[k][slot]);
            display.peaks.handOff();
        }
    }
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

// Inlined into the per-frame loops: it runs twice per frame and is short
// whenever the input sections are off.
__attribute__((always_inline)) inline void PreampEngine::inputStage(StageFrame& f, Meters& m) noexcept {
    // Channel 1 reuses the gain left by channel 0 and returns before the meters, so the levels
    // shown come from channel 0 alone.
    if (f.channel == 1) {
        if (squeezoOn) f.input = squeezo.process(f.input, 1);
        f.input *= denoiserGain;
        return;
    }
    denoiserGain = denoiserOn ? denoiser.process(f.input) : 1.0;
    double x = f.input;
    if (squeezoOn) x = squeezo.process(x, 0);
    x *= denoiserGain;
    // One-pole smoothing of the absolute value, moving 0.1% of the gap per sample: from 0, a
    // steady level of 1 gives 0.001, then 0.001999.
    m.out += (std::fabs(x) - m.out) * 0.001;
    m.in += (std::fabs(f.input) - m.in) * 0.001;
    levelRingStep(m);
    f.input = x;
}

__attribute__((always_inline)) inline void PreampEngine::levelRingStep(Meters& m) noexcept {
    m.counter += 1.0;
    if (m.counter < display.ring.interval()) return;
    // Subtracting the interval keeps the fraction: with 2.5, entries fall on samples 3, 5 and 8.
    // After a busy lock the counter stays high, so the next sample tries again.
    m.counter = display.ring.write(m.in, m.out, m.counter);
}

// displayDirty goes by reference and is cleared only if the copy was made, so a false result with
// bits still set means a later call can retry.
bool PreampEngine::snapshotDisplay() noexcept {
    return display.snapshot(*this, displayDirty, {oversampledPeriod(), osIndex});
}
