// Curve refills on the audio thread: one curve fill alone, and the block that
// takes an oversampling switch or a sample-rate change at 16x against a
// normal block (256 stereo frames, every section on). Reported in
// milliseconds per block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "plugin/PreampEffect.h"
#include "stages/ClipCurve.h"

namespace {

constexpr int kBlock = 256;

void BM_ClipCurveFill(benchmark::State& state) {
    ClipCurve curve;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        curve.fill(flip ? 28000.0 : 13000.0);
        benchmark::DoNotOptimize(curve.slopeHigh);
    }
}
BENCHMARK(BM_ClipCurveFill)->Unit(benchmark::kMicrosecond);

struct Rig {
    Rig() : fx(std::make_unique<PreampEffect>()), l(kBlock), r(kBlock) {
        fx->setSampleRate(48000.0f);
        const std::pair<int, float> settings[] = {{0, 1.0f},  {13, 1.0f}, {14, 1.0f}, {15, 1.0f},
                                                  {16, 1.0f}, {18, 1.0f}, {19, 0.5f}, {21, 0.5f}};
        for (auto [i, v] : settings) fx->parameters().set(i, v);
        for (int k = 0; k < 50; ++k) block();
    }
    double block() {
        for (int i = 0; i < kBlock; ++i, ++n) {
            l[size_t(i)] = 0.3f * std::sin(0.029f * static_cast<float>(n % 100000));
            r[size_t(i)] = 0.3f * std::sin(0.041f * static_cast<float>(n % 100000));
        }
        float* io[2] = {l.data(), r.data()};
        const auto t0 = std::chrono::steady_clock::now();
        fx->process(io, io, kBlock);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    std::unique_ptr<PreampEffect> fx;
    std::vector<float> l, r;
    long n = 0;
};

// Arg 0: a normal block; 1: the block after a 4x-to-16x switch; 2: the block
// after a sample-rate change (48 kHz <-> 44.1 kHz), staying at 16x.
void BM_BlockAroundSwitch16x(benchmark::State& state) {
    Rig rig;
    const int kind = static_cast<int>(state.range(0));
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        if (kind == 1) {
            rig.fx->parameters().set(15, 0.5f);  // 4x
            rig.block();
            rig.fx->parameters().set(15, 1.0f);  // back to 16x for the measured block
        } else if (kind == 2) {
            rig.fx->setSampleRate(flip ? 44100.0f : 48000.0f);
        }
        state.ResumeTiming();
        state.SetIterationTime(rig.block());
    }
}
BENCHMARK(BM_BlockAroundSwitch16x)->Arg(0)->Arg(1)->Arg(2)->ArgName("switch")->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
