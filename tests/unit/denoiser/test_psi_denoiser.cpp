/*
 * Feeds PsiDenoiser hiss, plucked notes, silence and non-finite samples and checks the gain that
 * process returns for each one; the caller gets a gain, not audio. State carries over from sample
 * to sample, so several tests settle an instance on silence or compare two with different
 * histories. Learning is started once and then advanced by the same process calls until the state
 * goes idle, when the threshold holds the learned value. Durations are sample counts at 44100 Hz.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "denoiser/PsiDenoiser.h"

namespace {

constexpr double fs = 44100.0;
constexpr double pi = 3.14159265358979323846;

// Gaussian hiss at an RMS level in dBFS, reproducible.
class Hiss {
public:
    // The level becomes a standard deviation: -60 dBFS gives 10^(-60/20) = 0.001. Instances with
    // the same seed produce the same sequence, differing only in scale.
    explicit Hiss(double dbfs, unsigned seed = 7) : rms_(std::pow(10.0, dbfs / 20.0)), rng_(seed) {}
    double operator()() { return rms_ * normal_(rng_); }

private:
    double rms_;
    std::mt19937 rng_;
    std::normal_distribution<double> normal_{0.0, 1.0};
};

// A plucked string: three partials with an exponential decay.
double pluck(int n, double amplitude, double decaySeconds) {
    const double t = n / fs;
    const double f = 196.0;
    // With amplitude 0.3 and a 0.6 s decay the envelope is still about 0.13 at 0.5 s, but about
    // 2.6e-6 at 7 s, against 0.001 RMS for hiss at -60 dBFS.
    const double env = amplitude * std::exp(-t / decaySeconds);
    return env * (std::sin(2 * pi * f * t) + 0.5 * std::sin(4 * pi * f * t) + 0.25 * std::sin(6 * pi * f * t));
}

// Runs zeros, three seconds by default, so that the effect of earlier input dies away, and answers
// the last gain. It advances the state of d.
double settleSilence(PsiDenoiser& d, int samples = 3 * 44100) {
    double g = 0;
    for (int n = 0; n < samples; ++n) g = d.process(0.0);
    return g;
}

TEST(PsiDenoiser, ThresholdMappingBothWays) {
    struct Case {
        double p, thr;
    } cases[] = {
        {0.0, -2.1}, {1.0, 1.247}, {0.5, -0.4265}, {-0.5, -2.1}, {2.0, 1.247},
        {std::numeric_limits<double>::quiet_NaN(), -2.1},
    };
    // The mapping is -2.1 + 3.347 p with p held to 0..1: 0.5 gives -2.1 + 1.6735 = -0.4265, while
    // -0.5 and 2.0 land on the ends and NaN takes the lower one.
    for (const Case& c : cases) EXPECT_NEAR(PsiDenoiser::thresholdFromParameter(c.p), c.thr, 1e-12) << c.p;
    for (double p : {0.0, 0.01, 0.3, 0.5, 0.99, 1.0})
        EXPECT_NEAR(PsiDenoiser::parameterFromThreshold(PsiDenoiser::thresholdFromParameter(p)), p, 1e-12);
    EXPECT_EQ(PsiDenoiser::parameterFromThreshold(-5.0), 0.0);
    EXPECT_EQ(PsiDenoiser::parameterFromThreshold(5.0), 1.0);
    EXPECT_EQ(PsiDenoiser().threshold(), -0.42553);
}

TEST(PsiDenoiser, CoefficientsFollowTheSampleRate) {
    PsiDenoiser d;
    const double Req44 = d.detector().Req;
    const double entry200 = d.detector().diode.data()[200];
    const double Ad44 = d.solver().Ad();
    d.update(1.0 / 48000.0);
    EXPECT_NE(d.detector().Req, Req44);
    EXPECT_NE(d.detector().diode.data()[200], entry200);
    EXPECT_NE(d.solver().Ad(), Ad44);
    d.update(1.0 / 44100.0);
    // Exact equality requires the return to 44100 Hz to leave no rounding behind, as rescaling the
    // previous coefficients could.
    EXPECT_EQ(d.detector().Req, Req44);
    EXPECT_EQ(d.detector().diode.data()[200], entry200);
    EXPECT_EQ(d.solver().Ad(), Ad44);
}

TEST(PsiDenoiser, DiodeTableSolvesTheDetectorNetwork) {
    const PsiEnvelopeDetector det;
    const double Req = det.Req;
    EXPECT_NEAR(Req, 3030303.03030303 / (2 * 44100.0 + 3.03030303030303), 1e-9);
    EXPECT_EQ(det.diode.data()[0], 0.0);
    for (int j = 1; j < 256; ++j) {
        // 0.00392156862745098 is 1/255, so the 256 entries span 0 to 2.
        const double x = j * 2 * 0.00392156862745098;
        const double i = det.diode.data()[j];
        // Invert the current law to recover the diode voltage; the loop must close to
        // within the bisection's 1e-5 V, seen through the slope of Req·I(v) + v.
        const double v = std::acosh(i / 5.04e-9 + 1.0) / 22.080319369739364;
        // The current law is I(v) = 5.04e-9 (cosh(22.08 v) - 1), hence the sinh in its derivative.
        // A voltage error of 1e-5 reaches Req·I + v multiplied by this slope, so the tolerance
        // widens as the diode conducts more.
        const double slope = 1.0 + Req * 5.04e-9 * 22.080319369739364 * std::sinh(22.080319369739364 * v);
        EXPECT_NEAR(Req * i + v, x, slope * 1e-5) << j;
        EXPECT_GE(i, det.diode.data()[j - 1]) << j;
    }
    EXPECT_GT(det.diode.slopeHigh, 0.0);
    EXPECT_EQ(det.diode.slopeLow, 0.0);
}

TEST(PsiDenoiser, SilenceGainDependsOnlyOnTheThreshold) {
    double previous = 2.0;
    for (double thr : {-2.1, -1.0, -0.42553, 0.3, 1.247}) {
        PsiDenoiser fresh;
        PsiDenoiser used;
        Hiss hiss(-30.0);
        // One second of hiss gives this instance a history the fresh one lacks; after the silence
        // both must agree.
        for (int n = 0; n < 44100; ++n) used.process(hiss());
        fresh.setThreshold(thr);
        used.setThreshold(thr);
        const double g = settleSilence(fresh);
        EXPECT_NEAR(settleSilence(used), g, 1e-9 + g * 1e-6) << thr;
        EXPECT_LT(g, previous) << thr;  // a higher threshold closes further
        previous = g;
    }
    EXPECT_LT(previous, 1e-6);
}

TEST(PsiDenoiser, NoteAboveThresholdPassesThenGateCloses) {
    PsiDenoiser d;
    d.setThreshold(PsiDenoiser::thresholdFromParameter(0.75));
    Hiss hiss(-60.0);
    double loudMin = 10, loudMax = 0, tailSum = 0;
    int tailCount = 0;
    for (int n = 0; n < 8 * 44100; ++n) {
        const double g = d.process(pluck(n, 0.3, 0.6) + hiss());
        if (n >= 4410 && n < 22050) {  // the first half second after the attack
            loudMin = std::min(loudMin, g);
            loudMax = std::max(loudMax, g);
        }
        if (n >= 7 * 44100) {  // the note is far below the hiss by now
            tailSum += g;
            ++tailCount;
        }
    }
    EXPECT_GT(loudMin, 0.9);
    EXPECT_LT(loudMax, 1.2);
    EXPECT_LT(tailSum / tailCount, 0.01);
}

TEST(PsiDenoiser, NonFiniteInputDoesNotLatchTheSideChain) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double x : bad) {
        PsiDenoiser d, reference;
        d.setThreshold(0.3);
        reference.setThreshold(0.3);
        // The gain must be finite at once. The silence then shows that nothing of the bad sample
        // stayed behind: a NaN kept in recursive state would persist and fail the comparison
        // below.
        EXPECT_TRUE(std::isfinite(d.process(x)));
        EXPECT_NEAR(settleSilence(d), settleSilence(reference), 1e-9);
    }
}

class PsiLearn : public ::testing::Test {
protected:
    // Runs learning on the hiss until it ends; answers the samples it took.
    int learnOn(Hiss& hiss, int limit = 60 * 44100) {
        d.startLearning();
        EXPECT_EQ(d.learnState(), PsiDenoiser::Learning);
        EXPECT_EQ(d.threshold(), -2.1);
        EXPECT_EQ(d.learnAverage(), 1.0);
        int n = 0;
        // The state is tested before each sample, so n includes the one that ended learning. On
        // reaching the limit the state can still be Learning, so callers assert LearnIdle before
        // using the threshold.
        while (n < limit && d.learnState() == PsiDenoiser::Learning) {
            d.process(hiss());
            ++n;
        }
        return n;
    }

    PsiDenoiser d;
};

TEST_F(PsiLearn, SteadyHissEndsAtTheTargetGain) {
    Hiss hiss(-60.0);
    const int n = learnOn(hiss);
    ASSERT_EQ(d.learnState(), PsiDenoiser::LearnIdle) << "learning did not end";
    EXPECT_GT(n, 3333);  // the average needs its time constant at least
    EXPECT_LT(std::fabs(d.learnAverage()), 0.001);
    const double thr = d.threshold();
    EXPECT_GT(thr, -2.1);
    EXPECT_LT(thr, 1.247);

    // Learning has stopped: the threshold no longer moves, and the hiss is held
    // at the target gain.
    double sum = 0;
    const int m = 2 * 44100;
    for (int k = 0; k < m; ++k) sum += d.process(hiss());
    EXPECT_EQ(d.threshold(), thr);
    EXPECT_NEAR(sum / m, PsiDenoiser::learnTarget(), 0.1 * PsiDenoiser::learnTarget());
    // 0.01995262 is 10^(-34/20), a gain of -34 dB.
    EXPECT_NEAR(PsiDenoiser::learnTarget(), 0.01995262, 1e-8);

    // The editor writes the learned threshold back as PSI_Thr.
    const double p = PsiDenoiser::parameterFromThreshold(thr);
    EXPECT_NEAR(PsiDenoiser::thresholdFromParameter(p), thr, 1e-12);
}

TEST_F(PsiLearn, LouderHissLearnsAHigherThreshold) {
    // Both use the default seed, so the noise is identical apart from a factor of ten in level.
    Hiss quiet(-70.0), loud(-50.0);
    learnOn(quiet);
    ASSERT_EQ(d.learnState(), PsiDenoiser::LearnIdle);
    const double thrQuiet = d.threshold();
    learnOn(loud);  // pressing LEARN again restarts from -2.1
    ASSERT_EQ(d.learnState(), PsiDenoiser::LearnIdle);
    EXPECT_GT(d.threshold(), thrQuiet);
}

TEST_F(PsiLearn, ThresholdMovesEverySampleWhileLearning) {
    Hiss hiss(-60.0);
    d.startLearning();
    double thr = d.threshold();
    for (int n = 0; n < 1000; ++n) {
        d.process(hiss());
        // Each sample must move the threshold by at least 0.00001, in either direction. The factor
        // 1 - 1e-9 absorbs the rounding of the subtraction, which is far smaller at thresholds of
        // this size.
        EXPECT_GE(std::fabs(d.threshold() - thr), 0.00001 * (1 - 1e-9));
        thr = d.threshold();
    }
    // Not calling process (the denoiser switched off) leaves learning pending.
    EXPECT_EQ(d.learnState(), PsiDenoiser::Learning);
    EXPECT_EQ(d.threshold(), thr);
}

}  // namespace
