// Per-sample cost of each amplifier stage at 4x oversampling (44.1 kHz base),
// typical knob settings, driven by a plucked-string-like test signal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/StageFrame.h"
#include "stages/BuzzStage.h"
#include "stages/CrunchStage.h"
#include "stages/DriveStage.h"
#include "stages/LevelStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"
#include "stages/SpeakerResonanceStage.h"
#include "stages/SpeakerRollOffStage.h"

namespace {

constexpr double kPeriod4x = 1.0 / (44100.0 * 4);
constexpr int kBlock = 4096;

// Decaying harmonic pluck (110 Hz and overtones) repeated every block,
// peak about `level`.
std::vector<double> pluck(double level) {
    std::vector<double> v(kBlock);
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < kBlock; ++j) {
        const double t = j * kPeriod4x;
        double s = 0.0;
        for (int h = 1; h <= 6; ++h) s += std::sin(2 * pi * 110.0 * h * t) / h;
        v[j] = level * 0.55 * s * std::exp(-t * 40.0);
    }
    return v;
}

void runStage(benchmark::State& state, AmpStage& stage, double level) {
    const std::vector<double> in = pluck(level);
    StageFrame f;
    double sink = 0.0;
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ++ch) {
            f.channel = ch;
            for (double u : in) {
                f.input = u;
                stage.process(f);
                sink += f.output;
            }
        }
        benchmark::DoNotOptimize(sink);
    }
    const double samples = 2.0 * kBlock;
    state.SetItemsProcessed(state.iterations() * int64_t(samples));
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}

// Both channels at once through the stage's two-lane body, as the stereo
// chain runs it; the right channel is the left one slightly quieter.
template <class Stage>
void runStagePair(benchmark::State& state, Stage& stage, double level) {
    const std::vector<double> in = pluck(level);
    double sink = 0.0;
    for (auto _ : state) {
        auto lanes = stage.loadLanes();
        for (double u : in) {
            v2d peak = {0.0, 0.0};
            const v2d y = stage.processPair(lanes, v2d{u, 0.9 * u}, peak);
            sink += y[0] + y[1] + peak[0];
        }
        stage.storeLanes(lanes);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBlock));
    state.counters["per_pair"] =
        benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

// One channel through the same body in one lane, as the mono chain runs it.
template <class Stage>
void runStageLane(benchmark::State& state, Stage& stage, double level) {
    const std::vector<double> in = pluck(level);
    double sink = 0.0;
    for (auto _ : state) {
        auto lane = stage.loadLane(0);
        for (double u : in) {
            double peak = 0.0;
            sink += stage.processLanes(lane, u, peak) + peak;
        }
        stage.storeLane(lane, 0);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBlock));
    state.counters["per_sample"] =
        benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

// Two neighbouring stages of one channel through their pair step, the
// second one sample behind the first, as the mono chain runs them; reported
// per sample through both stages.
template <class First, class Second>
void runNeighbourPair(benchmark::State& state, First& first, Second& second, double level) {
    using Step = typename First::PairStep;
    const std::vector<double> in = pluck(level);
    Step pair;
    pair.pack(first, second);
    double sink = 0.0;
    for (auto _ : state) {
        auto lanes = Step::Section::pairOf(first.loadLane(0), second.loadLane(0));
        double carry = 0.0;
        for (double u : in) {
            v2d peak;
            const v2d y = pair.processLanes(lanes, v2d{u, carry}, peak);
            carry = y[0];
            sink += y[1] + peak[0];
        }
        first.storeLane(Step::Section::laneOf(lanes, 0), 0);
        second.storeLane(Step::Section::laneOf(lanes, 1), 0);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBlock));
    state.counters["per_sample"] =
        benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

bool asymmetric = false;

// One stage of each kind at its typical knob, driven at about the level it
// meets in the chain; each is measured per channel through process, as a
// pair and in one lane of a run.
template <class Stage>
std::unique_ptr<Stage> makeStage(double knob) {
    std::unique_ptr<Stage> s;
    if constexpr (std::is_constructible_v<Stage, const bool&>)
        s = std::make_unique<Stage>(asymmetric);
    else
        s = std::make_unique<Stage>();
    s->update(kPeriod4x, knob);
    return s;
}

template <class Stage>
void registerStage(const char* name, double knob, double level) {
    benchmark::RegisterBenchmark((std::string("BM_") + name).c_str(), [=](benchmark::State& state) {
        runStage(state, *makeStage<Stage>(knob), level);
    });
    benchmark::RegisterBenchmark((std::string("BM_") + name + "Pair").c_str(), [=](benchmark::State& state) {
        runStagePair(state, *makeStage<Stage>(knob), level);
    });
    benchmark::RegisterBenchmark((std::string("BM_") + name + "Lane").c_str(), [=](benchmark::State& state) {
        runStageLane(state, *makeStage<Stage>(knob), level);
    });
}

const bool registered = [] {
    registerStage<PreampStage>("Preamp", 0.5, 6.0);  // drives the junction on the crests
    registerStage<BuzzStage>("Buzz", 0.5, 5.0);
    registerStage<PunchStage>("Punch", 0.5, 5.0);
    registerStage<CrunchStage>("Crunch", 0.5, 0.5);
    registerStage<DriveStage>("Drive", 0.5, 0.5);
    registerStage<SpeakerResonanceStage>("SpeakerResonance", 1.0, 4.9);
    registerStage<SpeakerRollOffStage>("SpeakerRollOff", 1.0, 4.9);
    registerStage<LevelStage>("Level", 0.5, 1.0);
    benchmark::RegisterBenchmark("BM_BuzzPunchInOneVector", [](benchmark::State& state) {
        runNeighbourPair(state, *makeStage<BuzzStage>(0.5), *makeStage<PunchStage>(0.5), 5.0);
    });
    benchmark::RegisterBenchmark("BM_CrunchDriveInOneVector", [](benchmark::State& state) {
        runNeighbourPair(state, *makeStage<CrunchStage>(0.5), *makeStage<DriveStage>(0.5), 0.5);
    });
    return true;
}();

// Cost of one update that refills the curve (a new oversampling factor).
void BM_PreampCurveRefill(benchmark::State& state) {
    PreampStage s(asymmetric);
    bool toggle = false;
    for (auto _ : state) {
        s.update(toggle ? kPeriod4x : kPeriod4x / 4, 0.5);
        toggle = !toggle;
    }
}

}  // namespace

BENCHMARK(BM_PreampCurveRefill)->Unit(benchmark::kMillisecond);
