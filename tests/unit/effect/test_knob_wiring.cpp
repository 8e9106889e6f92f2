// Every parameter's wiring, by name: which dirty bits it marks, which engine
// setting or stage it reaches (with which value), and whether it changes
// the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

// Everything on, every knob off its neighbours' values, loud enough to clip
// and to reach the limiter.
struct Knob {
    ParamIndex parameter;
    float value;
};
const Knob kStart[] = {
    {kEnable, 1.0f},  {kPreamp, 0.8f}, {kBuzz, 0.45f},    {kPunch, 0.55f},  {kCrunch, 0.35f},
    {kDrive, 0.65f},  {kLow, 0.2f},    {kHigh, 0.7f},     {kLevel, 0.95f},  {kSpkReso, 0.3f},
    {kSpkRoll, 0.6f}, {kAsymm, 0.0f},  {kSoftClip, 0.0f}, {kStereo, 1.0f},  {kLimiter, 1.0f},
    {kOverSmp, 0.0f}, {kPsiEn, 1.0f},  {kPsiThr, 0.4f},   {kOsEnab, 1.0f},  {kOsGain, 0.5f},
    {kOsBias, 0.5f},  {kOsLevel, 0.6f},
};
// A parameter's start: its row above; a stage knob without one off its
// ends, so that a recompute shows; any other program 0's value.
float startValue(int32_t p) {
    for (const Knob& k : kStart)
        if (k.parameter == p) return k.value;
    return kParamTable[p].route == ParamRoute::StageKnob ? 0.6f : kParamTable[p].defaultValue;
}

// The chain's stages, each fingerprinted by its display response at a few
// points of the unit circle (the soft-clip stages with the element's
// present small-signal gain, as the display feed takes them).
using Print = std::vector<float>;
constexpr size_t kStages = PreampChain::kStages;

template <class S>
Print print(S& s) {
    s.snapshot();
    Print p;
    for (float w : {0.003f, 0.03f, 0.3f, 1.0f, 2.5f}) p.push_back(s.displayResponse(std::polar(1.0f, w)));
    return p;
}

std::string stageName(size_t slot) {
    std::string name;
    PreampChain::forEachSlot([&](auto i) {
        if (i == slot) name = std::string("the stage of ") + kParamTable[PreampChain::SlotAt<i>::knobs[0]].name;
    });
    return name;
}

std::vector<Print> enginePrints(PreampEngine& e) {
    std::vector<Print> prints;
    PreampChain::forEachSlot([&](auto i) { prints.push_back(print(e.stageAt<i>())); });
    return prints;
}

double unit(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0 : double(v)) : 0.0; }

// The chain's stages as the knob values say they must be: fresh stage
// objects of each slot, updated with its knobs at the period the OverSmp
// value selects, the soft-clip ones with the SoftClip value's gain.
template <class S, size_t... K>
void updateFresh(S& stage, double period, const std::array<ParamIndex, sizeof...(K)>& knobs,
                 const float (&knob)[kNumParams], std::index_sequence<K...>) {
    stage.update(period, unit(knob[knobs[K]])...);
}
std::vector<Print> expectedPrints(const float (&knob)[kNumParams]) {
    const int32_t k = std::min(2, int32_t(3.0f * float(unit(knob[kOverSmp]))));
    const double Tos = (1.0 / 44100.0) / PreampEngine::oversamplingFactors[k];
    const double R = knob[kSoftClip] >= 0.5f ? SoftClipElement::kInputGainOn : SoftClipElement::kInputGainOff;
    const bool asym = false;
    std::vector<Print> prints;
    PreampChain::forEachSlot([&](auto i) {
        using Slot = PreampChain::SlotAt<i>;
        SlotStage<Slot> stage = makeChainStage<SlotStage<Slot>>(asym);
        updateFresh(stage, Tos, Slot::knobs, knob, std::make_index_sequence<Slot::knobCount>{});
        if constexpr (HasSoftClip<SlotStage<Slot>>::value) stage.setSoftClipCoefficient(R);
        prints.push_back(print(stage));
    });
    return prints;
}

// The engine settings the hand-off writes, by name: each stage knob's, then
// the others.
std::vector<std::pair<std::string, double>> settings(PreampEngine& e) {
    std::vector<std::pair<std::string, double>> all;
    for (int32_t p = 0; p < kNumParams; ++p)
        if (kParamTable[p].route == ParamRoute::StageKnob)
            all.push_back({std::string("knob ") + kParamTable[p].name, e.knob(static_cast<ParamIndex>(p))});
    PreampChain::forEachSlot([&](auto i) {
        if constexpr (HasSoftClip<SlotStage<PreampChain::SlotAt<i>>>::value)
            all.push_back({"softClip " + std::to_string(i), e.stageAt<i>().softClipCoefficient()});
    });
    const std::pair<std::string, double> others[] = {{"enabled", e.enabled},
                                                     {"denoiserOn", e.denoiserOn},
                                                     {"squeezoOn", e.squeezoOn},
                                                     {"limiterOn", e.limiterOn},
                                                     {"asymmetric", e.asymmetric},
                                                     {"osIndex", e.osIndex},
                                                     {"threshold", e.denoiser.threshold()},
                                                     {"squeezoGain", e.squeezo.gain},
                                                     {"squeezoBias", e.squeezo.bias()},
                                                     {"squeezoLevel", e.squeezo.level}};
    all.insert(all.end(), std::begin(others), std::end(others));
    return all;
}

std::string changedSettings(PreampEngine& e, const std::vector<std::pair<std::string, double>>& before) {
    const auto after = settings(e);
    std::string changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i].second != before[i].second) changed += (changed.empty() ? "" : " ") + after[i].first;
    return changed;
}

struct Wiring {
    int32_t parameter;
    float value;
    uint32_t marks;        // displayDirty bits after the block: what was recomputed or refreshed
    std::string settings;  // the engine settings that change, space-separated
};

std::string softClipSettings() {
    std::string s;
    PreampChain::forEachSlot([&](auto i) {
        if constexpr (HasSoftClip<SlotStage<PreampChain::SlotAt<i>>>::value)
            s += (s.empty() ? "softClip " : " softClip ") + std::to_string(i);
    });
    return s;
}

// Every parameter's wiring: a stage knob marks the stage whose update takes
// it (as the chain describes) and changes its own knob setting; each other
// parameter has its row. Stereo has no engine setting: its reach shows in
// the output alone (the right input differs from the left).
std::vector<Wiring> wirings() {
    std::vector<Wiring> all = {
        {kEnable, 0.0f, 0, "enabled"},
        {kAsymm, 1.0f, 0, "asymmetric"},
        {kSoftClip, 1.0f, PreampEngine::SoftClipStages, softClipSettings()},
        {kStereo, 0.0f, 0, ""},
        {kLimiter, 0.0f, 0, "limiterOn"},
        {kOverSmp, 0.5f, PreampEngine::AllStages, "osIndex"},
        {kPsiEn, 0.0f, 0, "denoiserOn"},
        {kPsiThr, 0.9f, 0, "threshold"},
        {kOsEnab, 0.0f, 0, "squeezoOn"},
        {kOsGain, 0.9f, 0, "squeezoGain"},
        {kOsBias, 0.0f, 0, "squeezoBias"},
        {kOsLevel, 0.2f, 0, "squeezoLevel"},
    };
    for (int32_t p = 0; p < kNumParams; ++p) {
        if (kParamTable[p].route != ParamRoute::StageKnob) continue;
        const float start = startValue(p);
        all.push_back({p, start < 0.5f ? start + 0.45f : start - 0.45f, PreampChain::knobBit(static_cast<ParamIndex>(p)),
                       std::string("knob ") + kParamTable[p].name});
    }
    return all;
}

std::string stageSet(uint32_t bits) {
    std::string s;
    for (size_t k = 0; k < kStages; ++k)
        if (bits & PreampChain::bitOfSlot(k)) s += (s.empty() ? "" : ", ") + stageName(k);
    return s;
}

class KnobWiring : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<PreampEffect>();
        for (int32_t i = 0; i < kNumParams; ++i) set(i, startValue(i));
        block();
    }
    void set(int32_t index, float value) {
        knob[index] = value;
        fx->parameters().set(index, value);
    }
    // With the display lock held the snapshot is skipped, so displayDirty
    // then shows what this block's hand-off marked.
    void block(bool holdDisplay = false) {
        std::vector<float> a(16, 0.0f), b(16, 0.0f);
        float* io[2] = {a.data(), b.data()};
        if (holdDisplay) fx->engine().display.lock().lock();
        fx->process(io, io, 16);
        if (holdDisplay) fx->engine().display.lock().unlock();
    }

    std::unique_ptr<PreampEffect> fx;
    float knob[kNumParams] = {};
};

// Which bits, which setting, and which stage with which value.
TEST_F(KnobWiring, EachParameterMarksAndReachesExactlyItsOwn) {
    const std::vector<Wiring> all = wirings();
    for (int32_t p = 0; p < kNumParams; ++p)
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const Wiring& w) { return w.parameter == p; }), 1)
            << kParamTable[p].name << " needs exactly one wiring row";
    for (const Wiring& w : all) {
        const char* name = kParamTable[w.parameter].name;
        SetUp();
        PreampEngine& e = fx->engine();
        const auto before = settings(e);
        const std::vector<Print> printsBefore = enginePrints(e);
        set(w.parameter, w.value);
        block(true);
        EXPECT_EQ(stageSet(e.displayDirty), stageSet(w.marks)) << name << ": marked";
        EXPECT_EQ(changedSettings(e, before), w.settings) << name << ": settings";
        const std::vector<Print> printsAfter = enginePrints(e), expected = expectedPrints(knob);
        // Exactly the marked stages move, each to the model of its own
        // knob's value; every other stage keeps its model.
        uint32_t moved = 0;
        for (size_t k = 0; k < kStages; ++k) {
            if (printsAfter[k] != printsBefore[k]) moved |= PreampChain::bitOfSlot(k);
            EXPECT_EQ(printsAfter[k], expected[k]) << name << ": " << stageName(k);
        }
        EXPECT_EQ(stageSet(moved), stageSet(w.marks)) << name << ": moved";
    }
}

// The output answers to every parameter from the all-on start.
TEST(KnobWiringOutput, EachParameterChangesTheOutput) {
    auto render = [](const Wiring* change) {
        PreampEffect fx;
        for (int32_t i = 0; i < kNumParams; ++i) fx.parameters().set(i, startValue(i));
        if (change) fx.parameters().set(change->parameter, change->value);
        constexpr int n = 2048;
        std::vector<float> in0(n), in1(n), out0(n), out1(n);
        for (int i = 0; i < n; ++i) {
            in0[size_t(i)] = float(1.4 * std::sin(0.031 * i) * (i % 700 < 350 ? 1.0 : 0.02));
            in1[size_t(i)] = float(0.9 * std::sin(0.047 * i + 1.0));
        }
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), out1.data()};
        for (int i = 0; i < n; i += 256) {
            float* bi[2] = {ins[0] + i, ins[1] + i};
            float* bo[2] = {outs[0] + i, outs[1] + i};
            fx.process(bi, bo, 256);
        }
        out0.insert(out0.end(), out1.begin(), out1.end());
        return out0;
    };
    const std::vector<float> start = render(nullptr);
    for (const Wiring& w : wirings()) EXPECT_NE(render(&w), start) << kParamTable[w.parameter].name;
}

}  // namespace
