#include "stages/SqueezoRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// A squeezo range at a given rate, fed a 200 Hz sine whose amplitude can be
// stepped; reports output peaks over windows of time.
struct SineRun {
    explicit SineRun(double sampleRate = 44100) : fs(sampleRate) { stage.update(1.0 / fs); }

    // Peak |y| over the next `seconds`.
    double peak(double amplitude, double seconds) {
        double p = 0.0;
        for (long i = 0, n = std::lround(seconds * fs); i < n; ++i)
            p = std::max(p, std::fabs(next(amplitude)));
        return p;
    }

    double next(double amplitude) {
        return stage.process(amplitude * std::sin(2 * pi * 200 * (n++ / fs)), 0);
    }

    // Mean operating point over one period of the sine.
    void meanOperatingPoint(double amplitude, double& vds, double& vgs) {
        vds = vgs = 0.0;
        const long period = std::lround(fs / 200);
        for (long i = 0; i < period; ++i) {
            next(amplitude);
            vds += stage.operatingVds() / period;
            vgs += stage.operatingVgs() / period;
        }
    }

    SqueezoRange stage;
    double fs;
    long n = 0;
};

// One point inside each branch of the law; derivatives against central
// differences.
TEST(SqueezoJfetLaw, DerivativesMatchTheCurrentInEveryBranch) {
    struct Point {
        double vds, vgs;
        const char* branch;
    };
    const Point points[] = {
        {0.5, 0.0, "forward triode"},     {1.0, -0.5, "forward triode"},
        {2.5, 0.0, "forward saturation"}, {1.0, -1.2, "forward saturation"},
        {-0.5, 0.0, "reverse triode"},    {-1.0, -0.5, "reverse triode"},
        {-1.0, -2.0, "reverse saturation"}, {-3.0, -2.5, "reverse saturation"},
        {0.5, -2.0, "forward cut-off"},   {-0.5, -2.5, "reverse cut-off"},
    };
    const double h = 1e-6;
    for (const Point& p : points) {
        double d0, d1;
        SqueezoRange::jfetDerivatives(p.vds, p.vgs, d0, d1);
        const double n0 = (SqueezoRange::jfetCurrent(p.vds + h, p.vgs) -
                           SqueezoRange::jfetCurrent(p.vds - h, p.vgs)) / (2 * h);
        const double n1 = (SqueezoRange::jfetCurrent(p.vds, p.vgs + h) -
                           SqueezoRange::jfetCurrent(p.vds, p.vgs - h)) / (2 * h);
        EXPECT_NEAR(d0, n0, 1e-8) << p.branch << " (" << p.vds << ", " << p.vgs << ")";
        EXPECT_NEAR(d1, n1, 1e-8) << p.branch << " (" << p.vds << ", " << p.vgs << ")";
    }
}

// Swapping drain and source (Vds → −Vds, Vgs → Vgd) reverses the current.
TEST(SqueezoJfetLaw, SymmetricInDrainAndSource) {
    for (double vds = -4.0; vds <= 4.0; vds += 0.37)
        for (double vgs = -3.0; vgs <= 1.0; vgs += 0.29) {
            const double id = SqueezoRange::jfetCurrent(vds, vgs);
            EXPECT_NEAR(SqueezoRange::jfetCurrent(-vds, vgs - vds), -id, 1e-12 * (1 + std::fabs(id)))
                << vds << ", " << vgs;
        }
}

TEST(SqueezoNewton, FiniteAndBoundedForAnyPortVoltage) {
    SqueezoRange s;
    s.update(1.0 / 44100);
    const double big = 1000.0;
    const double ports[][2] = {
        {0.0, -1.7},  {0.01, -1.5}, {big, big},   {-big, -big}, {big, -big}, {-big, big},
        {0.0, big},   {big, 0.0},   {-big, 0.0},  {0.0, -big},  {1e6, -3e5}, {0.0, -1.7},
    };
    for (const auto& p : ports) {
        const double id = s.solveOperatingPoint(p[0], p[1]);
        ASSERT_TRUE(std::isfinite(id)) << p[0] << ", " << p[1];
        EXPECT_LE(s.lastNewtonIterations(), SqueezoRange::maxNewtonIterations);
        const double vds = s.operatingVds(), vgs = s.operatingVgs();
        ASSERT_TRUE(std::isfinite(vds) && std::isfinite(vgs));
        // The stored point is the solution belonging to the returned current.
        EXPECT_DOUBLE_EQ(id, SqueezoRange::jfetCurrent(vds, vgs));
        if (s.lastNewtonIterations() < SqueezoRange::maxNewtonIterations) {
            const double scale = 1e-9 * (1 + std::fabs(p[0]) + std::fabs(p[1]));
            EXPECT_NEAR(vds, p[0] + s.jfet.rd[0] * id, scale) << p[0] << ", " << p[1];
            EXPECT_NEAR(vgs, p[1] + s.jfet.rd[1] * id, scale) << p[0] << ", " << p[1];
        }
    }
}

TEST(SqueezoNewton, NonNumericPortVoltageKeepsTheLastFinitePoint) {
    SqueezoRange s;
    s.update(1.0 / 44100);
    s.solveOperatingPoint(0.0, -1.7);
    const double vds = s.operatingVds(), vgs = s.operatingVgs();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double q : {nan, inf, -inf}) {
        EXPECT_TRUE(std::isfinite(s.solveOperatingPoint(q, q)));
        EXPECT_LE(s.lastNewtonIterations(), SqueezoRange::maxNewtonIterations);
        EXPECT_EQ(s.operatingVds(), vds);
        EXPECT_EQ(s.operatingVgs(), vgs);
    }
}

struct ReferenceCase {
    double gain, bias, amplitude, peak;
};

class SqueezoReference : public ::testing::TestWithParam<ReferenceCase> {};

// Output peak of a 200 Hz sine after 1.5 s at 44.1 kHz, within 3 %.
TEST_P(SqueezoReference, SettledPeakMatches) {
    const ReferenceCase c = GetParam();
    SineRun run;
    run.stage.gain = c.gain;
    run.stage.setBias(c.bias);
    run.peak(c.amplitude, 1.5);
    EXPECT_NEAR(run.peak(c.amplitude, 0.1), c.peak, 0.03 * c.peak);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SqueezoReference,
    ::testing::Values(ReferenceCase{1.0, 1.7, 0.01, 0.0091}, ReferenceCase{1.0, 1.7, 0.1, 0.0759},
                      ReferenceCase{1.0, 1.7, 1.0, 0.338}, ReferenceCase{1.0, 2.0, 0.01, 0.157},
                      ReferenceCase{1.0, 2.0, 0.1, 0.363}, ReferenceCase{1.0, 2.0, 1.0, 0.580},
                      ReferenceCase{8.001, 1.7, 0.01, 0.0636},
                      ReferenceCase{8.001, 1.7, 0.1, 0.297},
                      ReferenceCase{8.001, 1.7, 1.0, 1.034}));

// The circuit, not the sample rate, sets the compression.
TEST(SqueezoRange, OtherRatesCompressAlike) {
    for (double fs : {48000.0, 96000.0}) {
        SineRun run(fs);
        run.stage.setBias(1.7);
        run.peak(1.0, 1.5);
        EXPECT_NEAR(run.peak(1.0, 0.1), 0.338, 0.03 * 0.338) << fs;
    }
}

TEST(SqueezoRange, NewtonTakesAFewIterationsPerSample) {
    SineRun run;
    run.stage.setBias(1.7);
    long total = 0, samples = 0;
    for (double a : {0.01, 1.0, 0.1}) {
        for (long i = 0; i < 22050; ++i, ++samples) {
            run.next(a);
            total += run.stage.lastNewtonIterations();
            ASSERT_LT(run.stage.lastNewtonIterations(), 10);
        }
    }
    EXPECT_LT(static_cast<double>(total) / samples, 4.0);
}

// Amplitude steps between 0.01 and 1.0 at gain 1, bias 1.7.
TEST(SqueezoRange, StepResponse) {
    SineRun run;
    run.stage.setBias(1.7);
    run.peak(0.01, 1.5);

    // Step up: without compression the peak would be about 0.9.
    run.peak(1.0, 0.015);
    EXPECT_LT(run.peak(1.0, 0.005), 0.55);  // caught by 20 ms
    run.peak(1.0, 0.28);
    EXPECT_NEAR(run.peak(1.0, 0.02), 0.338, 0.03 * 0.338);  // settled by 0.3 s
    run.peak(1.0, 1.2);

    // Step down: the output drops to about 0.012, swings up to about 0.027
    // while the envelope discharges, then recovers.
    run.peak(0.01, 0.005);
    EXPECT_NEAR(run.peak(0.01, 0.015), 0.012, 0.003);  // 5..20 ms
    run.peak(0.01, 0.07);
    EXPECT_NEAR(run.peak(0.01, 0.01), 0.027, 0.003);  // 90..100 ms
    EXPECT_LT(run.peak(0.01, 0.1), 0.033);
    run.peak(0.01, 0.7);
    EXPECT_NEAR(run.peak(0.01, 0.1), 0.009, 0.001);  // by about 1 s
}

// Gate-source voltage rises with the control voltage, from pinch-off bias at
// rest to about −1.5 V at full input.
TEST(SqueezoRange, OperatingPointFollowsTheEnvelope) {
    struct Case {
        double amplitude, vds, vgs, tolerance;
    };
    const Case cases[] = {
        {0.0, 0.0, -1.70, 0.005},
        {1.0, 0.0025, -1.50, 0.01},
    };
    double lastVgs = -10;
    for (double a : {0.0, 0.01, 0.1, 1.0}) {
        SineRun run;
        run.stage.setBias(1.7);
        run.peak(a, 1.5);
        double vds, vgs;
        run.meanOperatingPoint(a, vds, vgs);
        EXPECT_GT(vgs, lastVgs) << a;
        lastVgs = vgs;
        for (const Case& c : cases)
            if (c.amplitude == a) {
                EXPECT_NEAR(vds, c.vds, c.tolerance) << a;
                EXPECT_NEAR(vgs, c.vgs, c.tolerance) << a;
            }
    }
}

// Both channels steer one envelope.
TEST(SqueezoRange, StereoChannelsShareTheEnvelope) {
    const double fs = 44100;
    struct Pair {
        double left, right;
    };
    // Peaks of each channel after settling; the mono case runs channel 0 only.
    auto settle = [fs](Pair amp, bool stereo, double& left, double& right) {
        SqueezoRange s;
        s.update(1 / fs);
        s.setBias(1.7);
        left = right = 0.0;
        for (long i = 0; i < 80000; ++i) {
            const double x = std::sin(2 * pi * 200 * i / fs);
            const double l = s.process(amp.left * x, 0);
            const double r = stereo ? s.process(amp.right * x, 1) : 0.0;
            if (i >= 75000) {
                left = std::max(left, std::fabs(l));
                right = std::max(right, std::fabs(r));
            }
        }
    };
    double monoLoud, monoQuiet, l, r, unused;
    settle({1.0, 0.0}, false, monoLoud, unused);
    settle({0.01, 0.0}, false, monoQuiet, unused);

    // Equal channels compress as mono does.
    settle({1.0, 1.0}, true, l, r);
    EXPECT_NEAR(l, monoLoud, 0.01 * monoLoud);
    EXPECT_NEAR(r, monoLoud, 0.01 * monoLoud);

    // With a quiet right channel the left is squeezed less, and the right is
    // squeezed by the loud left.
    settle({1.0, 0.01}, true, l, r);
    EXPECT_GT(l, 1.1 * monoLoud);
    EXPECT_LT(r, 0.8 * monoQuiet);
}

// Channel 0 sets the envelope; channel 1 averages its own into it.
TEST(SqueezoRange, ChannelOneAveragesTheEnvelope) {
    const double fs = 44100;
    SqueezoRange s;
    s.update(1 / fs);
    s.setBias(1.7);
    double afterLeft = 0.0, afterRight = 0.0;
    for (long i = 0; i < 88200; ++i) {
        s.process(std::sin(2 * pi * 200 * i / fs), 0);
        afterLeft = s.controlValue();
        s.process(0.0, 1);  // a silent right detector settles near zero
        afterRight = s.controlValue();
    }
    EXPECT_GT(afterLeft, 0.1);
    EXPECT_NEAR(afterRight / afterLeft, 0.5, 0.01);
}

// Rate changes and setters recompute nothing but coefficients: without process
// calls the envelope, operating point and states stay where they are, and
// processing carries on as if nothing had happened.
TEST(SqueezoRange, StateAdvancesOnlyInProcess) {
    SineRun a, b;
    a.peak(0.5, 0.2);
    b.peak(0.5, 0.2);
    const double control = a.stage.controlValue();
    const double vds = a.stage.operatingVds(), vgs = a.stage.operatingVgs();
    const Eigen::Vector3d q = a.stage.jfet.state(0);
    const Eigen::Vector2d w = a.stage.detector.state(0);

    a.stage.update(1.0 / 48000);
    a.stage.gain = 1.001;
    a.stage.setBias(1.7);
    a.stage.level = 2.745;
    EXPECT_EQ(a.stage.controlValue(), control);
    EXPECT_EQ(a.stage.operatingVds(), vds);
    EXPECT_EQ(a.stage.operatingVgs(), vgs);
    EXPECT_EQ(a.stage.jfet.state(0), q);
    EXPECT_EQ(a.stage.detector.state(0), w);

    a.stage.update(1.0 / 44100);
    a.stage.gain = b.stage.gain;
    a.stage.setBias(b.stage.bias());
    a.stage.level = b.stage.level;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.next(0.5), b.next(0.5)) << i;
}

// A new stage fed silence answers silence (below -90 dBFS) from its first
// sample, at gain and level 8.001, with the channel conducting at rest (bias
// 1.7) and pinched off (from 1.8), at every rate; started discharged it
// answers with a burst.
TEST(SqueezoStart, SilenceGivesSilenceFromTheFirstSample) {
    const double quiet = std::pow(10.0, -90.0 / 20);
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        for (double bias : {1.7, 1.8, 1.97, 2.0})
            for (auto start : {SqueezoRange::Start::AtRest, SqueezoRange::Start::Discharged}) {
                SqueezoRange s(start);
                s.update(1 / fs);
                s.gain = 8.001;
                s.level = 8.001;
                s.setBias(bias);
                double peak = 0.0;
                for (long i = 0, n = std::lround(2 * fs); i < n; ++i)
                    for (int32_t ch = 0; ch < 2; ++ch) peak = std::max(peak, std::fabs(s.process(0.0, ch)));
                if (start == SqueezoRange::Start::AtRest)
                    EXPECT_LT(peak, quiet) << fs << " Hz, bias " << bias;
                else
                    EXPECT_GT(peak, 1.0) << fs << " Hz, bias " << bias;
            }
}

// Until the first sample the states follow the bias; from then on a new
// bias moves no state.
TEST(SqueezoStart, FollowsTheBiasUntilTheFirstSample) {
    SqueezoRange s;
    s.update(1.0 / 44100);
    for (double bias : {2.0, 1.7, 1.85}) s.setBias(bias);
    EXPECT_TRUE(s.atRestPoint());
    SqueezoRange fresh;
    fresh.update(1.0 / 44100);
    fresh.setBias(1.85);
    EXPECT_EQ(s.jfet.state(0), fresh.jfet.state(0));
    EXPECT_EQ(s.detector.state(1), fresh.detector.state(1));
    EXPECT_EQ(s.operatingVgs(), fresh.operatingVgs());

    s.process(0.0, 0);
    EXPECT_FALSE(s.atRestPoint());
    const Eigen::Vector3d q = s.jfet.state(0);
    const double vgs = s.operatingVgs();
    s.setBias(2.0);
    EXPECT_EQ(s.jfet.state(0), q);
    EXPECT_EQ(s.operatingVgs(), vgs);
}

// The first note from the rest point sounds as a note after a pause does:
// output peaks per 10 ms within 2 % of a stage that settled after its
// switch-on burst, also with the channel pinched off at rest, where a node
// held only by the channel keeps its charge (the DC solution, at the edge
// of conduction, would burst at the first quiet note).
TEST(SqueezoStart, FirstNoteSoundsAsAfterAPause) {
    const double fs = 44100;
    auto windowPeaks = [fs](SqueezoRange& s, double amplitude) {
        std::vector<double> peaks;
        double p = 0.0;
        for (long i = 0; i < std::lround(0.5 * fs); ++i) {
            p = std::max(p, std::fabs(s.process(amplitude * std::sin(2 * pi * 200 * i / fs), 0)));
            if ((i + 1) % 441 == 0) {
                peaks.push_back(p);
                p = 0.0;
            }
        }
        return peaks;
    };
    for (double bias : {1.7, 1.85, 2.0})
        for (double amplitude : {0.01, 0.03, 0.3}) {
            SqueezoRange rested, paused(SqueezoRange::Start::Discharged);
            for (SqueezoRange* s : {&rested, &paused}) {
                s->update(1 / fs);
                s->setBias(bias);
            }
            for (long i = 0; i < std::lround(4 * fs); ++i) paused.process(0.0, 0);
            const std::vector<double> want = windowPeaks(paused, amplitude), got = windowPeaks(rested, amplitude);
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_NEAR(got[k], want[k], 0.02 * want[k]) << "bias " << bias << ", amplitude " << amplitude
                                                             << ", " << 10 * k << " ms";
        }
}

TEST(SqueezoRange, UnknownChannelPassesThroughUntouched) {
    SineRun run;
    run.peak(0.5, 0.05);
    const double control = run.stage.controlValue();
    const double vgs = run.stage.operatingVgs();
    EXPECT_EQ(run.stage.process(0.25, 2), 0.25);
    EXPECT_EQ(run.stage.process(0.25, -1), 0.25);
    EXPECT_EQ(run.stage.controlValue(), control);
    EXPECT_EQ(run.stage.operatingVgs(), vgs);
}

TEST(SqueezoRange, HugeInputKeepsEverythingFinite) {
    SqueezoRange s;
    s.update(1.0 / 44100);
    s.gain = 8.001;
    s.level = 8.001;
    for (long i = 0; i < 22050; ++i) {
        const double x = (i / 50) % 2 ? 1000.0 : -1000.0;
        for (int32_t ch = 0; ch < 2; ++ch) {
            const double y = s.process(ch ? -x : x, ch);
            ASSERT_TRUE(std::isfinite(y)) << i;
            // The amplifier rails bound the detector, hence the output.
            ASSERT_LT(std::fabs(y), 100.0) << i;
        }
    }
    EXPECT_TRUE(std::isfinite(s.controlValue()));
    EXPECT_TRUE(std::isfinite(s.operatingVds()) && std::isfinite(s.operatingVgs()));
    EXPECT_TRUE(s.jfet.state(0).allFinite() && s.jfet.state(1).allFinite());
    EXPECT_TRUE(s.detector.state(0).allFinite() && s.detector.state(1).allFinite());
}

// A non-numeric sample spoils only its own channel's input network: the shared
// envelope stays finite and the other channel keeps working.
TEST(SqueezoRange, NonNumericSampleDoesNotReachTheOtherChannel) {
    SqueezoRange s;
    s.update(1.0 / 44100);
    s.setBias(1.7);
    s.process(std::nan(""), 1);
    for (long i = 0; i < 4410; ++i) {
        const double x = 0.1 * std::sin(2 * pi * 200 * i / 44100.0);
        ASSERT_TRUE(std::isfinite(s.process(x, 0))) << i;
        s.process(x, 1);
        ASSERT_TRUE(std::isfinite(s.controlValue())) << i;
    }
}

}  // namespace
