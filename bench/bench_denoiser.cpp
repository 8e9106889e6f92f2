/*
 * Times the denoiser in two ways: one second of synthetic audio run sample by sample through a
 * single instance, with learning off or on, and update alone. The instance is built outside the
 * timed loop, so its state carries over between passes.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "denoiser/PsiDenoiser.h"

namespace {

// One second at 44.1 kHz: a decaying note over -60 dBFS hiss, so the gate
// opens, closes and the solver visits both branches.
std::vector<double> denoiserInput() {
    std::vector<double> x(44100);
    // The fixed seed gives every run the same hiss, so timings stay comparable.
    std::mt19937 rng(3);
    std::normal_distribution<double> hiss(0.0, 0.001);
    for (size_t n = 0; n < x.size(); ++n) {
        const double t = n / 44100.0;
        // The note's envelope falls to the hiss deviation of 0.001 after 0.15 * ln(300), about
        // 0.86 s.
        x[n] = 0.3 * std::exp(-t / 0.15) * std::sin(2 * 3.14159265358979323846 * 196.0 * t) + hiss(rng);
    }
    return x;
}

void BM_PsiDenoiserProcess(benchmark::State& state) {
    const std::vector<double> input = denoiserInput();
    PsiDenoiser d;
    d.setThreshold(PsiDenoiser::thresholdFromParameter(0.75));
    if (state.range(0) != 0) d.startLearning();
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : input) sum += d.process(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * input.size(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PsiDenoiserProcess)->Arg(0)->Arg(1)->ArgName("learning");

void BM_PsiDenoiserUpdate(benchmark::State& state) {
    PsiDenoiser d;
    bool high = false;
    for (auto _ : state) {
        // Flipping first makes each call's period differ from the one before.
        high = !high;
        d.update(high ? 1.0 / 48000.0 : 1.0 / 44100.0);
    }
}
BENCHMARK(BM_PsiDenoiserUpdate);

}  // namespace
