// The PSI denoiser as the user meets it: through the plug-in's parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

// Runs the denoiser inside the whole plug-in effect, one sample per process call, and judges it by
// the gain the engine reports after each. The fixture's play method feeds a stereo signal, checks
// the right output against that gain and returns the gains, which the tests average over chosen
// windows. Parameter changes reach the engine through process, so a test has to play at least one
// sample before reading their effect.
constexpr double kRate = 44100.0;

class DenoiserInEngine : public ::testing::Test {
protected:
    DenoiserInEngine() : fx(std::make_unique<PreampEffect>()) {
        fx->parameters().set(16, 1.0f);  // PSI_En; the chain stays bypassed so output = input x gain
        fx->parameters().set(13, 1.0f);
    }

    // Plays n samples of a signal and answers the gains seen, one per sample.
    template <typename Signal>
    std::vector<double> play(int n, Signal signal) {
        std::vector<double> gains;
        gains.reserve(n);
        std::vector<double> l(1), r(1);
        // t outlives the call, so consecutive plays continue one signal instead of restarting it.
        for (int i = 0; i < n; ++i, ++t) {
            l[0] = signal(t);
            r[0] = 0.5 * l[0];
            double* in[2] = {l.data(), r.data()};
            double out0, out1;
            double* out[2] = {&out0, &out1};
            // Blocks of one sample make the gain read next the one applied to this very sample.
            fx->process(in, out, 1);
            gains.push_back(engine().denoiserGain);
            if (l[0] == 0.0) continue;
            EXPECT_DOUBLE_EQ(out1, 0.5 * l[0] * engine().denoiserGain);
        }
        return gains;
    }
    // Each call advances the generator, whatever n is, so a signal must call it once per sample.
    // Seed 0 gives -amplitude; the largest seed stays just below +amplitude.
    double hiss(int64_t n, double amplitude) {
        seed = seed * 1664525u + 1013904223u;
        (void)n;
        return amplitude * (static_cast<double>(seed) / 2147483648.0 - 1.0);
    }
    // The window is [from, to) and must not be empty, or the division is 0/0.
    static double mean(const std::vector<double>& v, size_t from, size_t to) {
        double s = 0.0;
        for (size_t i = from; i < to; ++i) s += v[i];
        return s / static_cast<double>(to - from);
    }
    PreampEngine& engine() { return fx->engine(); }

    std::unique_ptr<PreampEffect> fx;
    int64_t t = 0;
    uint32_t seed = 12345;
};

TEST_F(DenoiserInEngine, NotePassesThenTheGateClosesOnTheHiss) {
    fx->parameters().set(17, 0.75f);  // a threshold above a -60 dBFS hiss
    const double hissLevel = 0.001;
    auto gains = play(static_cast<int>(4 * kRate), [&](int64_t n) {
        const double s = n / kRate;
        const double note = 0.5 * std::exp(-s * 3.0) *
                            (std::sin(2 * M_PI * 196 * s) + 0.4 * std::sin(2 * M_PI * 392 * s));
        return note + hiss(n, hissLevel);
    });
    // Between 0.05 s and 0.3 s the note's envelope falls from about 0.43 to 0.20, far above the
    // hiss; by 3.5 s it is near 0.000014, well under the hiss of 0.001.
    const double during = mean(gains, static_cast<size_t>(0.05 * kRate), static_cast<size_t>(0.3 * kRate));
    const double after = mean(gains, static_cast<size_t>(3.5 * kRate), gains.size());
    EXPECT_GT(during, 0.8);
    EXPECT_LT(during, 1.25);
    EXPECT_LT(after, 0.1) << "the note has faded into the hiss";
}

TEST_F(DenoiserInEngine, LearnOnHissSettlesAtTheTargetAndMapsBackToTheParameter) {
    play(static_cast<int>(0.2 * kRate), [&](int64_t n) { return hiss(n, 0.001); });
    engine().denoiser.startLearning();
    EXPECT_EQ(engine().denoiser.threshold(), -2.1);
    int samples = 0;
    // Steps of 10 ms, capped at 10 s of signal so that a learn that never ends fails the assertion
    // below instead of hanging.
    while (engine().denoiser.learnState() == PsiDenoiser::Learning && samples < 10 * kRate) {
        play(441, [&](int64_t n) { return hiss(n, 0.001); });
        samples += 441;
    }
    ASSERT_EQ(engine().denoiser.learnState(), PsiDenoiser::LearnIdle) << "learning ends by itself";
    const double learnt = engine().denoiser.threshold();
    EXPECT_GE(learnt, -2.1);
    EXPECT_LE(learnt, 1.247);

    auto gains = play(static_cast<int>(kRate), [&](int64_t n) { return hiss(n, 0.001); });
    // The target gain is 10^-1.7, about 0.02; the mean may miss it by 15 percent.
    EXPECT_NEAR(mean(gains, 0, gains.size()) / std::pow(10.0, -1.7), 1.0, 0.15);

    // The editor writes the learnt threshold back as PSI_Thr; the hand-off maps it home.
    const float p = static_cast<float>(PsiDenoiser::parameterFromThreshold(learnt));
    fx->parameters().set(17, p);
    // One silent sample is enough to hand the parameter over; the tolerance covers the rounding to
    // float.
    play(1, [](int64_t) { return 0.0; });
    EXPECT_NEAR(engine().denoiser.threshold(), learnt, 1e-6);
}

TEST_F(DenoiserInEngine, SwitchedOffTheGainIsOneAndAPendingLearnStandsStill) {
    play(static_cast<int>(0.1 * kRate), [&](int64_t n) { return hiss(n, 0.001); });
    engine().denoiser.startLearning();
    play(2000, [&](int64_t n) { return hiss(n, 0.001); });
    ASSERT_EQ(engine().denoiser.learnState(), PsiDenoiser::Learning);

    fx->parameters().set(16, 0.0f);
    // This sample carries the switch-off to the engine, so the threshold read next is already the
    // frozen one.
    play(1, [&](int64_t n) { return hiss(n, 0.001); });
    const double frozen = engine().denoiser.threshold();
    auto gains = play(static_cast<int>(kRate), [&](int64_t n) { return hiss(n, 0.001); });
    for (double g : gains) ASSERT_EQ(g, 1.0);
    EXPECT_EQ(engine().denoiser.threshold(), frozen);
    EXPECT_EQ(engine().denoiser.learnState(), PsiDenoiser::Learning);

    fx->parameters().set(16, 1.0f);
    play(2000, [&](int64_t n) { return hiss(n, 0.001); });
    EXPECT_NE(engine().denoiser.threshold(), frozen) << "learning resumes";
}

}  // namespace
