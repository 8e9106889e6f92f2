#include "stages/SqueezoRange.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Stereo frames at 44.1 kHz through the squeezo range; reported per sample.
void BM_SqueezoRangeStereo(benchmark::State& state) {
    const double fs = 44100;
    const double amplitude = static_cast<double>(state.range(0)) / 100;
    SqueezoRange s;
    s.update(1 / fs);
    s.gain = 1.001;  // knobs at half: 0.001 + 0.5^3 * 8
    s.setBias(1.7);
    s.level = 1.001;
    std::vector<double> left(4410), right(4410);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = amplitude * std::sin(2 * 3.14159265358979323846 * 200 * i / fs);
        right[i] = amplitude * std::sin(2 * 3.14159265358979323846 * 330 * i / fs);
    }
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            sum += s.process(left[i], 0);
            sum += s.process(right[i], 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * left.size()));
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2 * left.size(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Input amplitude in percent: quiet, moderate, full scale.
BENCHMARK(BM_SqueezoRangeStereo)->Arg(1)->Arg(10)->Arg(100);

// The rest-point solve a bias change costs before the stage has run, with
// the channel open at rest (bias 1.7 V) and shut (2.0 V).
void BM_SqueezoRestPoint(benchmark::State& state) {
    const double bias = static_cast<double>(state.range(0)) / 100;
    SqueezoRange s;
    s.update(1 / 44100.0);
    double nudge = 0.0;
    for (auto _ : state) {
        nudge = nudge == 0.0 ? 1e-9 : 0.0;  // a new value each time
        s.setBias(bias + nudge);
        benchmark::DoNotOptimize(s.operatingVds());
    }
}
BENCHMARK(BM_SqueezoRestPoint)->Arg(170)->Arg(200);

}  // namespace
