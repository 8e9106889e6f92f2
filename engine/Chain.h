#pragma once
// The amplifier chain, described once: the nine stages in processing order,
// and per slot whether it writes a clip lamp, its display curve, whether
// channel 0 runs it as the first of a vector pair with the next, and the
// parameters whose knob settings its update takes. The description is also
// the storage: each slot's stage lives in the chain's cells, its dirty bit
// is its place, its settings sit in the chain's setting array. update, the
// run schedule, the display snapshot and responses, the hand-off of the
// knobs and the masks all follow it.
//
// Threads: the audio thread only (the display copies are read under the
// display feed's lock).
#include <array>
#include <complex>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/Lanes.h"
#include "base/StageFrame.h"
#include "contract/DisplayFacts.h"
#include "contract/Parameters.h"
#include "stages/BuzzStage.h"
#include "stages/CrunchStage.h"
#include "stages/DriveStage.h"
#include "stages/LevelStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"
#include "stages/SpeakerResonanceStage.h"
#include "stages/SpeakerRollOffStage.h"
#include "tonestack/ToneStack.h"

// Which display curve a chain stage is a factor of: PRE-EQ (the five
// distortion stages) or POST-EQ (speaker, tone stack, level).
enum class DisplayRole { PreEq, PostEq };
// Whether channel 0 runs a slot alone or, through the stages' shared pair
// step, in the lanes of one vector with the next slot.
enum class Pairing { Alone, WithNext };

// The chain stage interface: what the chain's code calls on every stage.
// One sample (process), the lanes of one channel (double) or both (v2d)
// loaded for a run, stepped and stored back, the display copies and their
// response. Checked for every slot below.
template <class S, class = void>
struct IsChainStage : std::false_type {};
template <class S>
struct IsChainStage<
    S, std::void_t<decltype(std::declval<S&>().process(std::declval<StageFrame&>())),
                   decltype(std::declval<S&>().snapshot()),
                   decltype(float(std::declval<const S&>().displayResponse(std::complex<float>{}))),
                   decltype(std::declval<S&>().storeLane(std::declval<const S&>().loadLane(0), 0)),
                   decltype(std::declval<S&>().storeLanes(std::declval<const S&>().loadLanes())),
                   decltype(double(std::declval<const S&>().processLanes(
                       std::declval<decltype(std::declval<const S&>().loadLane(0))&>(), 0.0,
                       std::declval<double&>()))),
                   decltype(v2d(std::declval<const S&>().processLanes(
                       std::declval<decltype(std::declval<const S&>().loadLanes())&>(), v2d{},
                       std::declval<v2d&>())))>> : std::true_type {};

// One row of the chain's description: the stage, whether it writes a clip
// lamp, its display curve, its pairing and the parameters whose knob
// settings its update takes after the period, in that order.
template <class Stage, bool Clips, DisplayRole Role, Pairing Pair, ParamIndex... Knobs>
struct ChainSlot {
    using StageType = Stage;
    static constexpr bool clips = Clips;
    static constexpr DisplayRole role = Role;
    static constexpr Pairing pairing = Pair;
    static constexpr size_t knobCount = sizeof...(Knobs);
    static constexpr std::array<ParamIndex, sizeof...(Knobs)> knobs = {Knobs...};
};

// The stage type of a chain slot.
template <class Slot>
using SlotStage = typename Slot::StageType;

// The stages of a chain, each in a cell of its own, in slot order in memory.
// A clipping stage is made with the chain's asymmetry switch, the others
// with no argument.
template <class S>
S makeChainStage(const bool& asymmetric) {
    if constexpr (std::is_constructible<S, const bool&>::value)
        return S(asymmetric);
    else
        return S();
}
template <size_t I, class S>
struct StageCell {
    S stage;
};
template <class Seq, class... S>
struct StageCells;
template <size_t... I, class... S>
struct StageCells<std::index_sequence<I...>, S...> : StageCell<I, S>... {
    explicit StageCells(const bool& asymmetric) : StageCell<I, S>{makeChainStage<S>(asymmetric)}... {}
};

// What runs two neighbouring stages of a type on one channel at once
// (void where nothing does).
template <class Stage, class = void>
struct PairStepOf {
    using type = void;
};
template <class Stage>
struct PairStepOf<Stage, std::void_t<typename Stage::PairStep>> {
    using type = typename Stage::PairStep;
};
struct NoPairStep {};

// Columns of a chain's description.
template <class... S>
constexpr std::array<bool, sizeof...(S)> slotClips(const std::tuple<S...>*) noexcept {
    return {S::clips...};
}
template <class... S>
constexpr std::array<bool, sizeof...(S)> slotPairStarts(const std::tuple<S...>*) noexcept {
    return {(S::pairing == Pairing::WithNext)...};
}
template <class... S>
constexpr std::array<DisplayRole, sizeof...(S)> slotRoles(const std::tuple<S...>*) noexcept {
    return {S::role...};
}
template <class... S>
constexpr std::array<size_t, sizeof...(S)> slotKnobCounts(const std::tuple<S...>*) noexcept {
    return {S::knobCount...};
}
template <class... S>
StageCells<std::index_sequence_for<S...>, SlotStage<S>...> cellsFor(const std::tuple<S...>*);

// Where a parameter's knob setting sits among the chain's settings (slot by
// slot, each slot's in the order its update takes them) and the bit of the
// slot whose update takes it: -1 and 0 for a parameter no slot takes.
struct KnobPlace {
    int32_t setting = -1;
    uint32_t bit = 0;
};
template <class... S>
constexpr std::array<KnobPlace, kNumParams> slotKnobPlaces(const std::tuple<S...>*) noexcept {
    std::array<KnobPlace, kNumParams> places{};
    int32_t setting = 0;
    uint32_t bit = 1u << 1;  // chain slot i is bit i + 1
    auto place = [&](const auto& knobs) {
        for (ParamIndex p : knobs) places[p] = {setting++, bit};
        bit <<= 1;
    };
    (place(S::knobs), ...);
    return places;
}
// How many slots take each parameter, and whether every parameter a slot
// takes is a stage knob.
template <class... S>
constexpr std::array<int32_t, kNumParams> slotKnobTakes(const std::tuple<S...>*) noexcept {
    std::array<int32_t, kNumParams> takes{};
    auto take = [&](const auto& knobs) {
        for (ParamIndex p : knobs) ++takes[p];
    };
    (take(S::knobs), ...);
    return takes;
}
template <class... S>
constexpr size_t slotSettingCount(const std::tuple<S...>*) noexcept {
    return (S::knobCount + ... + 0);
}

// The chain's settings and stages, and what the description derives.
struct PreampChain {
    using Chain = std::tuple<
        ChainSlot<PreampStage, true, DisplayRole::PreEq, Pairing::Alone, kPreamp>,
        ChainSlot<BuzzStage, true, DisplayRole::PreEq, Pairing::WithNext, kBuzz>,
        ChainSlot<PunchStage, true, DisplayRole::PreEq, Pairing::Alone, kPunch>,
        ChainSlot<CrunchStage, true, DisplayRole::PreEq, Pairing::WithNext, kCrunch>,
        ChainSlot<DriveStage, true, DisplayRole::PreEq, Pairing::Alone, kDrive>,
        ChainSlot<SpeakerResonanceStage, false, DisplayRole::PostEq, Pairing::Alone, kSpkReso>,
        ChainSlot<SpeakerRollOffStage, false, DisplayRole::PostEq, Pairing::Alone, kSpkRoll>,
        ChainSlot<ToneStack, false, DisplayRole::PostEq, Pairing::Alone, kLow, kHigh>,
        ChainSlot<LevelStage, true, DisplayRole::PostEq, Pairing::Alone, kLevel>>;
    static constexpr size_t kStages = std::tuple_size<Chain>::value;
    template <size_t I>
    using SlotAt = std::tuple_element_t<I, Chain>;

    PreampChain() = default;
    PreampChain(const PreampChain&) = delete;
    PreampChain& operator=(const PreampChain&) = delete;

    // stageDirty / displayDirty bits: chain slot i is bit i + 1; below them
    // and above them one bit each that only a sample-rate change sets (with
    // every stage's, FullRecompute).
    static constexpr uint32_t InputSectionsBit = 0x1;  // denoiser and squeezo filters at the base rate
    static constexpr uint32_t bitOfSlot(size_t i) noexcept { return 1u << (i + 1); }
    static constexpr uint32_t MeterBit = 1u << (kStages + 1);  // the level ring's interval

    static constexpr std::array<bool, kStages> kClips = slotClips(static_cast<const Chain*>(nullptr));
    static constexpr std::array<bool, kStages> kPairStart = slotPairStarts(static_cast<const Chain*>(nullptr));
    static constexpr std::array<DisplayRole, kStages> kRoles = slotRoles(static_cast<const Chain*>(nullptr));
    static constexpr uint32_t AllStages = ((1u << kStages) - 1u) << 1;
    static constexpr uint32_t FullRecompute = InputSectionsBit | AllStages | MeterBit;

    // The slot of a stage type (each type has one) and its bit.
    template <class S>
    static constexpr size_t slotOf() noexcept {
        return slotOfIn<S>(std::make_index_sequence<kStages>{});
    }
    template <class S>
    static constexpr uint32_t bitOf() noexcept {
        return bitOfSlot(slotOf<S>());
    }

    // The knob settings, slot by slot, each slot's in the order its update
    // takes them; where parameter p's setting sits, and the bit of the slot
    // whose update takes it (0: no stage knob).
    static constexpr std::array<size_t, kStages> kKnobCounts = slotKnobCounts(static_cast<const Chain*>(nullptr));
    static constexpr size_t kSettings = slotSettingCount(static_cast<const Chain*>(nullptr));
    static constexpr std::array<KnobPlace, kNumParams> kKnobPlaces = slotKnobPlaces(static_cast<const Chain*>(nullptr));
    static constexpr uint32_t knobBit(ParamIndex p) noexcept { return kKnobPlaces[p].bit; }

    // Audio thread: parameter p's knob setting, and its change from the
    // hand-off: stored, and when it changed, the bit of the stage whose
    // update takes it is marked.
    double knob(ParamIndex p) const noexcept { return settings[kKnobPlaces[p].setting]; }
    void setKnob(ParamIndex p, double value) noexcept {
        double& s = settings[kKnobPlaces[p].setting];
        if (s == value) return;
        s = value;
        stageDirty |= kKnobPlaces[p].bit;
    }

    // The stage of chain slot I, and the stage of a type.
    template <size_t I>
    SlotStage<SlotAt<I>>& stageAt() noexcept {
        return static_cast<StageCell<I, SlotStage<SlotAt<I>>>&>(cells).stage;
    }
    template <size_t I>
    const SlotStage<SlotAt<I>>& stageAt() const noexcept {
        return static_cast<const StageCell<I, SlotStage<SlotAt<I>>>&>(cells).stage;
    }
    template <class S>
    S& stage() noexcept {
        return stageAt<slotOf<S>()>();
    }
    template <class S>
    const S& stage() const noexcept {
        return stageAt<slotOf<S>()>();
    }

    // f(std::integral_constant<size_t, I>{}) for every chain slot I, in order.
    template <class F>
    static void forEachSlot(F&& f) {
        forEachSlotIn(f, std::make_index_sequence<kStages>{});
    }

    // Recomputes chain slot I for its knob settings at the period.
    template <size_t I>
    void updateSlot(double period) {
        updateSlotWith<I>(period, std::make_index_sequence<kKnobCounts[I]>{});
    }

    // Clip lamp of chain slot i: the clipping stages before it; -1 for a
    // stage without a clip lamp.
    static constexpr int32_t peakSlot(size_t i) noexcept {
        if (!kClips[i]) return -1;
        int32_t n = 0;
        for (size_t k = 0; k < i; ++k) n += kClips[k] ? 1 : 0;
        return n;
    }
    // PRE-EQ factor number of chain slot i.
    static constexpr int32_t preEqIndex(size_t i) noexcept {
        int32_t n = 0;
        for (size_t k = 0; k < i; ++k) n += kRoles[k] == DisplayRole::PreEq ? 1 : 0;
        return n;
    }

    // Audio-thread settings, written by the parameter hand-off: the knobs
    // (Preamp to SpkRoll, by setKnob) and the asymmetry switch the
    // clipping stages read.
    uint32_t stageDirty = 0;
    double settings[kSettings] = {};
    bool asymmetric = false;

    // The chain, in processing order.
    decltype(cellsFor(static_cast<const Chain*>(nullptr))) cells{asymmetric};

    // The packed terms of each named pair at its first slot (NoPairStep
    // elsewhere), packed again by update whenever either stage's terms change.
    template <size_t I>
    using PairStepAt = std::conditional_t<kPairStart[I], typename PairStepOf<SlotStage<SlotAt<I>>>::type, NoPairStep>;
    template <size_t... I>
    static std::tuple<PairStepAt<I>...> pairStepsFor(std::index_sequence<I...>);
    decltype(pairStepsFor(std::make_index_sequence<kStages>{})) pairSteps;

private:
    template <class F, size_t... I>
    static void forEachSlotIn(F& f, std::index_sequence<I...>) {
        (f(std::integral_constant<size_t, I>{}), ...);
    }
    template <class S, size_t... I>
    static constexpr size_t slotOfIn(std::index_sequence<I...>) noexcept {
        static_assert(((std::is_same<S, SlotStage<SlotAt<I>>>::value ? 1 : 0) + ...) == 1,
                      "a stage type in one chain slot exactly");
        return ((std::is_same<S, SlotStage<SlotAt<I>>>::value ? I : 0) + ...);
    }
    template <size_t I, size_t... K>
    void updateSlotWith(double period, std::index_sequence<K...>) {
        constexpr size_t first = static_cast<size_t>(kKnobPlaces[SlotAt<I>::knobs[0]].setting);
        stageAt<I>().update(period, settings[first + K]...);
    }
};

// The description's checks: every stage has the chain stage interface, each
// named pair is two stages with one pair step, and the counts the editor
// builds on agree.
namespace chain_checks {
template <size_t... I>
constexpr bool everyStageFits(std::index_sequence<I...>) noexcept {
    return (IsChainStage<SlotStage<PreampChain::SlotAt<I>>>::value && ...);
}
template <size_t I>
constexpr bool pairFits() noexcept {
    if constexpr (!PreampChain::kPairStart[I]) {
        return true;
    } else if constexpr (I + 1 >= PreampChain::kStages) {
        return false;
    } else {
        using Step = typename PairStepOf<SlotStage<PreampChain::SlotAt<I>>>::type;
        using Next = typename PairStepOf<SlotStage<PreampChain::SlotAt<I + 1>>>::type;
        return !std::is_void<Step>::value && std::is_same<Step, Next>::value && !PreampChain::kPairStart[I + 1];
    }
}
template <size_t... I>
constexpr bool everyPairFits(std::index_sequence<I...>) noexcept {
    return (pairFits<I>() && ...);
}
constexpr int32_t countOf(const std::array<bool, PreampChain::kStages>& column) noexcept {
    int32_t n = 0;
    for (bool b : column) n += b ? 1 : 0;
    return n;
}
// Every stage knob parameter is taken by exactly one slot, and a slot takes
// stage knobs only.
constexpr bool knobsFit() noexcept {
    const auto takes = slotKnobTakes(static_cast<const PreampChain::Chain*>(nullptr));
    for (int32_t p = 0; p < kNumParams; ++p) {
        const bool stageKnob = kParamTable[p].route == ParamRoute::StageKnob;
        if (stageKnob ? takes[p] != 1 : takes[p] != 0) return false;
    }
    return true;
}
template <size_t... I>
constexpr bool everySlotTakesAKnob(std::index_sequence<I...>) noexcept {
    return ((PreampChain::kKnobCounts[I] > 0) && ...);
}
constexpr int32_t preEqCount() noexcept {
    int32_t n = 0;
    for (DisplayRole r : PreampChain::kRoles) n += r == DisplayRole::PreEq ? 1 : 0;
    return n;
}
}  // namespace chain_checks
static_assert(chain_checks::everyStageFits(std::make_index_sequence<PreampChain::kStages>{}),
              "a chain stage lacks the chain stage interface");
static_assert(chain_checks::everyPairFits(std::make_index_sequence<PreampChain::kStages>{}),
              "a pair names two stages without one pair step between them");
static_assert(chain_checks::countOf(PreampChain::kClips) == kClipLamps, "one clip lamp per clipping stage");
static_assert(chain_checks::knobsFit(), "a chain slot takes a parameter that is no stage knob, or a stage knob is taken by no slot or by two");
static_assert(chain_checks::everySlotTakesAKnob(std::make_index_sequence<PreampChain::kStages>{}),
              "a chain slot whose update takes no knob");
static_assert(PreampChain::MeterBit < (1u << 31), "a dirty bit per chain slot");
static_assert(chain_checks::preEqCount() == kPreEqFactors, "one PRE-EQ factor per distortion stage");
