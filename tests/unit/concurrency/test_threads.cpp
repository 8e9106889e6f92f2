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
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

using Clock = std::chrono::steady_clock;

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

class Threads : public ::testing::Test {
protected:
    Threads() : fx(std::make_unique<PreampEffect>(host)) {
        // Every section in use, so every lock and flag is exercised.
        const std::pair<int, float> setup[] = {{0, 1.0f}, {13, 1.0f}, {14, 1.0f}, {15, 0.5f}, {16, 1.0f}, {18, 1.0f}};
        for (auto [i, v] : setup) fx->setParameter(i, v);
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
            fx->processReplacing(in, in, 256);
            blocks.fetch_add(1, std::memory_order_release);
        }
    }

    // Holds a lock as the editor would, far longer than a block, and checks
    // that the audio thread keeps going meanwhile.
    bool audioProgressesWhileHeld(Lock& lock) {
        LockGuard hold(lock);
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
    PreampEngine& engine = fx->getEngine();
    std::thread audio([this] { audioLoop(); });

    std::atomic<bool> editorOk{true};
    std::thread editor([&] {
        double peaks[6];
        LevelPair ring[64];
        int round = 0;
        while (!stop.load(std::memory_order_acquire)) {
            engine.readPeaks(peaks);
            engine.readLevelRing(ring);
            if (fx->displayChangedFlag().load(std::memory_order_acquire)) {
                LockGuard hold(engine.displayLock());
                fx->displayChangedFlag().store(false, std::memory_order_release);
                const std::complex<float> z = std::polar(1.0f, 0.01f);
                float pre = 1.0f;
                for (int k = 0; k < 5; ++k) pre *= engine.stageResponse(k, z);
                if (!std::isfinite(pre * engine.postResponse(z))) editorOk = false;
            }
            (void)engine.denoiser.threshold();
            (void)engine.denoiser.learnState();
            if (++round % 50 == 0) {
                Lock* locks[] = {&engine.peakLock(), &engine.ringLock(), &engine.displayLock(), &fx->parameterLock()};
                if (!audioProgressesWhileHeld(*locks[(round / 50) % 4])) {
                    ADD_FAILURE() << "audio stalled behind lock " << (round / 50) % 4;
                    editorOk = false;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    std::thread learn([&] {
        while (!stop.load(std::memory_order_acquire)) {
            engine.denoiser.startLearning();
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });

    // Two automation threads on disjoint parameters; each remembers its last value.
    const std::vector<int> knobsA = {1, 2, 3, 4, 5, 12};
    const std::vector<int> knobsB = {6, 7, 8, 9, 10, 11, 15, 19, 20, 21};
    float last[22] = {};
    auto automation = [&](const std::vector<int>& knobs, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> value(-0.2f, 1.2f);
        while (!stop.load(std::memory_order_acquire)) {
            for (int i : knobs) {
                const float v = value(rng);
                fx->setParameter(i, v);
                last[i] = v;
                (void)fx->getParameter(i);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread hostA(automation, knobsA, 1u), hostB(automation, knobsB, 2u);

    std::this_thread::sleep_for(std::chrono::seconds(3));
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
    fx->processReplacing(in, in, 64);
    EXPECT_EQ(fx->pendingDirtyMask(), 0u);
    auto unit = [](float v) { return v < 0.0f ? 0.0 : (v > 1.0f ? 1.0 : static_cast<double>(v)); };
    const std::pair<int, double PreampEngine::*> knobs[] = {
        {1, &PreampEngine::preamp}, {2, &PreampEngine::buzz},     {3, &PreampEngine::punch},
        {4, &PreampEngine::crunch}, {5, &PreampEngine::drive},    {6, &PreampEngine::low},
        {7, &PreampEngine::high},   {8, &PreampEngine::level},    {9, &PreampEngine::spkReso},
        {10, &PreampEngine::spkRoll}};
    for (auto [i, setting] : knobs) EXPECT_EQ(engine.*setting, unit(last[i])) << i;
    EXPECT_EQ(engine.asymmetric, last[11] >= 0.5f);
    EXPECT_EQ(engine.osIndex, std::min(2, static_cast<int>(3.0f * static_cast<float>(unit(last[15])))));
    for (int i = 0; i < 22; ++i) {
        if (last[i] == 0.0f) continue;
        EXPECT_EQ(fx->getParameter(i), last[i]) << i;
    }
}

}  // namespace
