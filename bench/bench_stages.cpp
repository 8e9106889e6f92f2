// Per-sample cost of each amplifier stage at 4x oversampling (44.1 kHz base),
// typical knob settings, driven by a plucked-string-like test signal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/StageFrame.h"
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

bool asymmetric = false;

void BM_Preamp(benchmark::State& state) {
    PreampStage s(asymmetric);
    s.update(kPeriod4x, 0.5);
    runStage(state, s, 6.0);  // drives the junction on the crests
}
void BM_Buzz(benchmark::State& state) {
    BuzzStage s(asymmetric);
    s.update(kPeriod4x, 0.5);
    runStage(state, s, 5.0);
}
void BM_Punch(benchmark::State& state) {
    PunchStage s(asymmetric);
    s.update(kPeriod4x, 0.5);
    runStage(state, s, 5.0);
}
void BM_Crunch(benchmark::State& state) {
    CrunchStage s;
    s.update(kPeriod4x, 0.5);
    runStage(state, s, 0.5);
}
void BM_Drive(benchmark::State& state) {
    DriveStage s;
    s.update(kPeriod4x, 0.5);
    runStage(state, s, 0.5);
}
void BM_SpeakerResonance(benchmark::State& state) {
    SpeakerResonanceStage s;
    s.update(kPeriod4x, 1.0);
    runStage(state, s, 4.9);
}
void BM_SpeakerRollOff(benchmark::State& state) {
    SpeakerRollOffStage s;
    s.update(kPeriod4x, 1.0);
    runStage(state, s, 4.9);
}
void BM_Level(benchmark::State& state) {
    LevelStage s;
    s.update(kPeriod4x, 0.5);
    runStage(state, s, 1.0);
}

void BM_PreampPair(benchmark::State& state) {
    PreampStage s(asymmetric);
    s.update(kPeriod4x, 0.5);
    runStagePair(state, s, 6.0);
}
void BM_BuzzPair(benchmark::State& state) {
    BuzzStage s(asymmetric);
    s.update(kPeriod4x, 0.5);
    runStagePair(state, s, 5.0);
}
void BM_PunchPair(benchmark::State& state) {
    PunchStage s(asymmetric);
    s.update(kPeriod4x, 0.5);
    runStagePair(state, s, 5.0);
}
void BM_CrunchPair(benchmark::State& state) {
    CrunchStage s;
    s.update(kPeriod4x, 0.5);
    runStagePair(state, s, 0.5);
}
void BM_DrivePair(benchmark::State& state) {
    DriveStage s;
    s.update(kPeriod4x, 0.5);
    runStagePair(state, s, 0.5);
}
void BM_SpeakerResonancePair(benchmark::State& state) {
    SpeakerResonanceStage s;
    s.update(kPeriod4x, 1.0);
    runStagePair(state, s, 4.9);
}
void BM_SpeakerRollOffPair(benchmark::State& state) {
    SpeakerRollOffStage s;
    s.update(kPeriod4x, 1.0);
    runStagePair(state, s, 4.9);
}
void BM_LevelPair(benchmark::State& state) {
    LevelStage s;
    s.update(kPeriod4x, 0.5);
    runStagePair(state, s, 1.0);
}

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

BENCHMARK(BM_Preamp);
BENCHMARK(BM_Buzz);
BENCHMARK(BM_Punch);
BENCHMARK(BM_Crunch);
BENCHMARK(BM_Drive);
BENCHMARK(BM_SpeakerResonance);
BENCHMARK(BM_SpeakerRollOff);
BENCHMARK(BM_Level);
BENCHMARK(BM_PreampPair);
BENCHMARK(BM_BuzzPair);
BENCHMARK(BM_PunchPair);
BENCHMARK(BM_CrunchPair);
BENCHMARK(BM_DrivePair);
BENCHMARK(BM_SpeakerResonancePair);
BENCHMARK(BM_SpeakerRollOffPair);
BENCHMARK(BM_LevelPair);
BENCHMARK(BM_PreampCurveRefill)->Unit(benchmark::kMillisecond);
