#include "engine/PreampEngine.h"

#include "engine/Lanes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

constexpr int32_t PreampEngine::oversamplingFactors[3];

namespace {

using Chain = PreampEngine::Chain;
template <size_t I>
using SlotAt = std::tuple_element_t<I, Chain>;
constexpr size_t kStages = PreampEngine::kStages;

// f(std::integral_constant<size_t, I>{}) for every chain slot I, in order.
template <class F, size_t... I>
inline void forEachSlot(F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<size_t, I>{}), ...);
}
template <class F>
inline void forEachSlot(F&& f) {
    forEachSlot(f, std::make_index_sequence<kStages>{});
}

template <class... S>
constexpr std::array<bool, sizeof...(S)> clipsOf(const std::tuple<S...>*) noexcept {
    return {S::clips...};
}
template <class... S>
constexpr std::array<DisplayRole, sizeof...(S)> rolesOf(const std::tuple<S...>*) noexcept {
    return {S::role...};
}
constexpr auto kClips = clipsOf(static_cast<const Chain*>(nullptr));
constexpr auto kRoles = rolesOf(static_cast<const Chain*>(nullptr));

// Clip-peak slot of chain slot I: the clipping stages before it; -1 for a
// stage without a clip indicator.
constexpr int32_t peakSlot(size_t i) noexcept {
    if (!kClips[i]) return -1;
    int32_t n = 0;
    for (size_t k = 0; k < i; ++k) n += kClips[k] ? 1 : 0;
    return n;
}
// A sample of a run and a stage's lanes for a run: both channels (v2d) or
// channel 0 alone (double).
template <class T>
inline T loadSample(const double* s0, const double* s1, int32_t i) noexcept {
    if constexpr (lanes::kOne<T>)
        return s0[i];
    else
        return v2d{s0[i], s1[i]};
}
template <class T>
inline void storeSample(double* s0, double* s1, int32_t i, T y) noexcept {
    if constexpr (lanes::kOne<T>) {
        s0[i] = y;
    } else {
        s0[i] = y[0];
        s1[i] = y[1];
    }
}
template <class T, class Stage>
inline auto loadState(const Stage& stage) noexcept {
    if constexpr (lanes::kOne<T>)
        return stage.loadLane(0);
    else
        return stage.loadLanes();
}
template <class T, class Stage, class State>
inline void storeState(Stage& stage, const State& state) noexcept {
    if constexpr (lanes::kOne<T>)
        stage.storeLane(state, 0);
    else
        stage.storeLanes(state);
}

// The units of a run loop: every slot alone for both channels (v2d); for
// channel 0 alone (double) each pair of slots with a pair step is one unit.
struct UnitPlan {
    std::array<size_t, kStages> first{};  // the unit's first slot
    size_t count = 0;
};
template <class T>
constexpr UnitPlan unitPlan() noexcept {
    UnitPlan plan{};
    for (size_t i = 0; i < kStages; ++i) {
        plan.first[plan.count++] = i;
        if (lanes::kOne<T> && PreampEngine::kPairStart[i]) ++i;
    }
    return plan;
}
template <class T>
constexpr UnitPlan kUnits = unitPlan<T>();

// One slot for a lane type T: its lanes in a local over the run. step takes
// the input of sample i and gives its output.
template <class T, size_t I, bool Paired = lanes::kOne<T> && PreampEngine::kPairStart[I]>
struct RunUnit {
    static constexpr int32_t width = 1;  // samples from its input to its output
    using Stage = SlotStage<SlotAt<I>>;
    Stage& stage;
    decltype(loadState<T>(std::declval<const Stage&>())) state;
    explicit RunUnit(PreampEngine& e) noexcept : stage(e.*SlotAt<I>::stage), state(loadState<T>(stage)) {}
    void store() noexcept { storeState<T>(stage, state); }
    template <bool Full, class Sink>
    T step(T u, int32_t i, int32_t /*n*/, Sink& sink) noexcept {
        T peak;
        const T y = stage.processLanes(state, u, peak);
        if constexpr (peakSlot(I) >= 0) sink.put(peakSlot(I), i, peak);
        return y;
    }
};

// Slots I and I + 1 of channel 0 in the lanes of one vector through their
// pair step: lane 0 runs slot I on sample i while lane 1 runs slot I + 1 on
// sample i - 1, whose input lane 0 gave the step before. At the ends of a
// run, where only one lane has a sample, that lane runs its own stage alone.
template <size_t I>
struct RunUnit<double, I, true> {
    static constexpr int32_t width = 2;
    using First = SlotStage<SlotAt<I>>;
    using Second = SlotStage<SlotAt<I + 1>>;
    using Step = typename PreampEngine::template PairStepAt<I>;
    using Section = typename Step::Section;
    First& first;
    Second& second;
    const Step& pair;
    typename Step::Lanes lanes;
    double carry = 0.0;  // lane 0's last output, lane 1's next input
    explicit RunUnit(PreampEngine& e) noexcept
        : first(e.*SlotAt<I>::stage),
          second(e.*SlotAt<I + 1>::stage),
          pair(std::get<I>(e.pairSteps)),
          lanes(Section::pairOf(first.loadLane(0), second.loadLane(0))) {}
    void store() noexcept {
        first.storeLane(Section::laneOf(lanes, 0), 0);
        second.storeLane(Section::laneOf(lanes, 1), 0);
    }
    template <bool Full, class Sink>
    double step(double u, int32_t i, int32_t n, Sink& sink) noexcept {
        if (Full || (i >= 1 && i < n)) {
            v2d peak;
            const v2d y = pair.processLanes(lanes, v2d{u, carry}, peak);
            carry = y[0];
            put<I>(sink, i, peak[0]);
            put<I + 1>(sink, i - 1, peak[1]);
            return y[1];
        }
        double peak;
        if (i < n) {  // the first sample: lane 0 alone
            auto s = Section::laneOf(lanes, 0);
            carry = first.processLanes(s, u, peak);
            Section::setLane(lanes, 0, s);
            put<I>(sink, i, peak);
            return 0.0;
        }
        auto s = Section::laneOf(lanes, 1);  // the last sample: lane 1 alone
        const double y = second.processLanes(s, carry, peak);
        Section::setLane(lanes, 1, s);
        put<I + 1>(sink, i - 1, peak);
        return y;
    }
    template <size_t Slot, class Sink>
    static void put(Sink& sink, int32_t i, double peak) noexcept {
        if constexpr (peakSlot(Slot) >= 0) sink.put(peakSlot(Slot), i, peak);
    }
};
template <class T, size_t U>
using UnitAt = RunUnit<T, kUnits<T>.first[U]>;

// Factor number of chain slot I in the PRE-EQ curve (stageResponse).
constexpr int32_t preEqIndex(size_t i) noexcept {
    int32_t n = 0;
    for (size_t k = 0; k < i; ++k) n += kRoles[k] == DisplayRole::PreEq ? 1 : 0;
    return n;
}

inline void limit(double& y) noexcept {
    if (!(y >= -0.999))
        y = -0.999;
    else if (y > 0.999)
        y = 0.999;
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
    if (stageDirty & InputSectionsBit) {
        denoiser.update(T);
        squeezo.update(T);
    }
    if (stageDirty & MeterBit) ringInterval_ = 0.0297 / (T * kRingSize);
    forEachSlot([&](auto i) {
        using Slot = SlotAt<i>;
        if (stageDirty & Slot::bit) Slot::update(*this, Tos);
    });
    packPairs(stageDirty);
    displayDirty |= stageDirty & AllStages;
    stageDirty = 0;
}

void PreampEngine::packPairs(uint32_t bits) noexcept {
    forEachSlot([&](auto i) noexcept {
        constexpr size_t I = decltype(i)::value;
        if constexpr (kPairStart[I])
            if (bits & (SlotAt<I>::bit | SlotAt<I + 1>::bit))
                std::get<I>(pairSteps).pack(this->*SlotAt<I>::stage, this->*SlotAt<I + 1>::stage);
    });
}

void PreampEngine::processSample(StageFrame& f) noexcept {
    // A non-finite sample would poison filter states that are never reset.
    if (!std::isfinite(f.input)) f.input = 0.0;
    const int32_t c = f.channel;
    if (enabled == 1) f.input += nextDither(noiseSeedOn_);
    Meters m = loadMeters();
    inputStage(f, m);
    storeMeters(m);
    if (enabled == 1) {
        switch (osIndex) {
        case 0: runChain(f); break;
        case 1: runOversampled<4>(f, up4_[c], down4_[c]); break;
        default: runOversampled<16>(f, up16_[c], down16_[c]); break;
        }
        if (limiterOn) limit(f.output);
    } else {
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


void PreampEngine::processStereoRun(double* x0, double* x1, int32_t n) noexcept {
    if (enabled != 1) {
        // Without the chain there is nothing to run side by side.
        StageFrame f0, f1;
        f1.channel = 1;
        for (int32_t i = 0; i < n; ++i) {
            f0.input = x0[i];
            f1.input = x1[i];
            processSample(f0);
            processSample(f1);
            x0[i] = f0.output;
            x1[i] = f1.output;
        }
        return;
    }
    chainRunAtFactor<v2d>(x0, x1, n);
}

void PreampEngine::processMonoRun(double* x, int32_t n) noexcept {
    if (enabled != 1) {
        StageFrame f;
        for (int32_t i = 0; i < n; ++i) {
            f.input = x[i];
            processSample(f);
            x[i] = f.output;
        }
        return;
    }
    chainRunAtFactor<double>(x, nullptr, n);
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
    constexpr int32_t kFrames = kRun / Factor;
    for (int32_t done = 0; done < n; done += kFrames) {
        const int32_t m = n - done < kFrames ? n - done : kFrames;
        chainFrames<Factor, T>(x0 + done, lanes::kOne<T> ? x1 : x1 + done, m);
    }
}

// Each phase keeps the frames' order, and each stage and filter sees its own
// samples in order, so this is processSample frame by frame, channel 0 then
// channel 1, with the work regrouped: the input stage for every frame (it
// depends on the input alone), the up filters, the chain stage by stage
// over all the frames' samples, then per frame the down filters, limiter
// and clip-peak hand-offs. With T = double only channel 0 runs.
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
        f0.input = std::isfinite(x0[k]) ? x0[k] : 0.0;
        f0.input += nextDither(noiseSeedOn_);
        inputStage(f0, m);
        up(0, f0.input, s0 + Factor * k);
        if constexpr (kStereo) {
            StageFrame f1;
            f1.input = std::isfinite(x1[k]) ? x1[k] : 0.0;
            f1.channel = 1;
            f1.input += nextDither(noiseSeedOn_);
            inputStage(f1, m);
            up(1, f1.input, s1 + Factor * k);
        }
    }
    storeMeters(m);
    FramePeaks<Factor, T> peaks;
    runChainBlock<T>(s0, s1, Factor * n, peaks);
    for (int32_t k = 0; k < n; ++k) {
        double y0 = down(0, s0 + Factor * k);
        if (limiterOn) limit(y0);
        x0[k] = y0;
        if constexpr (kStereo) {
            double y1 = down(1, s1 + Factor * k);
            if (limiterOn) limit(y1);
            x1[k] = y1;
            // Channel 0's clip maxima, hand-off, channel 1's, hand-off.
            peaks_.captureLane(peaks.most[k], 0);
            peaks_.handOff();
            peaks_.captureLane(peaks.most[k], 1);
            peaks_.handOff();
        } else {
            for (int32_t slot = 0; slot < kPeakCount; ++slot) peaks_.capture(slot, peaks.most[k][slot]);
            peaks_.handOff();
        }
    }
}

// Flattened: every stage's step is inlined into its loop, however large
// the whole grows, so no lane state goes through memory between calls.
template <class T, class Sink>
__attribute__((flatten)) void PreampEngine::runChainBlock(double* __restrict s0, double* __restrict s1, int32_t n,
                                                          Sink& __restrict sink) noexcept {
    // Stage by stage over the block, both channels in the lanes of one
    // vector (T = v2d) or channel 0 alone (T = double), kGroup neighbouring
    // stages per loop.
    if (n <= 0) return;
    constexpr size_t kGroup = lanes::kOne<T> ? kMonoGroup : kStereoGroup;
    constexpr size_t kCount = kUnits<T>.count;
    forEachSlot([&](auto u) noexcept {
        constexpr size_t U = decltype(u)::value;
        if constexpr (U < kCount && U % kGroup == 0)
            runGroup<T, U>(std::make_index_sequence<(kCount - U < kGroup ? kCount - U : kGroup)>{}, s0, s1, n, sink);
    });
}

// The units FirstUnit + J in one loop, each one its width behind the one
// before, so that their recurrences overlap; each stage still sees its own
// samples in order. The lanes live in locals over the block: the
// recurrences stay in registers instead of going through the stages' memory.
template <class T, size_t FirstUnit, class Sink, size_t... J>
void PreampEngine::runGroup(std::index_sequence<J...>, double* __restrict s0, double* __restrict s1, int32_t n,
                            Sink& __restrict sink) noexcept {
    constexpr int32_t K = sizeof...(J);
    constexpr int32_t width[K] = {UnitAt<T, FirstUnit + J>::width...};
    // Unit j at step t takes sample t - start[j]; the last gives its output
    // span - 1 steps after the first took the same sample.
    constexpr std::array<int32_t, K> start = [&] {
        std::array<int32_t, K> a{};
        for (int32_t j = 1; j < K; ++j) a[j] = a[j - 1] + width[j - 1];
        return a;
    }();
    constexpr int32_t span = start[K - 1] + width[K - 1];
    auto units = std::make_tuple(UnitAt<T, FirstUnit + J>(*this)...);
    T y[K];
    for (int32_t j = 0; j < K; ++j) y[j] = lanes::splat<T>(0.0);
    // A unit's input is the one before's output of the step before, so the
    // units go last to first within a step.
    auto step = [&](auto unit, int32_t t, auto full) noexcept {
        constexpr size_t j = decltype(unit)::value;
        constexpr bool kFull = decltype(full)::value;
        const int32_t i = t - start[j];
        if constexpr (!kFull)
            if (i < 0 || i - (width[j] - 1) >= n) return;  // no sample of this unit at this step
        T u;
        if constexpr (j == 0)
            u = kFull || i < n ? loadSample<T>(s0, s1, i) : lanes::splat<T>(0.0);
        else
            u = y[j - 1];
        y[j] = std::get<j>(units).template step<kFull>(u, i, n, sink);
        if constexpr (j == K - 1) {
            const int32_t out = i - (width[j] - 1);
            if (kFull || out >= 0) storeSample<T>(s0, s1, out, y[j]);
        }
    };
    auto all = [&](int32_t t) noexcept { (step(std::integral_constant<size_t, K - 1 - J>{}, t, std::true_type{}), ...); };
    auto some = [&](int32_t t) noexcept {
        (step(std::integral_constant<size_t, K - 1 - J>{}, t, std::false_type{}), ...);
    };
    int32_t t = 0;
    for (; t < span - 1; ++t) some(t);
    for (; t < n; ++t) all(t);
    for (; t < n + span - 1; ++t) some(t);
    (std::get<J>(units).store(), ...);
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

// Inlined into the per-frame loops: it runs twice per frame and is short
// whenever the input sections are off.
__attribute__((always_inline)) inline void PreampEngine::inputStage(StageFrame& f, Meters& m) noexcept {
    if (f.channel == 1) {
        if (squeezoOn) f.input = squeezo.process(f.input, 1);
        f.input *= denoiserGain;
        return;
    }
    denoiserGain = denoiserOn ? denoiser.process(f.input) : 1.0;
    double x = f.input;
    if (squeezoOn) x = squeezo.process(x, 0);
    x *= denoiserGain;
    m.out += (std::fabs(x) - m.out) * 0.001;
    m.in += (std::fabs(f.input) - m.in) * 0.001;
    levelRingStep(m);
    f.input = x;
}

void PreampEngine::runChain(StageFrame& f) noexcept {
    // The stages with a clip indicator keep their running maxima.
    forEachSlot([&](auto i) noexcept {
        (this->*SlotAt<i>::stage).process(f);
        f.input = f.output;
        if constexpr (peakSlot(i) >= 0) peaks_.capture(peakSlot(i), f.peak);
    });
}

__attribute__((always_inline)) inline void PreampEngine::levelRingStep(Meters& m) noexcept {
    m.counter += 1.0;
    if (m.counter < ringInterval_) return;
    m.counter = levelRingWrite(m.in, m.out, m.counter);
}

double PreampEngine::levelRingWrite(double in, double out, double counter) noexcept {
    TryLockGuard hold(ringLock_);
    if (!hold.owns()) return counter;  // retried at the next sample
    levelRing_[ringIndex_] = {static_cast<float>(in), static_cast<float>(out)};
    ringIndex_ = (ringIndex_ + 1) % kRingSize;
    if (ringIndex_ == 0) ringWrapped_.store(true, std::memory_order_release);
    return counter - ringInterval_;
}

bool PreampEngine::snapshotDisplay() noexcept {
    if (displayDirty == 0) return false;
    TryLockGuard hold(displayLock_);
    if (!hold.owns()) return false;  // kept for the next block
    const uint32_t d = displayDirty;
    forEachSlot([&](auto i) noexcept {
        if (d & SlotAt<i>::bit) (this->*SlotAt<i>::stage).snapshot();
    });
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
    float r = 1.0f;
    forEachSlot([&](auto i) {
        if constexpr (kRoles[i] == DisplayRole::PreEq)
            if (stage == preEqIndex(i)) r = (this->*SlotAt<i>::stage).displayResponse(z);
    });
    return r;
}

float PreampEngine::postResponse(std::complex<float> z) const {
    float r = 1.0f;
    bool first = true;
    forEachSlot([&](auto i) {
        if constexpr (kRoles[i] == DisplayRole::PostEq) {
            const float factor = (this->*SlotAt<i>::stage).displayResponse(z);
            r = first ? factor : r * factor;
            first = false;
        }
    });
    return r;
}
