// The squeezo range after a finite burst of absurd level: within a second or
// so of ordinary input it sounds as it would had the burst never come.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

struct Burst {
    double level;
    double seconds;
};

// One second of guitar-level sines, the burst (or the same sines when level
// is 0), then two seconds of the sines again; answers the RMS of each output
// over the last of those two seconds.
void render(const Burst& burst, bool stereo, float overSmp, double rms[2]) {
    auto fx = std::make_unique<PreampEffect>();
    fx->setSampleRate(static_cast<float>(kRate));
    // Chain bypassed so that the output is the squeezo range's (through the
    // oversampling filters at 16x); denoiser off, limiter on.
    const std::pair<int, float> settings[] = {{0, 0.0f},     {13, stereo ? 1.0f : 0.0f}, {14, 1.0f}, {15, overSmp},
                                              {16, 0.0f},    {18, 1.0f},  {19, 0.5f},  {20, 0.0f},
                                              {21, 0.5f}};
    for (auto [i, v] : settings) fx->parameters().set(i, v);

    const long before = std::lround(kRate), during = std::lround(burst.seconds * kRate), after = 2 * std::lround(kRate);
    const long total = before + during + after;
    double sum[2] = {0, 0};
    std::vector<double> in0(256), in1(256), out0(256), out1(256);
    for (long done = 0; done < total; done += 256) {
        const long n = std::min<long>(256, total - done);
        for (long i = 0; i < n; ++i) {
            const long t = done + i;
            const bool inBurst = t >= before && t < before + during && burst.level != 0.0;
            const double a = inBurst ? burst.level : 0.3;
            in0[size_t(i)] = a * std::sin(2 * kPi * 200 * t / kRate);
            in1[size_t(i)] = a * std::sin(2 * kPi * 330 * t / kRate);
        }
        double* in[2] = {in0.data(), in1.data()};
        double* out[2] = {out0.data(), out1.data()};
        fx->process(in, out, static_cast<int32_t>(n));
        for (long i = 0; i < n; ++i) {
            if (done + i < total - std::lround(kRate)) continue;
            sum[0] += out0[size_t(i)] * out0[size_t(i)];
            sum[1] += out1[size_t(i)] * out1[size_t(i)];
        }
    }
    for (int c = 0; c < 2; ++c) rms[c] = std::sqrt(sum[c] / kRate);
}

TEST(SqueezoRecovery, BurstLeavesNoTraceAfterASecond) {
    const Burst bursts[] = {{1e6, 0.1}, {1e12, 0.02}, {1e12, 0.1}, {1e30, 0.02}, {1e30, 0.1}, {1e300, 0.02}};
    for (const bool stereo : {true, false})
        for (const float overSmp : {0.0f, 1.0f}) {
            double expected[2];
            render({0.0, 0.1}, stereo, overSmp, expected);
            ASSERT_GT(expected[0], 0.01);
            for (const Burst& b : bursts) {
                double got[2];
                render(b, stereo, overSmp, got);
                for (int c = 0; c < 2; ++c) {
                    const double dB = 20 * std::log10(got[c] / expected[c]);
                    EXPECT_LT(std::fabs(dB), 0.5) << "burst " << b.level << " for " << b.seconds << " s, stereo "
                                                  << stereo << ", OverSmp " << overSmp << ", channel " << c;
                }
            }
        }
}

}  // namespace
