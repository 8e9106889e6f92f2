// Speaker and level stages: discrete terms, resonance, linearity, peaks.
#include <gtest/gtest.h>

#include <cmath>

#include "StageDrive.h"
#include "stages/LevelStage.h"
#include "stages/SpeakerResonanceStage.h"
#include "stages/SpeakerRollOffStage.h"

using namespace stagedrive;

// The settled gain these terms give, dd + cd·bd/(1 - Ad) = 2.713745 + 1.97868/1.0626993 = 4.576,
// is 13.21 dB.
TEST(LevelStage, DiscreteTermsAtFullKnob) {
    LevelStage level;
    level.update(kT1, 1.0);
    const FirstOrderSection& s = level.levelSection();
    const struct {
        const char* term;
        double got, want;
    } rows[] = {
        {"Ad", s.Ad, -0.0626993}, {"bd", s.bd, 4.222087}, {"cd", s.cd, 0.468650},
        {"dd", s.dd, 2.713745},
    };
    for (const auto& r : rows) EXPECT_NEAR(r.got, r.want, 5e-7) << r.term;
}

TEST(LevelStage, ZeroKnobIsAConstantGain) {
    LevelStage level;
    level.update(kT1, 0.0);
    // With b at zero the input never reaches the state, so the output is d·u alone.
    EXPECT_EQ(level.levelSection().b, 0.0);
    const double gain = 55000.0 / 1225213.0;
    // This is about 0.0449, or -26.96 dB.
    EXPECT_DOUBLE_EQ(level.levelSection().d, gain);
    const Trace t = run(level, sineSamples(0.9, 3000, kT1, 200));
    for (size_t j = 0; j < t.out.size(); ++j)
        EXPECT_NEAR(t.out[j], gain * 0.9 * std::sin(2 * kPi * 3000 * j * kT1), 1e-15) << j;
}

TEST(LevelStage, PeakIsExcessOverFullScale) {
    // At knob 0 the output is gain·u at once, so the input sets the output.
    LevelStage level;
    level.update(kT1, 0.0);
    const double gain = level.levelSection().dd;
    const struct {
        double out, peak;
    } cases[] = {{1.2, 0.2}, {-1.2, 0.2}, {1.0, 0.0}, {0.5, -0.5}, {-0.25, -0.75}, {0.0, -1.0}};
    // The peak is |output| - 1, so it ignores the sign and goes negative below full scale: -1.2
    // gives 0.2, 0.5 gives -0.5.
    for (const auto& c : cases) {
        StageFrame f;
        f.input = c.out / gain;
        level.process(f);
        EXPECT_NEAR(f.output, c.out, 1e-12);
        EXPECT_NEAR(f.peak, c.peak, 1e-12) << c.out;
    }
}

// The first section's natural frequency is fixed; its damping falls with the knob.
TEST(SpeakerResonance, FixedNaturalFrequency) {
    const struct {
        double beta, damping;  // damping < 0: not given
    } cases[] = {{0.001, -1}, {0.25, -1}, {0.5, 0.490}, {0.75, -1}, {1.0, 0.298}};
    SpeakerResonanceStage reso;
    for (const auto& c : cases) {
        reso.update(kT1, c.beta);
        const auto& A = reso.firstSection().A;
        // The determinant of a 2x2 state matrix is the product of its poles, wn², and minus its
        // trace is 2·damping·wn. Both figures therefore come from A alone.
        const double det = A[0][0] * A[1][1] - A[0][1] * A[1][0];
        const double wn = std::sqrt(det);
        EXPECT_NEAR(wn / (2 * kPi), 5300, 50) << c.beta;
        if (c.damping > 0) {
            EXPECT_NEAR(-(A[0][0] + A[1][1]) / (2 * wn), c.damping, 5e-4) << c.beta;
        }
    }
}

TEST(SpeakerStages, OutputIsLinearAndWritesNoPeak) {
    SpeakerResonanceStage reso1, reso2;
    SpeakerRollOffStage roll1, roll2;
    // The casts give the braced list one element type; pointers to different stage classes would
    // not deduce.
    for (AmpStage* s : {static_cast<AmpStage*>(&reso1), static_cast<AmpStage*>(&reso2),
                        static_cast<AmpStage*>(&roll1), static_cast<AmpStage*>(&roll2)})
        s->update(kT4, 0.6);
    std::vector<double> u = sineSamples(0.7, 440, kT4, 3000), u2(u.size());
    for (size_t j = 0; j < u.size(); ++j) u2[j] = 2 * u[j];
    const struct {
        AmpStage& one;
        AmpStage& two;
    } pairs[] = {{reso1, reso2}, {roll1, roll2}};
    // Each pair holds two fresh stages with the same settings, so the doubled input is the only
    // difference between the runs.
    for (const auto& p : pairs) {
        const Trace a = run(p.one, u), b = run(p.two, u2);
        double scale = 0.0;
        for (size_t j = 0; j < u.size(); ++j) {
            EXPECT_NEAR(b.out[j], 2 * a.out[j], 1e-12 * (1 + std::fabs(a.out[j]))) << j;
            scale = std::max(scale, std::fabs(a.out[j]));
            EXPECT_EQ(a.peak[j], 0.0);  // untouched: the frame's initial value
        }
        // An output stuck at zero would pass the doubling check, so the trace must also reach a
        // real level.
        EXPECT_GT(scale, 0.05);
    }
}
