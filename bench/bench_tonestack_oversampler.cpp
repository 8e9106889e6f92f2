#include "engine/Oversampler.h"
#include "tonestack/ToneStack.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

std::vector<double> testSignal(int n) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = 0.5 * std::sin(2.0 * pi * 440.0 / 44100.0 * i);
    return x;
}

// Nanoseconds per 4x-rate sample of one channel.
void BM_ToneStackProcess4x(benchmark::State& state) {
    ToneStack stack;
    stack.update(1.0 / (4.0 * 44100.0), 0.5, 0.5);
    const std::vector<double> x = testSignal(4096);
    StageFrame frame;
    for (auto _ : state) {
        for (double u : x) {
            frame.input = u;
            stack.process(frame);
            benchmark::DoNotOptimize(frame.output);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(x.size()));
}
BENCHMARK(BM_ToneStackProcess4x);

// Nanoseconds per base-rate sample through an up and a down filter.
template <int factor>
void BM_OversamplerPair(benchmark::State& state) {
    Oversampler up;
    Oversampler down;
    const std::vector<double> x = testSignal(4096);
    double work[16];
    for (auto _ : state) {
        for (double u : x) {
            double y;
            if (factor == 4) {
                up.up4(u, work);
                y = down.down4(work);
            } else {
                up.up16(u, work);
                y = down.down16(work);
            }
            benchmark::DoNotOptimize(y);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(x.size()));
}
BENCHMARK_TEMPLATE(BM_OversamplerPair, 4);
BENCHMARK_TEMPLATE(BM_OversamplerPair, 16);

// The display's cost per point, on the editor thread.
void BM_ToneStackResponse(benchmark::State& state) {
    ToneStack stack;
    stack.update(1.0 / (4.0 * 44100.0), 0.5, 0.5);
    stack.snapshot();
    const std::complex<float> z(std::cos(0.03f), std::sin(0.03f));
    for (auto _ : state) benchmark::DoNotOptimize(stack.ToneStackResponse(z));
}
BENCHMARK(BM_ToneStackResponse);

// One recompute after a knob turn, on the audio thread between blocks.
void BM_ToneStackUpdate(benchmark::State& state) {
    ToneStack stack;
    double high = 0.0;
    for (auto _ : state) {
        high = high > 0.9 ? 0.0 : high + 0.01;  // a new value each time: no early return
        stack.update(1.0 / (4.0 * 44100.0), 0.5, high);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToneStackUpdate);

}  // namespace
