// What silence costs. A host that leaves flush-to-zero off must not pay more
// for silence than for sound: zeros, the tail 30 s after a note and
// subnormal input (1e-310) against a signal, with each combination of the
// input sections (PSI_En, OS_Enab) and the chain on and off, stereo at 1x,
// 48 kHz, in blocks of 256 frames. Two ways in: the engine alone, as the
// host's floating-point modes leave it ("engine"), and the effect's process,
// which every shell's audio call reaches and which sets its own modes for
// the call ("entry"). Times are per block;
// the minimum of five repetitions is the figure to read.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DenormalGuard.h"
#include "plugin/PreampEffect.h"

namespace {

constexpr int kBlock = 256;
constexpr double kRate = 48000;
constexpr int kBlocksTimed = 2000;  // about 10.7 s of audio per repetition

enum class Input { Signal, Zeros, Tail, Subnormal };
enum class Way { Engine, Entry };

const char* nameOf(Input in) {
    switch (in) {
    case Input::Signal: return "signal";
    case Input::Zeros: return "zeros";
    case Input::Tail: return "tail30s";
    default: return "1e-310";
    }
}

// A plucked-string-like note: a decaying 196 Hz tone with a little noise.
std::vector<double> note(int frames, int channel) {
    std::vector<double> v(static_cast<size_t>(frames));
    uint32_t seed = 11u + 7u * static_cast<uint32_t>(channel);
    for (int t = 0; t < frames; ++t) {
        seed = seed * 1664525u + 1013904223u;
        const double s = t / kRate;
        v[size_t(t)] = 0.5 * std::exp(-2.0 * s) * std::sin(2 * 3.14159265358979323846 * (196.0 + 3 * channel) * s) +
                       0.01 * (static_cast<double>(seed) / 2147483648.0 - 1.0);
    }
    return v;
}

// One instance and the way blocks reach it.
struct Rig {
    std::unique_ptr<PreampEffect> fx = std::make_unique<PreampEffect>();
    Way way;

    Rig(Way w, bool psi, bool squeezo, bool chain) : way(w) {
        fx->setSampleRate(static_cast<float>(kRate));
        fx->parameters().set(kStereo, 1.0f);
        fx->parameters().set(kEnable, chain ? 1.0f : 0.0f);
        fx->parameters().set(kPsiEn, psi ? 1.0f : 0.0f);
        fx->parameters().set(kOsEnab, squeezo ? 1.0f : 0.0f);
        double z[2][1] = {{0.0}, {0.0}};
        double* io[2] = {z[0], z[1]};
        fx->process(io, io, 0);  // hands the parameters over
    }

    // One block in place.
    void run(double* x0, double* x1) noexcept {
        if (way == Way::Entry) {
            double* io[2] = {x0, x1};
            fx->process(io, io, kBlock);
        } else {
            for (int i = 0; i < kBlock; i += PreampEngine::kRun)
                fx->engine().processStereoRun(x0 + i, x1 + i, PreampEngine::kRun);
        }
    }
};

void BM_Silence(benchmark::State& state, Way way, Input input, bool psi, bool squeezo, bool chain) {
    // The host's modes: flush-to-zero and denormals-are-zero off.
    _mm_setcsr(_mm_getcsr() & ~(DenormalGuard::kFlushToZero | DenormalGuard::kDenormalsAreZero));
    Rig rig(way, psi, squeezo, chain);
    const int noteFrames = static_cast<int>(kRate);
    const std::vector<double> tone[2] = {note(noteFrames, 0), note(noteFrames, 1)};
    std::vector<double> x0(kBlock), x1(kBlock);
    if (input == Input::Tail) {
        // A second's note, then 30 s of silence, as the host would send them.
        for (int done = 0; done < noteFrames; done += kBlock) {
            std::copy_n(tone[0].begin() + done, kBlock, x0.begin());
            std::copy_n(tone[1].begin() + done, kBlock, x1.begin());
            rig.run(x0.data(), x1.data());
        }
        for (long done = 0; done < std::lround(30 * kRate); done += kBlock) {
            std::fill(x0.begin(), x0.end(), 0.0);
            std::fill(x1.begin(), x1.end(), 0.0);
            rig.run(x0.data(), x1.data());
        }
    }
    const double fill = input == Input::Subnormal ? 1e-310 : 0.0;
    int at = 0;
    for (auto _ : state) {
        if (input == Input::Signal) {
            std::copy_n(tone[0].begin() + at, kBlock, x0.begin());
            std::copy_n(tone[1].begin() + at, kBlock, x1.begin());
            at = at + 2 * kBlock > noteFrames ? 0 : at + kBlock;
        } else {
            std::fill(x0.begin(), x0.end(), fill);
            std::fill(x1.begin(), x1.end(), fill);
        }
        rig.run(x0.data(), x1.data());
        benchmark::DoNotOptimize(x0.data());
        benchmark::DoNotOptimize(x1.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

const bool kRegistered = [] {
    for (Way way : {Way::Engine, Way::Entry})
        for (bool chain : {false, true})
            for (bool psi : {false, true})
                for (bool squeezo : {false, true})
                    for (Input input : {Input::Signal, Input::Zeros, Input::Tail, Input::Subnormal}) {
                        const std::string name = std::string("BM_Silence/") + (way == Way::Engine ? "engine" : "entry") +
                                                 (chain ? "/chain-on" : "/chain-off") + (psi ? "/psi-on" : "/psi-off") +
                                                 (squeezo ? "/squeezo-on/" : "/squeezo-off/") + nameOf(input);
                        benchmark::RegisterBenchmark(name.c_str(), BM_Silence, way, input, psi, squeezo, chain)
                            ->Iterations(kBlocksTimed)
                            ->Repetitions(5)
                            ->ComputeStatistics("min", minimum)
                            ->ReportAggregatesOnly(true)
                            ->Unit(benchmark::kMicrosecond);
                    }
    return true;
}();

}  // namespace
