// The parameter hand-off between the host's threads and the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

// Each test gets its own PreampEffect and plays both parts on one thread: it sets values as the
// host would and runs blocks as the audio thread would.
class HandOff : public ::testing::Test {
protected:
    HandOff() : fx(std::make_unique<PreampEffect>()) {}

    // One audio block; with the display lock held the snapshot is skipped, so
    // displayDirty then shows exactly which stages update() recomputed.
    void block(int frames = 16, bool holdDisplay = false) {
        std::vector<float> a(frames, 0.0f), b(frames, 0.0f);
        float* io[2] = {a.data(), b.data()};
        // This same thread holds the lock while process runs, so process may only try for it.
        // Waiting would hang the test.
        if (holdDisplay) engine().display.lock().lock();
        fx->process(io, io, frames);
        if (holdDisplay) engine().display.lock().unlock();
    }
    // Takes three blocks. The first clears what is pending, the second applies the change with the
    // snapshot held off so that the dirty bits survive to be read, and the third lets the snapshot
    // clear them for the next call.
    uint32_t recomputedBy(int index, float value) {
        block();  // settle and snapshot everything pending
        fx->parameters().set(index, value);
        block(16, true);
        const uint32_t dirty = engine().displayDirty;
        block();
        return dirty;
    }
    PreampEngine& engine() { return fx->engine(); }

    std::unique_ptr<PreampEffect> fx;
};

TEST_F(HandOff, ConstructionMarksEveryParameterAndTheRate) {
    EXPECT_EQ(fx->sampleRate(), 44100.0f);
    EXPECT_EQ(fx->program(), 0);
    ParameterStore::Taken taken;
    // take() returns the mask of pending changes and fills in the values. No block has run yet, so
    // everything must still be pending, the sample rate included.
    EXPECT_EQ(fx->parameters().take(taken), ParameterStore::kEveryParameter | SampleRateChanged);
    for (int32_t i = 0; i < kNumParams; ++i) EXPECT_EQ(taken.values[i], kParamTable[i].defaultValue) << i;
    EXPECT_EQ(taken.sampleRate, 44100.0f);
}

TEST_F(HandOff, TheFirstBlockTakesEverything) {
    block();
    ParameterStore::Taken taken;
    // The block has already taken the changes, and taking them clears the mask, so nothing is left
    // for this call.
    EXPECT_EQ(fx->parameters().take(taken), 0u);
    EXPECT_EQ(engine().enabled, 0);
    EXPECT_FALSE(engine().limiterOn);  // program 0 has the limiter off
    EXPECT_EQ(engine().knob(kSpkReso), 0.0);
}

TEST_F(HandOff, BlockDuringHeldLockAppliesTheChangeOneBlockLater) {
    block();
    // Changes to one parameter are not queued: 0.25 replaces 0.75 in the store before a block sees
    // either.
    fx->parameters().set(kLevel, 0.75f);
    fx->parameters().set(kLevel, 0.25f);  // only the last value reaches the engine
    // Another thread (the editor) holds the store's lock throughout the block.
    std::atomic<bool> held{false}, blockDone{false};
    // The exchange callback runs under the store's lock. It sets held once the lock is taken, then
    // keeps it until the main thread reports that its block is over.
    std::thread editor([&] {
        fx->parameters().exchange([&](float*) {
            held.store(true);
            while (!blockDone.load()) std::this_thread::yield();
            return false;
        });
    });
    while (!held.load()) std::this_thread::yield();
    // Must return without waiting for the lock: the editor thread lets go only after blockDone,
    // which is set on the next line, so a blocking process would deadlock here.
    block();
    blockDone.store(true);
    editor.join();
    // The level is still the old 0.0. The change was not lost, only left pending for the next
    // block.
    EXPECT_EQ(engine().knob(kLevel), 0.0);
    block();
    EXPECT_EQ(engine().knob(kLevel), static_cast<double>(0.25f));
    ParameterStore::Taken taken;
    EXPECT_EQ(fx->parameters().take(taken), 0u);
}

TEST_F(HandOff, ZeroSampleBlockStillHandsOffAndSnapshots) {
    // Clears the dirty bits and marks the display as read, so that changed() below can only be
    // answered by the empty block.
    fx->engine().displayDirty = 0;
    fx->engine().display.markRead();
    fx->parameters().set(kPreamp, 0.9f);
    // A host may call with no samples just to deliver parameter changes, so the hand-off must not
    // depend on there being audio to process.
    block(0);
    EXPECT_EQ(engine().knob(kPreamp), static_cast<double>(0.9f));
    EXPECT_TRUE(fx->engine().display.changed());
}

TEST_F(HandOff, ValuesAreClampedOnlyInTheEngine) {
    struct Case {
        int index;
        float value;
        double expected;
    } cases[] = {
        {kPunch, 1.5f, 1.0},
        {kBuzz, -0.5f, 0.0},
        {kSpkReso, NAN, 0.0},
        {kLow, 0.25f, 0.25},
    };
    // The store keeps the raw value, so the host reads back 1.5 as it wrote it, while the engine
    // works with 1.0. NaN becomes 0 in the engine.
    for (const Case& c : cases) {
        fx->parameters().set(c.index, c.value);
        block();
        EXPECT_EQ(engine().knob(static_cast<ParamIndex>(c.index)), c.expected) << c.index;
        // A NaN never equals itself, so its read-back can't be checked with EXPECT_EQ.
        if (std::isnan(c.value)) continue;
        EXPECT_EQ(fx->parameters().get(c.index), c.value);
    }
}

TEST_F(HandOff, UnitsOfTheRangedSettings) {
    using Read = double (*)(PreampEngine&);
    // The readers capture nothing, so they convert to plain function pointers. Worked values:
    // index 19 at 0.5 gives 0.001 + 0.125 * 8 = 1.001, and index 17 at 1 gives -2.1 + 3.347 =
    // 1.247.
    struct Case {
        int index;
        float value;
        Read read;
        double expected;
    } cases[] = {
        {17, 0.0f, [](PreampEngine& e) { return e.denoiser.threshold(); }, -2.1},
        {17, 1.0f, [](PreampEngine& e) { return e.denoiser.threshold(); }, 1.247},
        {19, 0.5f, [](PreampEngine& e) { return e.squeezo.gain; }, 1.001},
        {19, 0.0f, [](PreampEngine& e) { return e.squeezo.gain; }, 0.001},
        {20, 1.0f, [](PreampEngine& e) { return e.squeezo.bias(); }, 2.0},
        {20, 0.0f, [](PreampEngine& e) { return e.squeezo.bias(); }, 1.7},
        {21, 1.0f, [](PreampEngine& e) { return e.squeezo.level; }, 8.001},
        {21, 2.0f, [](PreampEngine& e) { return e.squeezo.level; }, 8.001},
        {19, NAN, [](PreampEngine& e) { return e.squeezo.gain; }, 0.001},
        {20, -3.0f, [](PreampEngine& e) { return e.squeezo.bias(); }, 1.7},
        {17, NAN, [](PreampEngine& e) { return e.denoiser.threshold(); }, -2.1},
        {12, 1.0f, [](PreampEngine& e) { return e.stage<CrunchStage>().softClipCoefficient(); }, 40.81632653061224},
        {12, 1.0f, [](PreampEngine& e) { return e.stage<DriveStage>().softClipCoefficient(); }, 40.81632653061224},
        {12, 0.0f, [](PreampEngine& e) { return e.stage<DriveStage>().softClipCoefficient(); }, 204081.6326530612},
    };
    for (const Case& c : cases) {
        // The rows share one engine, and an index keeps its last value until another row sets it.
        fx->parameters().set(c.index, c.value);
        block();
        // Neighbouring doubles near 204081 lie about 3e-11 apart, so for that row the tolerance
        // amounts to exact equality.
        EXPECT_NEAR(c.read(engine()), c.expected, 1e-12) << c.index << " " << c.value;
    }
}

// The units each parameter takes, bit for bit, against the mapping written
// out in full: switches at 0.5, the factor index, the knobs as the limited
// value, the threshold and the squeezo laws with their double multipliers.
TEST(ParameterUnits, EveryValueMapsAsWrittenOut) {
    // The negated comparison sends NaN to 0 together with the negative values. Negative zero
    // passes it and comes back as -0.0, a sign the bitwise comparison below does see.
    auto c = [](float v) {
        const double d = v;
        return !(d >= 0.0) ? 0.0 : (d > 1.0 ? 1.0 : d);
    };
    auto expected = [&](int32_t index, float v) -> double {
        switch (index) {
        case kEnable: case kAsymm: case kSoftClip: case kStereo: case kLimiter: case kPsiEn: case kOsEnab:
            return v >= 0.5f ? 1.0 : 0.0;
        // The product is taken in float and then truncated: 0.3333 gives index 0, 0.33334 gives 1
        // and 0.6667 gives 2. At 1.0 it reaches 3, which min brings back to 2.
        case kOverSmp: return std::min(2, static_cast<int32_t>(3.0f * static_cast<float>(c(v))));
        // The long literals here and below are distinct doubles from 3.347, 8 and 0.3. Shortening
        // them can change the last bits of a result and fail the memcmp.
        case kPsiThr: return c(v) * 3.3470000000000004 - 2.1;
        case kOsGain: case kOsLevel: return 0.001 + c(v) * c(v) * c(v) * 7.999999999999999;
        case kOsBias: return 1.7 + c(v) * 0.30000000000000004;
        default: return c(v);
        }
    };
    // The list sits on the edges: 0.49999997f is the float just below the switch point,
    // 0.99999994f the one just below 1, and the values near a third and two thirds straddle the
    // steps of the factor index.
    std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1e-8f, 0.3333f, 0.33334f, 0.49999997f, 0.5f,
                                 0.6667f, 0.99999994f, 1.0f, 1.5f, NAN, INFINITY, -INFINITY};
    for (int k = 0; k <= 1000; ++k) values.push_back(static_cast<float>(k) / 1000.0f);
    for (int32_t i = 0; i < kNumParams; ++i)
        for (float v : values) {
            const double got = parameterUnits(i, v), want = expected(i, v);
            // Compares bytes, not values, because == would let 0.0 pass for -0.0.
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << kParamTable[i].name << " at " << v << ": " << got << " instead of " << want;
        }
}

TEST_F(HandOff, OnlyTheAffectedStagesAreRecomputed) {
    struct Case {
        const char* what;
        int index;
        float value;
        uint32_t stages;
    } cases[] = {
        {"level", kLevel, 0.3f, PreampEngine::bitOf<LevelStage>()},
        {"same level again", kLevel, 0.3f, 0},
        {"low", kLow, 0.4f, PreampEngine::bitOf<ToneStack>()},
        {"high", kHigh, 0.4f, PreampEngine::bitOf<ToneStack>()},
        {"drive", kDrive, 0.6f, PreampEngine::bitOf<DriveStage>()},
        {"oversampling to 4x", 15, 0.5f, PreampEngine::AllStages},
        {"oversampling within 4x", 15, 0.6f, 0},
        {"oversampling to 16x", 15, 1.0f, PreampEngine::AllStages},
        {"soft clip refreshes two copies", 12, 1.0f, PreampEngine::bitOf<CrunchStage>() | PreampEngine::bitOf<DriveStage>()},
        {"asymmetric", 11, 1.0f, 0},
        {"threshold", 17, 0.5f, 0},
    };
    // The rows must run in this order on one effect. "same level again" needs the row before it,
    // and 0.6 changes nothing because it falls on the same factor index as 0.5 (1.8 and 1.5 both
    // truncate to 1).
    for (const Case& c : cases) EXPECT_EQ(recomputedBy(c.index, c.value), c.stages) << c.what;
    block();
    // The 16x row was the last to set the factor, and the rows after it must leave it alone.
    EXPECT_EQ(engine().osIndex, 2);
}

TEST_F(HandOff, SampleRateBounds) {
    block();
    // Both bounds are exclusive: 10000 and 200000 are refused, 10001 and 199999 accepted. The
    // refused rates come first, while the effect still holds 44100, and it must report 44100 after
    // each.
    struct Case {
        float rate;
        float expected;
    } cases[] = {{10000.0f, 44100.0f}, {200000.0f, 44100.0f}, {-1.0f, 44100.0f}, {NAN, 44100.0f},
                 {48000.0f, 48000.0f}, {10001.0f, 10001.0f}, {199999.0f, 199999.0f}};
    for (const Case& c : cases) {
        // The return value tells whether the rate was accepted. For NaN the comparison on the
        // right is false, as wanted.
        EXPECT_EQ(fx->setSampleRate(c.rate), c.rate == c.expected) << c.rate;
        EXPECT_EQ(fx->sampleRate(), c.expected) << c.rate;
    }
    fx->setSampleRate(48000.0f);
    EXPECT_EQ(engine().samplePeriod, 1.0 / 44100.0);  // taken at the next block only
    block(16, true);
    EXPECT_EQ(engine().samplePeriod, 1.0 / 48000.0);
    // Masked, because displayDirty may carry bits other than the stages. A new rate must recompute
    // all the stages.
    EXPECT_EQ(engine().displayDirty & PreampEngine::AllStages, PreampEngine::AllStages);
    // 0.0297 s over 64 entries at the new rate: 0.0297 * 48000 / 64 = 22.275.
    EXPECT_DOUBLE_EQ(engine().display.ring.interval(), 22.275);
}

TEST_F(HandOff, RingIntervalAtTheDefaultRate) {
    block();
    // 0.0297 s over 64 entries: 0.0297 * 44100 / 64.
    EXPECT_DOUBLE_EQ(engine().display.ring.interval(), 20.46515625);
}

TEST_F(HandOff, SetProgramToTheCurrentOneSetsNoDirtyBits) {
    block();
    fx->parameters().set(1, 0.8f);
    block();
    // Choosing the program that is already current must neither reload it nor mark anything, so
    // the edited 0.8 survives.
    fx->setProgram(0);
    ParameterStore::Taken taken;
    EXPECT_EQ(fx->parameters().take(taken), 0u);
    EXPECT_EQ(fx->parameters().get(1), 0.8f);
    fx->parameters().set(1, 0.5f);  // leave the shared bank's program 0 unchanged
}

// A host may give fewer channels than the plug-in has. Whatever output it
// gives receives the left result; nothing stale is left in a given output.
TEST_F(HandOff, MissingSecondChannelGetsTheLeftResult) {
    struct Case {
        const char* what;
        bool secondInput, secondOutput;
        bool secondWritten;
    } cases[] = {
        {"no right input", false, true, true},
        {"no right output", true, false, false},
        {"neither", false, false, false},
    };
    for (const Case& c : cases) {
        // A fresh engine per case, so every case starts from the same state.
        fx = std::make_unique<PreampEffect>();
        fx->parameters().set(kEnable, 1.0f);
        fx->parameters().set(kPreamp, 0.9f);
        fx->parameters().set(kStereo, 1.0f);
        constexpr int n = 300;
        // The outputs start at 7.0, so a buffer that process left alone can be told from one it
        // wrote. The right input is a constant 0.25, unlike the left, so using it by mistake would
        // show.
        std::vector<double> in0(n), in1(n, 0.25), out0(n, 7.0), out1(n, 7.0);
        for (int i = 0; i < n; ++i) in0[size_t(i)] = 0.8 * std::sin(0.07 * i);
        // A missing channel is passed as a null pointer in the array. Stereo is on, so process has
        // to notice the gap itself.
        double* ins[2] = {in0.data(), c.secondInput ? in1.data() : nullptr};
        double* outs[2] = {out0.data(), c.secondOutput ? out1.data() : nullptr};
        fx->process(ins, outs, n);

        // The left channel alone, as a mono instance renders it.
        PreampEffect mono;
        mono.parameters().set(kEnable, 1.0f);
        mono.parameters().set(kPreamp, 0.9f);
        std::vector<double> expected(n, 0.0), dummy(n, 0.0);
        double* mins[2] = {in0.data(), in0.data()};
        double* mouts[2] = {expected.data(), dummy.data()};
        mono.process(mins, mouts, n);

        // Exact equality of doubles, which holds only because both effects start fresh and get the
        // same settings and block length.
        EXPECT_EQ(out0, expected) << c.what;
        if (c.secondWritten)
            EXPECT_EQ(out1, expected) << c.what;
        else
            EXPECT_EQ(out1, std::vector<double>(n, 7.0)) << c.what;
    }
}

// The editor's changes reach the store and then the host link.
TEST(HostLinkOfTheEffect, EditorChangesAreStoredThenAutomated) {
    // The check sits inside the callback, so it sees the store at the moment the host is told.
    // Looking after the call could not show the order.
    struct Recorder final : HostLink {
        std::vector<std::pair<int32_t, float>> calls;
        PreampEffect* fx = nullptr;
        void automate(int32_t index, float value) override {
            EXPECT_EQ(fx->parameters().get(index), value) << "stored before the host is told";
            calls.emplace_back(index, value);
        }
    } link;
    PreampEffect effect(&link);
    // The effect needs the link in its constructor, so the pointer back can be set only now. It
    // must be in place before the first automated change, since automate dereferences it.
    link.fx = &effect;
    effect.editorPort().setParameterAutomated(kDrive, 0.4f);
    ASSERT_EQ(link.calls.size(), 1u);
    EXPECT_EQ(link.calls[0].first, kDrive);
    EXPECT_EQ(link.calls[0].second, 0.4f);
    // A value written straight to the store takes the host's path and must not reach automate, or
    // the host would get its own changes back as new automation.
    effect.parameters().set(kDrive, 0.0f);  // from the host: not sent back
    EXPECT_EQ(link.calls.size(), 1u);
}

}  // namespace
