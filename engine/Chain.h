#pragma once
// The amplifier chain, described once: the nine stages in processing order
// with the settings their updates take, and per slot its dirty bit, its clip
// lamp, its display curve and whether channel 0 runs it as the first of a
// vector pair with the next. update, the per-sample chain, the run
// schedule, the display snapshot and responses and the masks all follow it.
//
// Threads: the audio thread only (the display copies are read under the
// display feed's lock).
#include <array>
#include <complex>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "contract/DisplayFacts.h"
#include "base/Lanes.h"
#include "base/StageFrame.h"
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

// One row of the chain's description: the stage member, its dirty bit,
// whether it writes a clip lamp, its display curve, its pairing and the
// setting members its update takes after the period.
template <auto Stage, uint32_t Bit, bool Clips, DisplayRole Role, Pairing Pair, auto... Knobs>
struct ChainSlot {
    static constexpr auto stage = Stage;
    static constexpr uint32_t bit = Bit;
    static constexpr bool clips = Clips;
    static constexpr DisplayRole role = Role;
    static constexpr Pairing pairing = Pair;
    template <class Engine>
    static void update(Engine& e, double period) {
        (e.*Stage).update(period, (e.*Knobs)...);
    }
    template <class Setting>
    static constexpr bool takes(Setting setting) noexcept {
        return ((Knobs == setting) || ...);
    }
};

// The stage type of a chain slot.
template <class Member>
struct MemberType;
template <class Stage, class Owner>
struct MemberType<Stage Owner::*> {
    using type = Stage;
};
template <class Slot>
using SlotStage = typename MemberType<std::remove_const_t<decltype(Slot::stage)>>::type;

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
constexpr std::array<uint32_t, sizeof...(S)> slotBits(const std::tuple<S...>*) noexcept {
    return {S::bit...};
}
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
template <class... S, class Setting>
constexpr uint32_t slotKnobBit(const std::tuple<S...>*, Setting setting) noexcept {
    return ((S::takes(setting) ? S::bit : 0u) | ...);
}

// The chain's settings and stages, and what the description derives.
struct PreampChain {
    PreampChain() = default;
    PreampChain(const PreampChain&) = delete;
    PreampChain& operator=(const PreampChain&) = delete;

    // stageDirty / displayDirty bits: one per chain stage, and two that
    // only a sample-rate change sets (with every stage's, FullRecompute).
    static constexpr uint32_t InputSectionsBit = 0x1;  // denoiser and squeezo filters at the base rate
    static constexpr uint32_t PreampBit = 0x2, BuzzBit = 0x4, PunchBit = 0x8, CrunchBit = 0x10,
                              DriveBit = 0x20, ToneStackBit = 0x40, SpeakerResonanceBit = 0x80,
                              SpeakerRollOffBit = 0x100, LevelBit = 0x200;
    static constexpr uint32_t MeterBit = 0x400;  // the level ring's interval

    // Audio-thread settings, written by the parameter hand-off.
    double preamp = 0.5, buzz = 0.5, punch = 0.5, crunch = 0.5, drive = 0.5;
    double low = 0.5, high = 0.5, level = 0.5, spkReso = 1.0, spkRoll = 1.0;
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

    using C = PreampChain;
    using Chain = std::tuple<
        ChainSlot<&C::preampStage, PreampBit, true, DisplayRole::PreEq, Pairing::Alone, &C::preamp>,
        ChainSlot<&C::buzzStage, BuzzBit, true, DisplayRole::PreEq, Pairing::WithNext, &C::buzz>,
        ChainSlot<&C::punchStage, PunchBit, true, DisplayRole::PreEq, Pairing::Alone, &C::punch>,
        ChainSlot<&C::crunchStage, CrunchBit, true, DisplayRole::PreEq, Pairing::WithNext, &C::crunch>,
        ChainSlot<&C::driveStage, DriveBit, true, DisplayRole::PreEq, Pairing::Alone, &C::drive>,
        ChainSlot<&C::speakerResonanceStage, SpeakerResonanceBit, false, DisplayRole::PostEq, Pairing::Alone,
                  &C::spkReso>,
        ChainSlot<&C::speakerRollOffStage, SpeakerRollOffBit, false, DisplayRole::PostEq, Pairing::Alone,
                  &C::spkRoll>,
        ChainSlot<&C::toneStack, ToneStackBit, false, DisplayRole::PostEq, Pairing::Alone, &C::low, &C::high>,
        ChainSlot<&C::levelStage, LevelBit, true, DisplayRole::PostEq, Pairing::Alone, &C::level>>;
    static constexpr size_t kStages = std::tuple_size<Chain>::value;
    template <size_t I>
    using SlotAt = std::tuple_element_t<I, Chain>;

    // f(std::integral_constant<size_t, I>{}) for every chain slot I, in order.
    template <class F>
    static void forEachSlot(F&& f) {
        forEachSlotIn(f, std::make_index_sequence<kStages>{});
    }

    static constexpr std::array<uint32_t, kStages> kBits = slotBits(static_cast<const Chain*>(nullptr));
    static constexpr std::array<bool, kStages> kClips = slotClips(static_cast<const Chain*>(nullptr));
    static constexpr std::array<bool, kStages> kPairStart = slotPairStarts(static_cast<const Chain*>(nullptr));
    static constexpr std::array<DisplayRole, kStages> kRoles = slotRoles(static_cast<const Chain*>(nullptr));
    static constexpr uint32_t AllStages = [] {
        uint32_t bits = 0;
        for (uint32_t b : kBits) bits |= b;
        return bits;
    }();
    static constexpr uint32_t FullRecompute = InputSectionsBit | AllStages | MeterBit;

    // The bit of the stage whose update takes this setting.
    static constexpr uint32_t knobBit(double PreampChain::*setting) noexcept {
        return slotKnobBit(static_cast<const Chain*>(nullptr), setting);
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
static_assert(chain_checks::preEqCount() == kPreEqFactors, "one PRE-EQ factor per distortion stage");
