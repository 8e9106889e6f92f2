/*
 * Tests the tone filter from its coefficients up to its display response. The helpers evaluate the
 * transfer function in double precision straight from the model's matrices, once in continuous
 * time and once in discrete time, and serve as the yardstick for the later cases. The first cases
 * hold the model to tabulated gains, to its own analog form and to its limits. The next ones run
 * samples through the filter, one channel at a time and in pairs, against a separately kept state.
 * The last ones read the display response, which needs an update and then a snapshot before it
 * shows a setting.
 */
#include "tonestack/ToneStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <limits>
#include <vector>

namespace {

using Matrix6 = ToneStackModel::Matrix6;
using Vector6 = ToneStackModel::Vector6;
using CMatrix6 = Eigen::Matrix<std::complex<double>, 6, 6>;
using CVector6 = Eigen::Matrix<std::complex<double>, 6, 1>;

constexpr double pi = 3.14159265358979323846;
// Sample rate in Hz before oversampling. The period passed to update is 1 / (base * factor), so 1
// / (4 * base) is the period at 176400 Hz.
constexpr double base = 44100.0;

double dB(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

// c·(j2πF·I − A)⁻¹·b + d
std::complex<double> continuousAt(const ToneStackModel& m, double F) {
    const std::complex<double> s(0.0, 2.0 * pi * F);
    const CMatrix6 S = s * CMatrix6::Identity() - m.A().cast<std::complex<double>>();
    // Solves the linear system for the state vector instead of forming the inverse; the output row
    // and the direct term then turn it into the response.
    const CVector6 x = S.fullPivLu().solve(m.b().cast<std::complex<double>>());
    return (m.c().cast<std::complex<double>>() * x).value() + m.d();
}

// cd·(z·I − Ad)⁻¹·bd + dd in double precision
std::complex<double> discreteAt(const ToneStackModel& m, std::complex<double> z) {
    const CMatrix6 Z = z * CMatrix6::Identity() - m.Ad().cast<std::complex<double>>();
    const CVector6 x = Z.fullPivLu().solve(m.bd().cast<std::complex<double>>());
    return (m.cd().cast<std::complex<double>>() * x).value() + m.dd();
}

// The point z at F Hz for a sample period of T seconds: 1000 Hz at 176400 Hz gives an angle of
// about 0.0356 rad.
std::complex<double> unitCircle(double F, double T) { return std::polar(1.0, 2.0 * pi * F * T); }

// Two knob positions, and the gain in dB expected at 50, 100, 1000 and 10000 Hz.
struct ReferenceRow {
    double low, high;
    double db50, db100, db1k, db10k;
};

// Both knobs at half, then one knob at an end while the other stays at half, so a wrong row points
// to one knob.
const ReferenceRow referenceRows[] = {
    {0.5, 0.5, -6.99, -5.41, -2.27, -2.02},
    {0.0, 0.5, -20.04, -15.43, -3.26, -1.92},
    {1.0, 0.5, 1.55, 3.29, -0.87, -2.08},
    {0.5, 0.0, -6.64, -4.77, -6.60, -22.75},
    {0.5, 1.0, -7.33, -6.08, 1.98, 19.06},
};

TEST(ToneStackModel, ContinuousMagnitudesMatchReferenceTable) {
    for (const ReferenceRow& r : referenceRows) {
        ToneStackModel m;
        m.update(1.0 / (4.0 * base), r.low, r.high);
        const double freqs[] = {50.0, 100.0, 1000.0, 10000.0};
        const double expected[] = {r.db50, r.db100, r.db1k, r.db10k};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(dB(continuousAt(m, freqs[i])), expected[i], 0.01)
                << "Low " << r.low << " High " << r.high << " at " << freqs[i] << " Hz";
    }
}

// The bilinear transform maps the analog frequency F onto the discrete
// frequency atan(π·F·T) / (π·T), at every rate the engine runs.
TEST(ToneStackModel, DiscreteMatchesContinuousAtWarpedFrequency) {
    for (double factor : {1.0, 4.0, 16.0}) {
        const double T = 1.0 / (base * factor);
        for (const ReferenceRow& r : referenceRows) {
            ToneStackModel m;
            m.update(T, r.low, r.high);
            for (double F : {20.0, 50.0, 1000.0, 10000.0, 20000.0}) {
                const std::complex<double> hc = continuousAt(m, F);
                // The discrete model is read at the warped frequency, or the two would drift apart
                // towards the top. At factor 1, the analog 20000 Hz is compared with the discrete
                // response near 13459 Hz.
                const std::complex<double> hd = discreteAt(m, unitCircle(std::atan(pi * F * T) / (pi * T), T));
                // The tolerance scales with the response, so strongly damped points are held as
                // tightly as loud ones.
                EXPECT_LT(std::abs(hd - hc), 1e-9 * std::abs(hc))
                    << factor << "x, Low " << r.low << " High " << r.high << " at " << F << " Hz";
            }
        }
    }
}

TEST(ToneStackModel, BlocksDcAtEveryKnobPosition) {
    for (double low : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        for (double high : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            ToneStackModel m;
            m.update(1.0 / (4.0 * base), low, high);
            // 0.001 Hz stands close to DC, and -89 dB is an amplitude of about 3.5e-5. The
            // discrete check sits on DC itself, z = 1, and compares amplitudes because the
            // logarithm of an exact zero is not finite.
            EXPECT_LT(dB(continuousAt(m, 0.001)), -89.0) << low << ", " << high;
            EXPECT_LT(std::abs(discreteAt(m, 1.0)), 1e-9) << low << ", " << high;
        }
    }
}

// States are never reset, so every knob position must give a stable filter.
TEST(ToneStackModel, DiscreteModelIsStableEverywhere) {
    for (double factor : {1.0, 4.0, 16.0}) {
        for (double low : {0.0, 0.1, 0.5, 0.9, 1.0}) {
            for (double high : {0.0, 0.1, 0.5, 0.9, 1.0}) {
                ToneStackModel m;
                m.update(1.0 / (base * factor), low, high);
                // The largest eigenvalue magnitude of Ad. Below 1, whatever the states hold dies
                // away once the input stops; at 1 or above some part could persist or grow.
                const double radius = m.Ad().eigenvalues().cwiseAbs().maxCoeff();
                EXPECT_LT(radius, 1.0) << factor << "x, Low " << low << " High " << high;
            }
        }
    }
}

// Out-of-range knobs, including NaN, must land exactly on the inner limits.
TEST(ToneStackModel, KnobEndsBehaveAsTheirLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is expected at the lower limit, and 0.3 checks that a knob inside the range passes
    // through unchanged.
    const struct {
        double given, limit;
    } cases[] = {{0.0, 0.001}, {1.0, 0.999}, {-3.0, 0.001}, {7.0, 0.999}, {nan, 0.001}, {0.3, 0.3}};
    const double T = 1.0 / (4.0 * base);
    for (const auto& c : cases) {
        ToneStackModel given, limit;
        given.update(T, c.given, 0.5);
        limit.update(T, c.limit, 0.5);
        // Exact equality is fair here: both models should run the same arithmetic on the same
        // limited value, so not even rounding may differ.
        EXPECT_EQ(given.A(), limit.A()) << "Low " << c.given;
        EXPECT_EQ(given.Ad(), limit.Ad()) << "Low " << c.given;
        given.update(T, 0.5, c.given);
        limit.update(T, 0.5, c.limit);
        EXPECT_EQ(given.A(), limit.A()) << "High " << c.given;
        EXPECT_EQ(given.Ad(), limit.Ad()) << "High " << c.given;
        // Equal infinities would pass the comparisons above, so finiteness needs its own check.
        EXPECT_TRUE(given.Ad().allFinite());
    }
}

TEST(ToneStackModel, InvalidPeriodKeepsTheLastCoefficients) {
    ToneStackModel m;
    m.update(1.0 / (4.0 * base), 0.2, 0.7);
    // A copy, not a reference, so that later updates of m cannot change the expected value.
    const Matrix6 Ad = m.Ad();
    for (double T : {0.0, -1.0 / base, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        // The knobs differ from the first update, so a call that was accepted despite its period
        // would show in Ad.
        m.update(T, 0.9, 0.1);
        EXPECT_EQ(m.Ad(), Ad) << T;
    }
}

// process must run x <- Ad·x + bd·u, y = cd·x + dd·u per channel, keep the
// channels apart and carry the states across a knob change.
TEST(ToneStack, ProcessRunsTheStateRecursionPerChannel) {
    const double T = 1.0 / (4.0 * base);
    ToneStack stack;
    stack.update(T, 0.5, 0.5);

    Vector6 x[2] = {Vector6::Zero(), Vector6::Zero()};
    uint32_t seed = 1;
    // A fixed seed makes the noise repeatable. The unsigned product wraps modulo 2^32, and the
    // division maps it to [-0.5, 0.5); the first value is about -0.264.
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed) / 4294967296.0 - 0.5;
    };
    for (int n = 0; n < 600; ++n) {
        // By now both channels carry signal, channel 1 since n = 200, so a reset of either state
        // would show as a jump from the reference.
        if (n == 300) stack.update(T, 0.1, 0.9);  // between blocks, no reset
        const ToneStackModel& m = stack.model();
        for (int32_t ch = 0; ch < 2; ++ch) {
            // Channel 1 stays silent until channel 0 has run for a while.
            const double u = (ch == 1 && n < 200) ? 0.0 : noise();
            StageFrame frame;
            frame.input = u;
            frame.channel = ch;
            stack.process(frame);
            // The output uses the state from before this sample, so y must be computed before x
            // advances. eval() completes the new state before x is overwritten.
            const double y = m.cd().dot(x[ch].transpose()) + m.dd() * u;
            x[ch] = (m.Ad() * x[ch] + m.bd() * u).eval();
            // Zero state and zero input give exactly zero, so a tolerance here would only hide a
            // small leak.
            if (ch == 1 && n < 200)
                ASSERT_EQ(frame.output, 0.0) << "channel 0 leaked into channel 1 at " << n;
            else
                ASSERT_NEAR(frame.output, y, 1e-12 * (1.0 + std::abs(y))) << "channel " << ch << ", n " << n;
        }
    }
}

// The stereo chain runs both channels through processPair over runs of
// samples; each channel must get the bits of its own scalar steps, across
// runs, knob changes and back to scalar steps.
TEST(ToneStack, PairStepsGiveEachChannelItsScalarBits) {
    // Compares bit patterns, since == would accept 0.0 for -0.0.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // The channels get different signals, so swapped lanes cannot go unnoticed.
    auto input = [](int c, int j) { return c == 0 ? std::sin(0.05 * j) : 0.6 * std::cos(0.31 * j) + 0.2; };
    ToneStack scalar, pair;
    int j = 0;
    const double settings[][2] = {{0.5, 0.5}, {0.9, 0.1}, {0.001, 0.999}};
    for (const auto& knobs : settings) {
        scalar.update(1.0 / (16 * base), knobs[0], knobs[1]);
        pair.update(1.0 / (16 * base), knobs[0], knobs[1]);
        // Each knob setting uses 25 samples: 1 + 16 + 5 in pairs, and one scalar step after each
        // run.
        for (int run : {1, 16, 5}) {
            // During a run the pair states live in lanes. They must be stored back before the
            // scalar step below and before the next load, or those would continue from old states.
            ToneStack::Lanes lanes = pair.loadLanes();
            for (int k = 0; k < run; ++k, ++j) {
                v2d peak = {0.0, 0.0};
                const v2d y = pair.processPair(lanes, v2d{input(0, j), input(1, j)}, peak);
                for (int c = 0; c < 2; ++c) {
                    StageFrame f;
                    f.channel = c;
                    f.input = input(c, j);
                    scalar.process(f);
                    ASSERT_EQ(bits(f.output), bits(y[c])) << "pair step " << j << " channel " << c;
                }
            }
            pair.storeLanes(lanes);
            for (int c = 0; c < 2; ++c) {
                StageFrame a, b;
                a.channel = b.channel = c;
                a.input = b.input = input(c, j);
                scalar.process(a);
                pair.process(b);
                ASSERT_EQ(bits(a.output), bits(b.output)) << "scalar step " << j << " channel " << c;
            }
            // Advances only after both channels have used sample j, which keeps the two stacks on
            // the same input.
            ++j;
        }
    }
}

TEST(ToneStack, VirtualUpdateLeavesCoefficientsAlone) {
    ToneStack stack;
    stack.update(1.0 / (4.0 * base), 0.5, 0.5);
    const Matrix6 Ad = stack.model().Ad();
    // The call goes through the base class with two arguments. Its period and knob value differ
    // from those set above, so any effect on the coefficients would show.
    AmpStage& stage = stack;
    stage.update(1.0 / base, 0.9);
    EXPECT_EQ(stack.model().Ad(), Ad);
}

// Narrows z to single precision, as the display function takes it. The result is a squared
// magnitude, so its dB value is 10·log10, not 20·log10.
float responseAt(const ToneStack& stack, double F, double T) {
    const std::complex<double> z = unitCircle(F, T);
    return stack.ToneStackResponse(std::complex<float>(float(z.real()), float(z.imag())));
}

TEST(ToneStackResponse, DisplayFigureAtOneKilohertz) {
    const double T = 1.0 / (4.0 * base);
    ToneStack stack;
    stack.update(T, 0.5, 0.5);
    stack.snapshot();
    const float r = responseAt(stack, 1000.0, T);
    EXPECT_NEAR(r, 0.593, 0.0005);
    // 10·log10(0.593) is about -2.27 dB, the table's figure for both knobs at half.
    EXPECT_NEAR(10.0 * std::log10(r), -2.27, 0.01);
    EXPECT_LT(stack.ToneStackResponse({1.0f, 0.0f}), 1e-6f);  // DC blocked
}

// The single-precision copy must track the double model to within float
// rounding across knobs, frequencies and oversampling factors.
TEST(ToneStackResponse, AgreesWithDoubleModel) {
    for (double factor : {1.0, 4.0, 16.0}) {
        const double T = 1.0 / (base * factor);
        for (const ReferenceRow& r : referenceRows) {
            ToneStack stack;
            stack.update(T, r.low, r.high);
            stack.snapshot();
            for (double F : {30.0, 100.0, 1000.0, 5000.0, 10000.0, 20000.0}) {
                // std::norm is the squared magnitude, the same quantity the display function
                // returns.
                const double exact = std::norm(discreteAt(stack.model(), unitCircle(F, T)));
                const double shown = responseAt(stack, F, T);
                EXPECT_NEAR(10.0 * std::log10(shown), 10.0 * std::log10(exact), 0.01)
                    << factor << "x, Low " << r.low << " High " << r.high << " at " << F << " Hz";
            }
        }
    }
}

// The display reads its copy only: zero before the first snapshot, and the
// old model until the next one.
TEST(ToneStackResponse, ReadsOnlyTheSnapshot) {
    const double T = 1.0 / (4.0 * base);
    ToneStack stack;
    stack.update(T, 0.5, 0.5);
    EXPECT_EQ(responseAt(stack, 1000.0, T), 0.0f);

    stack.snapshot();
    const float before = responseAt(stack, 10000.0, T);
    // Moving High from 0.5 to 1.0 lifts 10 kHz from about -2 to 19 dB in the table, so reading the
    // live model would clearly break the equality below.
    stack.update(T, 0.5, 1.0);
    EXPECT_EQ(responseAt(stack, 10000.0, T), before);

    stack.snapshot();
    // The left side is a power and the right side an amplitude, hence the factors 10 and 20.
    EXPECT_NEAR(10.0 * std::log10(responseAt(stack, 10000.0, T)),
                20.0 * std::log10(std::abs(discreteAt(stack.model(), unitCircle(10000.0, T)))), 0.01);
}

}  // namespace
