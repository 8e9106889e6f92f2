#pragma once
// The run schedule: how the run loops step the chain's stages over a block
// of samples, stage by stage, a few neighbouring stages per loop, and on
// channel 0 each named pair in the lanes of one vector. It calls the stages
// only through the chain stage interface (Chain.h) and the pair steps.
// Internal to the engine: include from PreampEngine.cpp only.
#include <array>
#include <cstdint>
#include <tuple>
#include <utility>

#include "base/Lanes.h"
#include "engine/Chain.h"

namespace run_schedule {

// Neighbouring stages (a pair counting as one) per loop of the run loops.
constexpr size_t kStereoGroup = 3, kMonoGroup = 3;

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
    std::array<size_t, PreampChain::kStages> first{};  // the unit's first slot
    size_t count = 0;
};
template <class T>
constexpr UnitPlan unitPlan() noexcept {
    UnitPlan plan{};
    for (size_t i = 0; i < PreampChain::kStages; ++i) {
        plan.first[plan.count++] = i;
        if (lanes::kOne<T> && PreampChain::kPairStart[i]) ++i;
    }
    return plan;
}
template <class T>
constexpr UnitPlan kUnits = unitPlan<T>();

// One slot for a lane type T: its lanes in a local over the run. step takes
// the input of sample i and gives its output.
template <class T, size_t I, bool Paired = lanes::kOne<T> && PreampChain::kPairStart[I]>
struct RunUnit {
    static constexpr int32_t width = 1;  // samples from its input to its output
    using Stage = SlotStage<PreampChain::SlotAt<I>>;
    Stage& stage;
    decltype(loadState<T>(std::declval<const Stage&>())) state;
    explicit RunUnit(PreampChain& e) noexcept : stage(e.stageAt<I>()), state(loadState<T>(stage)) {}
    void store() noexcept { storeState<T>(stage, state); }
    template <bool Full, class Sink>
    T step(T u, int32_t i, int32_t /*n*/, Sink& sink) noexcept {
        T peak;
        const T y = stage.processLanes(state, u, peak);
        if constexpr (PreampChain::peakSlot(I) >= 0) sink.put(PreampChain::peakSlot(I), i, peak);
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
    using First = SlotStage<PreampChain::SlotAt<I>>;
    using Second = SlotStage<PreampChain::SlotAt<I + 1>>;
    using Step = PreampChain::PairStepAt<I>;
    using Section = typename Step::Section;
    First& first;
    Second& second;
    const Step& pair;
    typename Step::Lanes lanes;
    double carry = 0.0;  // lane 0's last output, lane 1's next input
    explicit RunUnit(PreampChain& e) noexcept
        : first(e.stageAt<I>()),
          second(e.stageAt<I + 1>()),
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
        if constexpr (PreampChain::peakSlot(Slot) >= 0) sink.put(PreampChain::peakSlot(Slot), i, peak);
    }
};
template <class T, size_t U>
using UnitAt = RunUnit<T, kUnits<T>.first[U]>;

// The units FirstUnit + J in one loop, each one its width behind the one
// before, so that their recurrences overlap; each stage still sees its own
// samples in order. The lanes live in locals over the block: the
// recurrences stay in registers instead of going through the stages' memory.
template <class T, size_t FirstUnit, class Sink, size_t... J>
void runGroup(PreampChain& chain, std::index_sequence<J...>, double* __restrict s0, double* __restrict s1, int32_t n,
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
    auto units = std::make_tuple(UnitAt<T, FirstUnit + J>(chain)...);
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

// Flattened: every stage's step is inlined into its loop, however large
// the whole grows, so no lane state goes through memory between calls.
template <class T, class Sink>
__attribute__((flatten)) void runChainBlock(PreampChain& chain, double* __restrict s0, double* __restrict s1,
                                            int32_t n, Sink& __restrict sink) noexcept {
    // Stage by stage over the block, both channels in the lanes of one
    // vector (T = v2d) or channel 0 alone (T = double), kGroup neighbouring
    // stages per loop.
    if (n <= 0) return;
    constexpr size_t kGroup = lanes::kOne<T> ? kMonoGroup : kStereoGroup;
    constexpr size_t kCount = kUnits<T>.count;
    PreampChain::forEachSlot([&](auto u) noexcept {
        constexpr size_t U = decltype(u)::value;
        if constexpr (U < kCount && U % kGroup == 0)
            runGroup<T, U>(chain, std::make_index_sequence<(kCount - U < kGroup ? kCount - U : kGroup)>{}, s0, s1, n, sink);
    });
}

}  // namespace run_schedule
