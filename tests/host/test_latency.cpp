// The delay the host is told against the delay an impulse takes, and how a
// change of it reaches the host: through the exported entry point only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "contract/Parameters.h"
#include "tests/host/PluginHost.h"

using namespace testhost;

namespace {

constexpr float kOversample1x = 0.0f, kOversample4x = 0.5f, kOversample16x = 1.0f;

// One block of silence, or of an impulse at frame 0, through the float path;
// answers channel 0's output.
std::vector<float> block(const Instance& fx, bool impulse, VstInt32 frames = 256) {
    std::vector<float> in0(frames, 0.0f), in1(frames, 0.0f), out0(frames), out1(frames);
    if (impulse) in0[0] = in1[0] = 1.0f;
    float* in[2] = {in0.data(), in1.data()};
    float* out[2] = {out0.data(), out1.data()};
    fx->processReplacing(fx.get(), in, out, frames);
    return out0;
}

// Runs one block on a thread of its own, the host's audio thread, which
// then does `then` (automation sent there).
template <class Then>
void onAudioThread(const Instance& fx, Then then) {
    std::thread audio([&] {
        block(fx, false);
        then();
    });
    audio.join();
}

}  // namespace

// With the chain off, each oversampling choice at each rate: the reported
// delay is where the impulse comes out, within one sample.
TEST(Latency, ReportedDelayIsWhereTheImpulseComesOut) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (float overSmp : {kOversample1x, kOversample4x, kOversample16x}) {
            Instance fx;
            ASSERT_NE(fx.get(), nullptr);
            fx.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
            fx.dispatch(effMainsChanged, 0, 1);
            fx.set(kOverSmp, overSmp);
            block(fx, false);  // the engine takes the rate and the choice
            const std::vector<float> out = block(fx, true);
            size_t peak = 0;
            for (size_t n = 0; n < out.size(); ++n)
                if (std::fabs(out[n]) > std::fabs(out[peak])) peak = n;
            EXPECT_GT(std::fabs(out[peak]), 0.5f) << rate << " Hz, OverSmp " << overSmp;
            EXPECT_LE(std::abs(fx->initialDelay - static_cast<VstInt32>(peak)), 1)
                << rate << " Hz, OverSmp " << overSmp << ": reported " << fx->initialDelay << ", peak at " << peak;
            if (overSmp == kOversample1x) {
                EXPECT_EQ(fx->initialDelay, 0);
            }
            takeIoChangedCalls(fx.get());
        }
    }
}

// Each change of the delay is told once, from a thread that is not the
// audio thread, with initialDelay already new; a change made on the audio
// thread waits for the host's next call from its own thread.
TEST(Latency, AChangeIsToldOnceFromAHostThreadWithTheDelaySet) {
    Instance fx;
    ASSERT_NE(fx.get(), nullptr);
    const std::thread::id host = std::this_thread::get_id();
    onAudioThread(fx, [] {});
    EXPECT_EQ(fx->initialDelay, 0);

    auto expectOneCall = [&](const char* what) {
        const std::vector<IoChangedCall> calls = takeIoChangedCalls(fx.get());
        ASSERT_EQ(calls.size(), 1u) << what;
        EXPECT_EQ(calls[0].thread, host) << what;
        EXPECT_EQ(calls[0].initialDelay, fx->initialDelay) << what;
    };
    auto expectNoCall = [&](const char* what) { EXPECT_TRUE(takeIoChangedCalls(fx.get()).empty()) << what; };

    // From the host's thread (its generic controls, its program loading).
    fx.set(kOverSmp, kOversample4x);
    expectOneCall("4x from the host's thread");
    const VstInt32 at4x = fx->initialDelay;
    EXPECT_GT(at4x, 0);
    fx.set(kOverSmp, 0.6f);  // still 4x
    expectNoCall("the same choice again");
    fx.set(kDrive, 0.3f);
    expectNoCall("another parameter");

    // Automation on the audio thread: told at the next host call elsewhere.
    const struct {
        const char* what;
        float overSmp;
        void (*hostCall)(const Instance&);
    } deferred[] = {
        {"effEditIdle", kOversample16x, [](const Instance& i) { i.dispatch(effEditIdle); }},
        {"effIdle", kOversample1x, [](const Instance& i) { i.dispatch(effIdle); }},
        {"getParameter", kOversample4x, [](const Instance& i) { i.get(kOverSmp); }},
        {"effGetParamDisplay", kOversample16x, [](const Instance& i) { i.text(effGetParamDisplay, kOverSmp); }},
    };
    VstInt32 before = fx->initialDelay;
    for (const auto& d : deferred) {
        onAudioThread(fx, [&] { fx.set(kOverSmp, d.overSmp); });
        expectNoCall(d.what);
        EXPECT_EQ(fx->initialDelay, before) << d.what << ": not yet told";
        d.hostCall(fx);
        expectOneCall(d.what);
        EXPECT_NE(fx->initialDelay, before) << d.what;
        before = fx->initialDelay;
    }

    // Programs: a switch that changes the choice is told, as is a host
    // writing a bank program by program, parameter by parameter.
    fx.set(kOverSmp, kOversample1x);
    expectOneCall("back to 1x");
    fx.dispatch(effSetProgram, 0, 1);
    fx.set(kOverSmp, kOversample16x);
    expectOneCall("program 1 at 16x");
    fx.dispatch(effSetProgram, 0, 0);
    expectOneCall("to program 0, at 1x");
    EXPECT_EQ(fx->initialDelay, 0);
    fx.dispatch(effSetProgram, 0, 1);
    expectOneCall("to program 1, at 16x");
    EXPECT_NE(fx->initialDelay, 0);
    // Leave the shared bank as this test found it.
    fx.set(kOverSmp, kOversample1x);
    fx.dispatch(effSetProgram, 0, 0);
    fx.set(kDrive, kParamTable[kDrive].defaultValue);
    fx.set(kOverSmp, kParamTable[kOverSmp].defaultValue);
    fx.dispatch(effSetProgram, 0, 1);
    fx.dispatch(effSetProgram, 0, 0);
    takeIoChangedCalls(fx.get());
}
