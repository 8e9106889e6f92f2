// The parameter hand-off between the host's threads and the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

// Drives a PreampEffect as a host would and checks when and in which units its parameters, sample
// rate and block size reach the engine. A set value waits as a bit in pendingDirtyMask() until a
// process call takes it over, so the fixture tests set something, run block() and then read the
// engine. Which stages were recomputed is read from displayDirty while the display lock is held.
// ParameterUnits uses no effect at all and checks the function parameterUnits() alone.
VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

class HandOff : public ::testing::Test {
protected:
    HandOff() : fx(std::make_unique<PreampEffect>(host)) {}

    // One audio block; with the display lock held the snapshot is skipped, so
    // displayDirty then shows exactly which stages update() recomputed.
    void block(int frames = 16, bool holdDisplay = false) {
        // The same buffers serve as input and output, so silence is rendered in place. With frames
        // at 0 the vectors are empty and the process call gets no samples to touch.
        std::vector<float> a(frames, 0.0f), b(frames, 0.0f);
        float* io[2] = {a.data(), b.data()};
        // The lock is taken on the thread that then processes, so a process call that waited for
        // it would hang the test instead of skipping the snapshot.
        if (holdDisplay) engine().display.lock().lock();
        fx->processReplacing(io, io, frames);
        if (holdDisplay) engine().display.lock().unlock();
    }
    // Answers the stage bits one parameter change causes. The first block empties both the pending
    // mask and displayDirty, the second takes the change with the snapshot held back, and the
    // third lets the snapshot clear the bits again for the next call.
    uint32_t recomputedBy(int index, float value) {
        block();  // settle and snapshot everything pending
        fx->setParameter(index, value);
        block(16, true);
        // Must be read before the next block, whose snapshot clears the bits.
        const uint32_t dirty = engine().displayDirty;
        block();
        return dirty;
    }
    PreampEngine& engine() { return fx->getEngine(); }

    std::unique_ptr<PreampEffect> fx;
};

TEST_F(HandOff, ConstructionMarksEveryParameterAndTheRate) {
    // 0x3FFFFF has bits 0 to 21 set, one for each parameter index; the sample rate has a bit of
    // its own beside them.
    EXPECT_EQ(fx->pendingDirtyMask(), 0x3FFFFFu | SampleRateChanged);
    EXPECT_EQ(fx->getSampleRate(), 44100.0f);
    EXPECT_EQ(fx->getBlockSize(), 256);
    EXPECT_EQ(fx->getProgram(), 0);
    block();
    EXPECT_EQ(fx->pendingDirtyMask(), 0u);
    EXPECT_EQ(engine().enabled, 0);
    EXPECT_FALSE(engine().limiterOn);  // program 0 has the limiter off
    EXPECT_EQ(engine().spkReso, 0.0);
}

// The process call may not wait for a parameter lock held elsewhere. It renders with the old
// settings and leaves the change pending, so nothing is lost, only late by a block.
TEST_F(HandOff, BlockDuringHeldLockAppliesTheChangeOneBlockLater) {
    block();
    fx->setParameter(8, 0.75f);
    fx->setParameter(8, 0.25f);  // only the last value reaches the engine
    fx->parameterLock().lock();
    block();
    fx->parameterLock().unlock();
    EXPECT_EQ(engine().level, 0.0);
    // The bit number is the parameter index, and setting parameter 8 twice still leaves just this
    // one bit.
    EXPECT_EQ(fx->pendingDirtyMask(), 1u << 8);
    block();
    EXPECT_EQ(engine().level, static_cast<double>(0.25f));
    EXPECT_EQ(fx->pendingDirtyMask(), 0u);
}

TEST_F(HandOff, ZeroSampleBlockStillHandsOffAndSnapshots) {
    // Clears the display state by hand, so that changed() below can only come from the block of
    // zero samples.
    fx->getEngine().displayDirty = 0;
    fx->getEngine().display.markRead();
    fx->setParameter(1, 0.9f);
    block(0);
    EXPECT_EQ(engine().preamp, static_cast<double>(0.9f));
    EXPECT_TRUE(fx->getEngine().display.changed());
}

// The engine gets the value limited to 0..1, with NaN as 0, while getParameter() gives the host
// back exactly what it set: 1.5 stays 1.5 there although punch becomes 1.0.
TEST_F(HandOff, ValuesAreClampedOnlyInTheEngine) {
    struct Case {
        int index;
        float value;
        // The pointer names PreampChain because &PreampEngine::punch takes the type of the class
        // that declares the member.
        double PreampChain::*setting;
        double expected;
    } cases[] = {
        {3, 1.5f, &PreampEngine::punch, 1.0},
        {2, -0.5f, &PreampEngine::buzz, 0.0},
        {9, NAN, &PreampEngine::spkReso, 0.0},
        {6, 0.25f, &PreampEngine::low, 0.25},
    };
    for (const Case& c : cases) {
        fx->setParameter(c.index, c.value);
        block();
        EXPECT_EQ(engine().*c.setting, c.expected) << c.index;
        // NaN is unequal to itself, so the comparison below would fail even for a value handed
        // back unchanged.
        if (std::isnan(c.value)) continue;
        EXPECT_EQ(fx->getParameter(c.index), c.value);
    }
}

TEST_F(HandOff, UnitsOfTheRangedSettings) {
    using Read = double (*)(PreampEngine&);
    // The lambdas capture nothing and so convert to the plain function pointer Read. Rows run in
    // order on one effect. For example, gain at 0.5 is 0.001 + 0.125 * 8 = 1.001, and level at 2.0
    // is first limited to 1 and gives 8.001.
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
        {12, 1.0f, [](PreampEngine& e) { return e.crunchStage.softClipCoefficient(); }, 40.81632653061224},
        {12, 1.0f, [](PreampEngine& e) { return e.driveStage.softClipCoefficient(); }, 40.81632653061224},
        {12, 0.0f, [](PreampEngine& e) { return e.driveStage.softClipCoefficient(); }, 204081.6326530612},
    };
    for (const Case& c : cases) {
        fx->setParameter(c.index, c.value);
        block();
        EXPECT_NEAR(c.read(engine()), c.expected, 1e-12) << c.index << " " << c.value;
    }
}

// The units each parameter takes, bit for bit, against the mapping written
// out in full: switches at 0.5, the factor index, the knobs as the limited
// value, the threshold and the squeezo laws with their double multipliers.
TEST(ParameterUnits, EveryValueMapsAsWrittenOut) {
    // The negated comparison sends NaN to 0 together with the negative values. Negative zero
    // passes it and keeps its sign, which the bytewise comparison below can tell from plain zero.
    auto c = [](float v) {
        const double d = v;
        return !(d >= 0.0) ? 0.0 : (d > 1.0 ? 1.0 : d);
    };
    // The formulas are compared bit for bit, so even the order of the multiplications matters:
    // regrouping the factors of the cubic law could change the last bit.
    auto expected = [&](int32_t index, float v) -> double {
        switch (index) {
        case kEnable: case kAsymm: case kSoftClip: case kStereo: case kLimiter: case kPsiEn: case kOsEnab:
            // Tests the raw value, not the limited one; NaN fails the comparison and reads as off.
            return v >= 0.5f ? 1.0 : 0.0;
        // Truncates to thirds in float: 0.3333 gives 0.9999 and index 0, 0.33334 gives 1.00002 and
        // index 1. At 1.0 the product is 3, which the minimum brings back to the last index, 2.
        case kOverSmp: return std::min(2, static_cast<int32_t>(3.0f * static_cast<float>(c(v))));
        case kPsiThr: return c(v) * 3.3470000000000004 - 2.1;
        case kOsGain: case kOsLevel: return 0.001 + c(v) * c(v) * c(v) * 7.999999999999999;
        case kOsBias: return 1.7 + c(v) * 0.30000000000000004;
        default: return c(v);
        }
    };
    // Values on both sides of each switching point, beyond both ends of the range, and the
    // non-finite ones; the loop below adds an even grid of 1001 steps.
    std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1e-8f, 0.3333f, 0.33334f, 0.49999997f, 0.5f,
                                 0.6667f, 0.99999994f, 1.0f, 1.5f, NAN, INFINITY, -INFINITY};
    for (int k = 0; k <= 1000; ++k) values.push_back(static_cast<float>(k) / 1000.0f);
    for (int32_t i = 0; i < kNumParams; ++i)
        for (float v : values) {
            const double got = parameterUnits(i, v), want = expected(i, v);
            // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. The
            // assertion ends the test at the first mismatch instead of reporting each value.
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << kParamTable[i].name << " at " << v << ": " << got << " instead of " << want;
        }
}

// The rows build on each other and must keep their order: "same level again" repeats the row
// before it, and 0.6 counts as no change only because 0.5 already chose index 1 (1.5 and 1.8 both
// truncate to 1).
TEST_F(HandOff, OnlyTheAffectedStagesAreRecomputed) {
    struct Case {
        const char* what;
        int index;
        float value;
        uint32_t stages;
    } cases[] = {
        {"level", 8, 0.3f, PreampEngine::LevelBit},
        {"same level again", 8, 0.3f, 0},
        {"low", 6, 0.4f, PreampEngine::ToneStackBit},
        {"high", 7, 0.4f, PreampEngine::ToneStackBit},
        {"drive", 5, 0.6f, PreampEngine::DriveBit},
        {"oversampling to 4x", 15, 0.5f, PreampEngine::AllStages},
        {"oversampling within 4x", 15, 0.6f, 0},
        {"oversampling to 16x", 15, 1.0f, PreampEngine::AllStages},
        {"soft clip refreshes two copies", 12, 1.0f, PreampEngine::CrunchBit | PreampEngine::DriveBit},
        {"asymmetric", 11, 1.0f, 0},
        {"threshold", 17, 0.5f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(recomputedBy(c.index, c.value), c.stages) << c.what;
    block();
    EXPECT_EQ(engine().osIndex, 2);
}

// Both limits are exclusive: 10000 and 200000 are refused, 10001 and 199999 accepted. A refused
// rate, NaN included, leaves 44100 in place here.
TEST_F(HandOff, SampleRateBounds) {
    block();
    struct Case {
        float rate;
        float expected;
    } cases[] = {{10000.0f, 44100.0f}, {200000.0f, 44100.0f}, {-1.0f, 44100.0f}, {NAN, 44100.0f},
                 {48000.0f, 48000.0f}, {10001.0f, 10001.0f}, {199999.0f, 199999.0f}};
    for (const Case& c : cases) {
        fx->dispatcher(effSetSampleRate, 0, 0, nullptr, c.rate);
        EXPECT_EQ(fx->getSampleRate(), c.expected) << c.rate;
    }
    fx->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(engine().samplePeriod, 1.0 / 44100.0);  // taken at the next block only
    // The display lock is held so that the stage bits marked by the new rate are still there to
    // read.
    block(16, true);
    EXPECT_EQ(engine().samplePeriod, 1.0 / 48000.0);
    EXPECT_EQ(engine().displayDirty & PreampEngine::AllStages, PreampEngine::AllStages);
    // 0.0297 s * 48000 / 64 entries = 22.275 samples per entry.
    EXPECT_DOUBLE_EQ(engine().display.ring.interval(), 22.275);
}

TEST_F(HandOff, RingIntervalAtTheDefaultRate) {
    block();
    // 0.0297 s over 64 entries: 0.0297 * 44100 / 64.
    EXPECT_DOUBLE_EQ(engine().display.ring.interval(), 20.46515625);
}

// Sizes from 1 to 65536 are accepted, both ends included; the refused ones leave the 256 set at
// construction.
TEST_F(HandOff, BlockSizeBounds) {
    struct Case {
        VstIntPtr size;
        VstInt32 expected;
    } cases[] = {{0, 256}, {65537, 256}, {-4, 256}, {65536, 65536}, {1, 1}};
    for (const Case& c : cases) {
        fx->dispatcher(effSetBlockSize, 0, c.size, nullptr, 0.0f);
        EXPECT_EQ(fx->getBlockSize(), c.expected) << c.size;
    }
}

TEST_F(HandOff, SpeakerArrangementTakesTheSmallerCount) {
    VstSpeakerArrangement in{}, out{};
    in.numChannels = 1;
    out.numChannels = 2;
    EXPECT_TRUE(fx->setSpeakerArrangement(&in, &out));
    EXPECT_EQ(fx->getArrangementChannels(), 1);
    // A missing arrangement is refused and the count from the call before stays.
    EXPECT_FALSE(fx->setSpeakerArrangement(nullptr, &out));
    EXPECT_EQ(fx->getArrangementChannels(), 1);
}

// Selecting the program already in use must not load it again: a reload would mark parameters as
// pending, and the edited 0.8 has to survive.
TEST_F(HandOff, SetProgramToTheCurrentOneSetsNoDirtyBits) {
    block();
    fx->setParameter(1, 0.8f);
    block();
    fx->setProgram(0);
    EXPECT_EQ(fx->pendingDirtyMask(), 0u);
    EXPECT_EQ(fx->getParameter(1), 0.8f);
    fx->setParameter(1, 0.5f);  // leave the shared bank's program 0 unchanged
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
        fx = std::make_unique<PreampEffect>(host);
        // Stereo is on, so with both channels present the right one would be rendered for itself;
        // the cases show what replaces that when a pointer is null.
        fx->setParameter(kEnable, 1.0f);
        fx->setParameter(kPreamp, 0.9f);
        fx->setParameter(kStereo, 1.0f);
        constexpr int n = 300;
        // The outputs start at 7.0 as a marker, so a sample left unwritten shows. The right input
        // is a constant unlike the left sine, so any of it leaking into the left result would show
        // too.
        std::vector<double> in0(n), in1(n, 0.25), out0(n, 7.0), out1(n, 7.0);
        for (int i = 0; i < n; ++i) in0[size_t(i)] = 0.8 * std::sin(0.07 * i);
        double* ins[2] = {in0.data(), c.secondInput ? in1.data() : nullptr};
        double* outs[2] = {out0.data(), c.secondOutput ? out1.data() : nullptr};
        fx->processDoubleReplacing(ins, outs, n);

        // The left channel alone, as a mono instance renders it.
        PreampEffect mono(host);
        mono.setParameter(kEnable, 1.0f);
        mono.setParameter(kPreamp, 0.9f);
        std::vector<double> expected(n, 0.0), dummy(n, 0.0);
        double* mins[2] = {in0.data(), in0.data()};
        double* mouts[2] = {expected.data(), dummy.data()};
        mono.processDoubleReplacing(mins, mouts, n);

        // Exact equality is meant: both effects start fresh and run the same arithmetic on the
        // same left input.
        EXPECT_EQ(out0, expected) << c.what;
        if (c.secondWritten)
            EXPECT_EQ(out1, expected) << c.what;
        else
            EXPECT_EQ(out1, std::vector<double>(n, 7.0)) << c.what;
    }
}

TEST_F(HandOff, AutomatedChangesReachTheHost) {
    // Static because the callback is a static member of a local class, which cannot reach the
    // automatic variables of the enclosing function.
    static std::vector<std::pair<VstInt32, float>> calls;
    struct Recorder {
        static VstIntPtr VSTCALLBACK cb(AEffect*, VstInt32 op, VstInt32 index, VstIntPtr, void*, float opt) {
            if (op == audioMasterAutomate) calls.emplace_back(index, opt);
            return op == audioMasterVersion ? 2400 : 0;
        }
    };
    PreampEffect effect(Recorder::cb);
    effect.setParameterAutomated(5, 0.4f);
    // Asserted rather than expected, since calls[0] below must not be read from an empty list.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 5);
    EXPECT_EQ(calls[0].second, 0.4f);
    EXPECT_EQ(effect.getParameter(5), 0.4f);
}

}  // namespace
