// The audio callback against the editor's and the host's threads at once.
// Run under ThreadSanitizer by the test script: any data race fails it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "editor/graphics/ResponseCurves.h"
#include "plugin/PreampEffect.h"
#include "vst/VstEffect.h"

namespace {

using Clock = std::chrono::steady_clock;

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

class Threads : public ::testing::Test {
protected:
    Threads() : fx(std::make_unique<PreampEffect>()) {
        // Every section in use, so every lock and flag is exercised.
        const std::pair<int, float> setup[] = {{0, 1.0f}, {13, 1.0f}, {14, 1.0f}, {15, 0.5f}, {16, 1.0f}, {18, 1.0f}};
        for (auto [i, v] : setup) fx->parameters().set(i, v);
    }

    void audioLoop() {
        std::vector<float> l(256), r(256);
        uint32_t n = 0;
        while (!stop.load(std::memory_order_acquire)) {
            for (size_t i = 0; i < l.size(); ++i, ++n) {
                l[i] = 0.3f * std::sin(0.05f * static_cast<float>(n % 10000));
                r[i] = 0.001f * static_cast<float>(static_cast<int32_t>(n * 2654435761u) >> 8) / 8388608.0f;
            }
            float* in[2] = {l.data(), r.data()};
            fx->process(in, in, 256);
            blocks.fetch_add(1, std::memory_order_release);
        }
    }

    // Holds a lock as the editor would, far longer than a block, and checks
    // that the audio thread keeps going meanwhile.
    bool audioProgressesWhileHeld(Lock& lock) {
        LockGuard hold(lock);
        return audioProgresses();
    }
    // The same for the parameter store's lock, held through its exchange.
    bool audioProgressesWhileParametersHeld() {
        bool progressed = false;
        fx->parameters().exchange([&](float*) {
            progressed = audioProgresses();
            return false;
        });
        return progressed;
    }
    bool audioProgresses() {
        const uint64_t start = blocks.load(std::memory_order_acquire);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (blocks.load(std::memory_order_acquire) < start + 3) {
            if (stop.load(std::memory_order_acquire)) return true;  // the audio thread has finished
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<PreampEffect> fx;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0};
};

TEST_F(Threads, AudioNeverWaitsAndTheLastValuesArrive) {
    PreampEngine& engine = fx->engine();
    EditorPort& port = fx->editorPort();
    std::thread audio([this] { audioLoop(); });

    // The editor's refresh, through the port as the editor reads it: the
    // feed, the curves at the snapshot's own frequency axis (the host
    // threads below switch the oversampling meanwhile), parameters, learn.
    std::atomic<bool> editorOk{true};
    std::thread editor([&] {
        double peaks[kClipLamps];
        LevelPair ring[kLevelRingSize];
        ResponseCurves curves;
        char text[8];
        int round = 0;
        while (!stop.load(std::memory_order_acquire)) {
            port.readClipPeaks(peaks);
            port.readLevelRing(ring);
            if (port.readResponses(curves, round % 16 == 0))
                for (int32_t i = 0; i < kCurvePoints; ++i)
                    if (!std::isfinite(curves.pre[i]) || !std::isfinite(curves.post[i])) editorOk = false;
            (void)port.learnThreshold();
            (void)port.learning();
            (void)port.parameter(kOverSmp);
            port.parameterDisplay(kPreamp, text);
            port.setParameterAutomated(kLimiter, 1.0f);
            if (++round % 50 == 0) {
                Lock* locks[] = {&engine.display.peaks.lock(), &engine.display.ring.lock(), &engine.display.lock()};
                const int which = (round / 50) % 4;
                if (!(which < 3 ? audioProgressesWhileHeld(*locks[which]) : audioProgressesWhileParametersHeld())) {
                    ADD_FAILURE() << "audio stalled behind lock " << (round / 50) % 4;
                    editorOk = false;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    std::thread learn([&] {
        while (!stop.load(std::memory_order_acquire)) {
            port.startLearning();
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });

    // Two automation threads on disjoint parameters, every stage knob among
    // them (the switches the setup and the editor hold, and the threshold
    // the learn step writes, left out); each remembers its last value.
    std::vector<int> knobsA, knobsB;
    for (int32_t p = 0; p < kNumParams; ++p) {
        const bool held = p == kEnable || p == kStereo || p == kLimiter || p == kPsiEn || p == kPsiThr || p == kOsEnab;
        if (!held) (knobsA.size() <= knobsB.size() ? knobsA : knobsB).push_back(p);
    }
    float last[kNumParams] = {};
    auto automation = [&](const std::vector<int>& knobs, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> value(-0.2f, 1.2f);
        while (!stop.load(std::memory_order_acquire)) {
            for (int i : knobs) {
                const float v = value(rng);
                fx->parameters().set(i, v);
                last[i] = v;
                (void)fx->parameters().get(i);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread hostA(automation, knobsA, 1u), hostB(automation, knobsB, 2u);

    // Three seconds of it, and on until the audio thread has done a few
    // blocks: on a loaded machine (and under a sanitizer) it may start late.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (const auto deadline = Clock::now() + std::chrono::seconds(60);
         blocks.load(std::memory_order_acquire) <= 10 && Clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.store(true, std::memory_order_release);
    hostA.join();
    hostB.join();
    learn.join();
    editor.join();
    audio.join();

    EXPECT_TRUE(editorOk.load());
    EXPECT_GT(blocks.load(), 10u);

    // One more block takes whatever was still pending.
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    float* in[2] = {l.data(), r.data()};
    fx->process(in, in, 64);
    ParameterStore::Taken pending;
    EXPECT_EQ(fx->parameters().take(pending), 0u);
    auto unit = [](float v) { return v < 0.0f ? 0.0 : (v > 1.0f ? 1.0 : static_cast<double>(v)); };
    for (int32_t p = 0; p < kNumParams; ++p) {
        if (kParamTable[p].route != ParamRoute::StageKnob) continue;
        EXPECT_EQ(engine.knob(static_cast<ParamIndex>(p)), unit(last[p])) << kParamTable[p].name;
    }
    EXPECT_EQ(engine.asymmetric, last[kAsymm] >= 0.5f);
    EXPECT_EQ(engine.osIndex, std::min(2, static_cast<int>(3.0f * static_cast<float>(unit(last[kOverSmp])))));
    for (int i = 0; i < kNumParams; ++i) {
        if (last[i] == 0.0f) continue;
        EXPECT_EQ(fx->parameters().get(i), last[i]) << i;
    }
}

// A host closes the instance from its dispatcher thread while a long block is
// still being processed on the audio thread: destruction waits for the block
// to return, and the block runs to its end on a whole instance. (A block that
// had not yet passed the shutdown test when the close began does nothing at
// all; the pause below makes that rare, and either way none is cut short.)
TEST(Close, WaitsForABlockInProgress) {
    for (const float overSmp : {0.0f, 1.0f}) {
        auto* fx = new VstEffect(host, nullptr);
        const std::pair<int, float> setup[] = {{0, 1.0f}, {13, 1.0f}, {15, overSmp}, {16, 1.0f}, {18, 1.0f}};
        for (auto [i, v] : setup) fx->setParameter(i, v);
        fx->setSampleRate(48000.0f);  // the block starts with a full recompute
        AEffect* e = fx->getAeffect();

        constexpr int kFrames = 65536;
        std::vector<float> l(kFrames), r(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            l[static_cast<size_t>(i)] = 0.5f * std::sin(0.031f * static_cast<float>(i));
            r[static_cast<size_t>(i)] = 0.4f * std::sin(0.017f * static_cast<float>(i));
        }
        std::vector<float> out0(kFrames, NAN), out1(kFrames, NAN);
        std::thread audio([&] {
            float* in[2] = {l.data(), r.data()};
            float* out[2] = {out0.data(), out1.data()};
            e->processReplacing(e, in, out, kFrames);
        });
        // Close once the block is under way.
        while (fx->audioCallsInFlight() == 0) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
        audio.join();

        // The block was processed whole before the instance went, or not at all.
        int finite = 0;
        for (int i = 0; i < kFrames; ++i)
            finite += std::isfinite(out0[static_cast<size_t>(i)]) && std::isfinite(out1[static_cast<size_t>(i)]);
        EXPECT_TRUE(finite == kFrames || finite == 0) << "OverSmp " << overSmp << ": " << finite;
    }
}

// Two host threads switch programs while the audio thread runs and another
// thread changes the sample rate. Each program holds its own number in every
// value; a switch that interleaved with another would save one program's
// values into the other.
TEST(Programs, ConcurrentSwitchesKeepEveryProgramWhole) {
    auto fx = std::make_unique<PreampEffect>();
    // The bank is process-wide: remember it, and leave it as it was.
    float saved[kNumPrograms][kNumParams];
    for (int32_t p = kNumPrograms - 1; p >= 0; --p) {
        fx->setProgram(p);
        for (int32_t i = 0; i < kNumParams; ++i) saved[p][i] = fx->parameters().get(i);
    }
    auto mark = [](int32_t p) { return static_cast<float>(p) / 16.0f; };
    for (int32_t p = kNumPrograms - 1; p >= 0; --p) {
        fx->setProgram(p);
        for (int32_t i = 0; i < kNumParams; ++i) fx->parameters().set(i, mark(p));
    }

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(128, 0.1f), r(128, -0.1f);
        while (!stop.load(std::memory_order_acquire)) {
            float* in[2] = {l.data(), r.data()};
            fx->process(in, in, 128);
        }
    });
    std::thread rate([&] {
        for (int k = 0; !stop.load(std::memory_order_acquire); ++k) {
            fx->setSampleRate(k % 2 ? 48000.0f : 44100.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    auto switcher = [&](unsigned seed) {
        std::mt19937 rng(seed);
        for (int k = 0; k < 2000; ++k) {
            fx->setProgram(static_cast<int32_t>(rng() % kNumPrograms));
            (void)fx->program();
        }
    };
    std::thread hostA(switcher, 11u), hostB(switcher, 12u);
    hostA.join();
    hostB.join();
    stop.store(true, std::memory_order_release);
    rate.join();
    audio.join();

    for (int32_t p = 0; p < kNumPrograms; ++p) {
        fx->setProgram(p);
        for (int32_t i = 0; i < kNumParams; ++i) EXPECT_EQ(fx->parameters().get(i), mark(p)) << p << ", " << i;
    }
    for (int32_t p = kNumPrograms - 1; p >= 0; --p) {
        fx->setProgram(p);
        for (int32_t i = 0; i < kNumParams; ++i) fx->parameters().set(i, saved[p][i]);
    }
    fx->setProgram(1);  // stores program 0's values
    fx->setProgram(0);
}

// The gate every audio callback passes, on an effect whose callback can be
// held inside: closing waits for the callback inside to return, and callbacks
// that come after the close never reach the effect.
class GateProbe : public AudioEffectX {
public:
    GateProbe() : AudioEffectX(host, 1, 1) {}
    void processReplacing(float**, float**, VstInt32) override { hold(); }
    void processDoubleReplacing(double**, double**, VstInt32) override { hold(); }
    void process(float**, float**, VstInt32) override { hold(); }
    void closeGate() { closeAudioGate(); }

    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};

private:
    void hold() {
        calls.fetch_add(1);
        inside.store(true);
        while (!release.load()) std::this_thread::yield();
    }
};

TEST(AudioGate, CloseWaitsForTheCallbackInsideAndTurnsLaterOnesAway) {
    GateProbe probe;
    AEffect* e = probe.getAeffect();
    std::thread audio([e] { e->processReplacing(e, nullptr, nullptr, 0); });
    while (!probe.inside.load()) std::this_thread::yield();

    std::atomic<bool> closed{false};
    std::thread dispatcher([&] {
        probe.closeGate();
        closed.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(closed.load()) << "the close did not wait for the callback inside";
    probe.release.store(true);
    audio.join();
    dispatcher.join();
    EXPECT_TRUE(closed.load());

    e->processReplacing(e, nullptr, nullptr, 0);
    e->processDoubleReplacing(e, nullptr, nullptr, 0);
    e->process(e, nullptr, nullptr, 0);
    EXPECT_EQ(probe.calls.load(), 1);
    EXPECT_EQ(probe.audioCallsInFlight(), 0);
}

}  // namespace
