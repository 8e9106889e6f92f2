#pragma once
// Drives a stage with a test signal from its present state.
#include <cmath>
#include <vector>

#include "base/StageFrame.h"
#include "stages/AmpStage.h"

namespace stagedrive {

constexpr double kPi = 3.14159265358979323846;
constexpr double kT1 = 1.0 / 44100.0;
constexpr double kT4 = 1.0 / (44100.0 * 4);
constexpr double kT16 = 1.0 / (44100.0 * 16);

struct Extremes {
    double minOut = 0.0, maxOut = 0.0;  // over the measuring window
    double maxPeak = 0.0;               // largest frame.peak in the window
};

// A sine of amplitude amp and frequency hz at period T for `seconds`;
// extremes measured from `from` seconds on.
inline Extremes sine(AmpStage& stage, double amp, double hz, double T, double seconds,
                     double from, int channel = 0) {
    Extremes e;
    bool first = true;
    const long n = std::lround(seconds / T);
    for (long j = 0; j < n; ++j) {
        StageFrame f;
        f.channel = channel;
        f.input = amp * std::sin(2.0 * kPi * hz * j * T);
        stage.process(f);
        if (j * T < from) continue;
        if (first || f.output < e.minOut) e.minOut = f.output;
        if (first || f.output > e.maxOut) e.maxOut = f.output;
        if (first || f.peak > e.maxPeak) e.maxPeak = f.peak;
        first = false;
    }
    return e;
}

// Output and peak sequences for an input sequence.
struct Trace {
    std::vector<double> out, peak;
};
inline Trace run(AmpStage& stage, const std::vector<double>& in, int channel = 0) {
    Trace t;
    for (double u : in) {
        StageFrame f;
        f.channel = channel;
        f.input = u;
        stage.process(f);
        t.out.push_back(f.output);
        t.peak.push_back(f.peak);
    }
    return t;
}

inline std::vector<double> sineSamples(double amp, double hz, double T, int n) {
    std::vector<double> v(n);
    for (int j = 0; j < n; ++j) v[j] = amp * std::sin(2.0 * kPi * hz * j * T);
    return v;
}

}  // namespace stagedrive
