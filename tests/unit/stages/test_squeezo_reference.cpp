// The squeezo range against outputs recorded before its Newton solve was
// reworked (new start points, fewer iterations): every recorded sample within
// 1e-9 relative, in stereo and mono, at several knob settings and two rates.
// The recording started from discharged states.
#include "stages/SqueezoRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

#include "tests/unit/stages/test_squeezo_reference_data.inc"

// A sine in three amplitude steps (0.05, 1.0, 0.3) over 0.6 s, with a little
// hash noise; channel 1 a little higher in pitch.
double signal(int ch, long t, double fs) {
    const double pi = 3.14159265358979323846;
    const double s = t / fs;
    const double a = s < 0.2 ? 0.05 : (s < 0.4 ? 1.0 : 0.3);
    uint32_t seed = static_cast<uint32_t>(t) * 2654435761u + 977u * static_cast<uint32_t>(ch);
    seed ^= seed >> 13;
    seed *= 1664525u;
    seed += 1013904223u;
    return a * std::sin(2 * pi * (196.0 + 31.0 * ch) * s) + 0.02 * (static_cast<double>(seed) / 2147483648.0 - 1.0);
}

TEST(SqueezoReference, OutputsStayWithinOnePartInTenToTheNine) {
    struct Setting {
        double fs, gain, bias, level;
    };
    const Setting settings[] = {
        {44100, 1.001, 1.7, 1.001}, {44100, 8.001, 2.0, 0.25}, {44100, 0.3, 1.85, 3.0}, {96000, 1.001, 1.7, 1.001}};
    size_t next = 0;
    for (const Setting& st : settings)
        for (const bool stereo : {true, false}) {
            SqueezoRange s(SqueezoRange::Start::Discharged);
            s.update(1 / st.fs);
            s.gain = st.gain;
            s.setBias(st.bias);
            s.level = st.level;
            double worst = 0.0;
            for (long t = 0, n = std::lround(0.6 * st.fs); t < n; ++t) {
                double y[2] = {s.process(signal(0, t, st.fs), 0), 0.0};
                if (stereo) y[1] = s.process(signal(1, t, st.fs), 1);
                if (t % 311 != 0) continue;
                for (int c = 0; c < (stereo ? 2 : 1); ++c) {
                    ASSERT_LT(next, std::size(kSqueezoReference));
                    const double want = kSqueezoReference[next++];
                    // Relative, with a floor well below the signal near zero crossings.
                    worst = std::max(worst, std::fabs(y[c] - want) / std::max(std::fabs(want), 1e-3));
                }
            }
            EXPECT_LT(worst, 1e-9) << st.fs << " Hz, gain " << st.gain << ", bias " << st.bias << ", stereo "
                                   << stereo;
        }
    EXPECT_EQ(next, std::size(kSqueezoReference));
}

}  // namespace
