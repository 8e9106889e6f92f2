// Continuous-model magnitudes of every stage against the reference tables
// (dB, junction current zero or element linearized), and the discretized
// models against the continuous ones at the bilinear-warped frequency.
#include <gtest/gtest.h>

#include <vector>

#include "ModelEval.h"
#include "stages/BuzzStage.h"
#include "stages/CrunchStage.h"
#include "stages/DriveStage.h"
#include "stages/LevelStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"
#include "stages/SpeakerResonanceStage.h"
#include "stages/SpeakerRollOffStage.h"

using namespace modeleval;

namespace {

// The tables depend on knob and frequency only, but update still needs a sample period, and this
// one serves them all.
constexpr double kT1 = 1.0 / 44100.0;
// The tables are rounded to two decimals, which alone can cost 0.005 dB; the limit of 0.01 dB is
// about 0.12 % in magnitude.
constexpr double kTolDb = 0.01;

// One knob setting of a reference table. Its figures are matched to the frequencies by position,
// so their order must follow the list given to checkTable.
struct MagnitudeRow {
    double beta;
    std::vector<double> dB;  // one per frequency of the table
};

// Response is called as response(beta, hz) and returns dB. The callbacks set the knob themselves
// on every call, so no row relies on the setting an earlier one left.
template <class Response>
void checkTable(const std::vector<double>& freqs, const std::vector<MagnitudeRow>& rows,
                Response response) {
    for (const MagnitudeRow& row : rows) {
        // A short row would be read past its end below. The assertion leaves only this function;
        // the calling test carries on after it.
        ASSERT_EQ(row.dB.size(), freqs.size());
        for (size_t j = 0; j < freqs.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "beta " << row.beta << ", " << freqs[j] << " Hz");
            EXPECT_NEAR(response(row.beta, freqs[j]), row.dB[j], kTolDb);
        }
    }
}

// The junction mode handed to each table clipper in this file. Nothing here writes it, so they are
// all built with false.
bool flag = false;

}  // namespace

// The pre-amp is compared at its output, through continuous; Buzz and Punch below are compared at
// the port voltage, through continuousPort.
TEST(ReferenceMagnitudes, Preamp) {
    PreampStage stage(flag);
    checkTable({50, 100, 1000, 5000, 10000},
               {{0, {-10.49, -10.18, -10.09, -10.26, -10.78}},
                {0.5, {-1.84, -0.83, -0.45, -0.86, -1.93}},
                {0.75, {2.41, 4.95, 6.24, 5.75, 4.47}},
                {1, {5.39, 11.38, 28.46, 30.49, 28.64}}},
               [&](double beta, double hz) {
                   // The knob must be set before portSection is read, because the section's terms
                   // follow from it.
                   stage.update(kT1, beta);
                   return dB(continuous(stage.portSection(), jw(hz)));
               });
}

TEST(ReferenceMagnitudes, BuzzToPortVoltage) {
    BuzzStage stage(flag);
    checkTable({50, 100, 300, 1000, 3000, 10000},
               {{0, {-20.72, -17.83, -10.45, -4.03, -2.49, -3.30}},
                {0.5, {-4.88, -4.39, -3.03, -2.46, -2.49, -3.47}},
                {1, {10.09, 9.29, 5.19, -0.55, -2.36, -3.59}}},
               [&](double beta, double hz) {
                   stage.update(kT1, beta);
                   return dB(continuousPort(stage.portSection(), jw(hz)));
               });
}

// The knob ends are nearly mirror images around a flat middle: at 1000 Hz the rows read -22.77,
// -0.16 and 21.02 dB. A swapped knob direction would show at once.
TEST(ReferenceMagnitudes, PunchToPortVoltage) {
    PunchStage stage(flag);
    checkTable({50, 100, 300, 1000, 3000, 10000},
               {{0, {-1.81, -4.94, -14.28, -22.77, -9.13, -2.17}},
                {0.5, {-0.03, -0.07, -0.12, -0.16, -0.36, -2.21}},
                {1, {1.76, 4.84, 14.06, 21.02, 8.48, 1.50}}},
               [&](double beta, double hz) {
                   stage.update(kT1, beta);
                   return dB(continuousPort(stage.portSection(), jw(hz)));
               });
}

// Small-signal tables, element linearized to G = g·R for both element gains.
template <class Stage>
void checkSmallSignal(const std::vector<MagnitudeRow>& off, const std::vector<MagnitudeRow>& on) {
    // One stage serves both element gains; only its coefficient changes between the two cases.
    Stage stage;
    const std::vector<double> freqs{50, 100, 1000, 5000, 10000};
    struct Case {
        double R;
        const std::vector<MagnitudeRow>* rows;
    } cases[] = {{SoftClipElement::kInputGainOff, &off}, {SoftClipElement::kInputGainOn, &on}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "R " << c.R);
        // The coefficient has to be in place before the transconductance is read, since G is
        // formed from it. It is set once per case, so it must also survive the update calls made
        // for every point.
        stage.setSoftClipCoefficient(c.R);
        const double G = stage.softClipTransconductance();
        checkTable(freqs, *c.rows, [&](double beta, double hz) {
            stage.update(kT1, beta);
            // G stands in for the element, which closes the loop from port voltage to port current
            // as a plain gain and leaves a linear model with a defined response.
            return dB(continuousLinearized(stage.portSection(), G, jw(hz)));
        });
    }
}

// The first table belongs to kInputGainOff, the second to kInputGainOn. The second lies lower
// everywhere, and the gap widens with the gain: at 5000 Hz it is 0.09 dB at knob 0 but 2.59 dB at
// knob 1.
TEST(ReferenceMagnitudes, CrunchSmallSignal) {
    checkSmallSignal<CrunchStage>({{0, {8.54, 12.88, 16.61, 9.96, 5.48}},
                                   {0.5, {8.41, 13.55, 21.61, 14.92, 9.81}},
                                   {1, {8.02, 13.49, 32.36, 37.08, 34.17}}},
                                  {{0, {8.46, 12.74, 16.33, 9.87, 5.42}},
                                   {0.5, {8.35, 13.43, 21.11, 14.78, 9.74}},
                                   {1, {7.97, 13.43, 31.28, 34.49, 32.64}}});
}

// The order of the tables is the same as for Crunch. At knob 1 and 1000 Hz the two element gains
// differ by 46.06 - 40.17 = 5.89 dB, so exchanged tables cannot pass.
TEST(ReferenceMagnitudes, DriveSmallSignal) {
    checkSmallSignal<DriveStage>({{0, {17.39, 17.38, 16.59, 9.86, 5.40}},
                                  {0.5, {22.56, 22.56, 21.76, 14.77, 9.66}},
                                  {1, {44.03, 45.97, 46.06, 38.96, 33.50}}},
                                 {{0, {17.07, 17.07, 16.32, 9.77, 5.35}},
                                  {0.5, {22.00, 22.00, 21.28, 14.64, 9.59}},
                                  {1, {39.55, 40.15, 40.17, 37.00, 32.82}}});
}

// The sections run in series, so their complex responses multiply, and the level is taken once
// from the product. It works for both speaker stages because each offers the same three section
// getters.
template <class Stage>
double speakerDb(Stage& stage, double beta, double hz) {
    stage.update(kT1, beta);
    const cd s = jw(hz);
    return dB(continuous(stage.firstSection(), s) * continuous(stage.middleSection(), s) *
              continuous(stage.lastSection(), s));
}

// At knob 0 the roll-off is the same -3.38 dB at every frequency, a plain gain of about 0.68,
// while the resonance stage at knob 1 dips to -22.73 dB at 1000 Hz and climbs to -8.32 dB at 5000
// Hz.
TEST(ReferenceMagnitudes, SpeakerCascades) {
    const std::vector<double> freqs{50, 100, 200, 500, 1000, 2000, 5000, 10000};
    SpeakerResonanceStage reso;
    checkTable(freqs,
               {{0, {-18.06, -17.80, -17.24, -16.21, -15.81, -15.68, -15.64, -15.63}},
                {0.5, {-7.27, -8.37, -10.93, -15.30, -16.83, -14.97, -10.19, -16.17}},
                {1, {-4.54, -6.96, -11.42, -19.28, -22.73, -17.63, -8.32, -18.99}}},
               [&](double beta, double hz) { return speakerDb(reso, beta, hz); });
    SpeakerRollOffStage roll;
    checkTable(freqs,
               {{0, {-3.38, -3.38, -3.38, -3.38, -3.38, -3.38, -3.38, -3.38}},
                {0.5, {-2.28, -3.10, -4.22, -5.02, -5.19, -5.29, -6.76, -15.22}},
                {1, {-1.58, -3.10, -4.87, -6.01, -6.26, -6.86, -15.71, -30.69}}},
               [&](double beta, double hz) { return speakerDb(roll, beta, hz); });
}

TEST(ReferenceMagnitudes, Level) {
    LevelStage stage;
    // Columns: DC, 100 Hz, 1, 5, 10, 20 kHz, then d (the gain above the pole);
    // DC and 100 Hz differ by less than the 0.01 dB the figures resolve.
    const double kAbovePole = -1.0;
    checkTable({0, 100, 1000, 5000, 10000, 20000, kAbovePole},
               {{0, {-26.96, -26.96, -26.96, -26.96, -26.96, -26.96, -26.96}},
                {0.25, {-6.72, -6.72, -6.73, -7.01, -7.73, -9.32, -12.50}},
                {0.5, {-0.96, -0.96, -0.98, -1.30, -2.13, -4.04, -8.65}},
                {0.75, {4.09, 4.09, 4.08, 3.72, 2.80, 0.54, -6.50}},
                {1, {13.21, 13.21, 13.19, 12.81, 11.79, 9.21, -4.40}}},
               [&](double beta, double hz) {
                   stage.update(kT1, beta);
                   const FirstOrderSection& s = stage.levelSection();
                   // The marker has to be caught before jw sees it: -1 would otherwise be
                   // evaluated as a frequency of 1 Hz and give nearly the DC figure. The gain far
                   // above the pole is d, because the term c·b/(s - a) dies away as s grows.
                   if (hz == kAbovePole) return dB(cd(s.d));
                   return dB(continuous(s, jw(hz)));
               });
}

// ---- Discrete against continuous at the warped frequency, all stages ----

namespace {

// The 44.1 kHz rate at one, four and sixteen times, and 96 kHz as a rate outside that family.
const double kPeriods[] = {1.0 / 44100.0, 1.0 / (44100.0 * 4), 1.0 / (44100.0 * 16),
                           1.0 / 96000.0};
const double kBetas[] = {0.0, 0.3, 0.75, 1.0};
// All of these must stay below half the lowest rate, 22050 Hz, where the warped frequency runs off
// to infinity. At 15000 Hz and 44.1 kHz the bilinear rule (2/T)·tan(pi·f·T) already moves the
// point to about 25.6 kHz.
const double kFreqs[] = {20, 200, 1000, 5000, 15000};

// Relative agreement of complex responses.
void expectClose(cd discreteH, cd continuousH) {
    // The difference is taken between complex values, so a phase error counts as much as a
    // magnitude error. Dividing by the continuous magnitude keeps the limit equally strict in deep
    // cuts and high boosts.
    EXPECT_NEAR(std::abs(discreteH - continuousH) / std::abs(continuousH), 0.0, 1e-6)
        << "discrete " << discreteH << " continuous " << continuousH;
}

// Runs 4 periods x 4 knob settings x 5 frequencies = 80 checks. The check receives T and hz but no
// knob, since the stage it captured has already been updated.
template <class Stage, class Check>
void forAllSettings(Stage& stage, Check check) {
    for (double T : kPeriods)
        for (double beta : kBetas) {
            // The discrete terms depend on both T and the knob, so this comes before any check
            // reads a section; the frequencies need no further update.
            stage.update(T, beta);
            for (double hz : kFreqs) {
                SCOPED_TRACE(testing::Message() << "T " << T << " beta " << beta << " " << hz
                                                << " Hz");
                check(T, hz);
            }
        }
}

}  // namespace

// The bilinear transform is exact at the warped frequency, so discrete and continuous responses
// must agree there to rounding, not just approximately. For the pre-amp both the output and the
// port voltage are compared.
TEST(BilinearWarping, ClipperStagesOutputAndPort) {
    PreampStage pre(flag);
    forAllSettings(pre, [&](double T, double hz) {
        expectClose(discrete(pre.portSection(), zAt(hz, T)),
                    continuous(pre.portSection(), warped(hz, T)));
        expectClose(discretePort(pre.portSection(), zAt(hz, T)),
                    continuousPort(pre.portSection(), warped(hz, T)));
    });
    BuzzStage buzz(flag);
    forAllSettings(buzz, [&](double T, double hz) {
        expectClose(discretePort(buzz.portSection(), zAt(hz, T)),
                    continuousPort(buzz.portSection(), warped(hz, T)));
    });
    PunchStage punch(flag);
    forAllSettings(punch, [&](double T, double hz) {
        expectClose(discretePort(punch.portSection(), zAt(hz, T)),
                    continuousPort(punch.portSection(), warped(hz, T)));
    });
}

// The port current's paths (ed, fd, rd): from i to y and from i to v.
TEST(BilinearWarping, PortCurrentPaths) {
    PreampStage pre(flag);
    forAllSettings(pre, [&](double T, double hz) {
        // The transfer helper takes input column, output row and direct term in that order. With e
        // in the column's place the port current becomes the input; row c with f then reads the
        // output, and row g with r reads the port voltage.
        const PortSection2& s = pre.portSection();
        expectClose(transfer(2, &s.Ad[0][0], s.ed, s.cd, s.fd, zAt(hz, T)),
                    transfer(2, &s.A[0][0], s.e, s.c, s.f, warped(hz, T)));
        expectClose(transfer(2, &s.Ad[0][0], s.ed, s.gd, s.rd, zAt(hz, T)),
                    transfer(2, &s.A[0][0], s.e, s.g, s.r, warped(hz, T)));
    });
    PunchStage punch(flag);
    forAllSettings(punch, [&](double T, double hz) {
        // The three-state section passes its matrix as a pointer to the first element, so the size
        // given must match the section. Only the path from current to port voltage is compared
        // here.
        const PortSection3& s = punch.portSection();
        expectClose(transfer(3, &s.Ad[0][0], s.ed, s.gd, s.rd, zAt(hz, T)),
                    transfer(3, &s.A[0][0], s.e, s.g, s.r, warped(hz, T)));
    });
}

TEST(BilinearWarping, SoftClipStagesLinearized) {
    CrunchStage crunch;
    DriveStage drive;
    for (double R : {SoftClipElement::kInputGainOff, SoftClipElement::kInputGainOn}) {
        // Both stages get the same coefficient, which is what lets the single G read below serve
        // them both.
        crunch.setSoftClipCoefficient(R);
        drive.setSoftClipCoefficient(R);
        const double G = crunch.softClipTransconductance();
        // Discrete loop closed with x' = G/(1 - G·rd), as the display copy is built.
        auto closedDiscrete = [G](const PortSection2& s, cd z) {
            // With i = G·v and v = gd·x + hd·u + rd·i, solving for the current gives i = G/(1 -
            // G·rd)·(gd·x + hd·u). For G = -0.5 and rd = 1 the factor is -0.5/1.5 = -1/3.
            const double x = G / (1.0 - G * s.rd);
            double A[2][2], b[2], c[2];
            for (int i = 0; i < 2; ++i) {
                // Putting that current back into the state and output equations adds it through ed
                // to Ad and bd, and through fd to cd and dd. Each added term is thus a product of
                // one way in, gd or hd, and one way out, ed or fd.
                for (int j = 0; j < 2; ++j) A[i][j] = s.Ad[i][j] + x * s.ed[i] * s.gd[j];
                b[i] = s.bd[i] + x * s.hd * s.ed[i];
                c[i] = s.cd[i] + x * s.fd * s.gd[i];
            }
            return transfer(2, &A[0][0], b, c, s.dd + x * s.fd * s.hd, z);
        };
        forAllSettings(crunch, [&](double T, double hz) {
            expectClose(closedDiscrete(crunch.portSection(), zAt(hz, T)),
                        continuousLinearized(crunch.portSection(), G, warped(hz, T)));
        });
        forAllSettings(drive, [&](double T, double hz) {
            expectClose(closedDiscrete(drive.portSection(), zAt(hz, T)),
                        continuousLinearized(drive.portSection(), G, warped(hz, T)));
        });
    }
}

// Each section is compared by itself, so an error in one cannot be cancelled by another, as it
// could in the product of the cascade.
TEST(BilinearWarping, LinearStages) {
    SpeakerResonanceStage reso;
    forAllSettings(reso, [&](double T, double hz) {
        expectClose(discrete(reso.firstSection(), zAt(hz, T)),
                    continuous(reso.firstSection(), warped(hz, T)));
        expectClose(discrete(reso.middleSection(), zAt(hz, T)),
                    continuous(reso.middleSection(), warped(hz, T)));
        expectClose(discrete(reso.lastSection(), zAt(hz, T)),
                    continuous(reso.lastSection(), warped(hz, T)));
    });
    SpeakerRollOffStage roll;
    forAllSettings(roll, [&](double T, double hz) {
        expectClose(discrete(roll.firstSection(), zAt(hz, T)),
                    continuous(roll.firstSection(), warped(hz, T)));
        expectClose(discrete(roll.middleSection(), zAt(hz, T)),
                    continuous(roll.middleSection(), warped(hz, T)));
        expectClose(discrete(roll.lastSection(), zAt(hz, T)),
                    continuous(roll.lastSection(), warped(hz, T)));
    });
    LevelStage level;
    forAllSettings(level, [&](double T, double hz) {
        expectClose(discrete(level.levelSection(), zAt(hz, T)),
                    continuous(level.levelSection(), warped(hz, T)));
    });
}

// Display copies (single precision) against the continuous models at the
// warped frequency; the response is a squared magnitude.
TEST(DisplayResponse, MatchesContinuousModels) {
    PreampStage pre(flag);
    BuzzStage buzz(flag);
    PunchStage punch(flag);
    SpeakerResonanceStage reso;
    SpeakerRollOffStage roll;
    LevelStage level;
    // Only the longest and the shortest of the oversampled periods are used; at the short one the
    // poles lie closest to z = 1, where single precision loses the most.
    for (double T : {kT1, 1.0 / (44100.0 * 16)})
        for (double beta : {0.0, 0.5, 1.0}) {
            pre.update(T, beta);
            buzz.update(T, beta);
            punch.update(T, beta);
            reso.update(T, beta);
            roll.update(T, beta);
            level.update(T, beta);
            // displayResponse reads the copy taken here, so every stage needs its snapshot after
            // the update and before the comparison.
            pre.snapshot();
            buzz.snapshot();
            punch.snapshot();
            reso.snapshot();
            roll.snapshot();
            level.snapshot();
            for (double hz : {50.0, 1000.0, 10000.0}) {
                SCOPED_TRACE(testing::Message() << "T " << T << " beta " << beta << " " << hz
                                                << " Hz");
                const cd zd = zAt(hz, T);
                // The point is computed in double and rounded once, so the float error under test
                // comes from the display path and this single rounding.
                const std::complex<float> z(float(zd.real()), float(zd.imag()));
                const cd s = warped(hz, T);
                // The wanted values are std::norm, the squared magnitude, to match what
                // displayResponse returns: a gain of 2 appears as 4.
                const struct {
                    const char* stage;
                    float got;
                    double want;
                } rows[] = {
                    {"pre-amp", pre.displayResponse(z), std::norm(continuous(pre.portSection(), s))},
                    {"Buzz", buzz.displayResponse(z), std::norm(continuousPort(buzz.portSection(), s))},
                    {"Punch", punch.displayResponse(z),
                     std::norm(continuousPort(punch.portSection(), s))},
                    {"resonance", reso.displayResponse(z),
                     std::norm(continuous(reso.firstSection(), s) *
                               continuous(reso.middleSection(), s) *
                               continuous(reso.lastSection(), s))},
                    {"roll-off", roll.displayResponse(z),
                     std::norm(continuous(roll.firstSection(), s) *
                               continuous(roll.middleSection(), s) *
                               continuous(roll.lastSection(), s))},
                    {"level", level.displayResponse(z), std::norm(continuous(level.levelSection(), s))},
                };
                // The ratio makes the limit relative; 1e-3 on a squared magnitude is about 0.004
                // dB.
                for (const auto& r : rows) EXPECT_NEAR(r.got / r.want, 1.0, 1e-3) << r.stage;
            }
        }
}

// The display copy changes only at snapshot.
TEST(DisplayResponse, ReadsOnlyTheSnapshot) {
    LevelStage level;
    level.update(kT1, 1.0);
    level.snapshot();
    // z = 1 is DC, where the level stage's two knob ends lie furthest apart: a squared gain of
    // about 20.9 at full knob against 0.002 at zero.
    const std::complex<float> z(1.0f, 0.0f);
    const float loud = level.displayResponse(z);
    level.update(kT1, 0.0);
    // Equality is exact because an update without a snapshot must leave the copy untouched.
    EXPECT_EQ(level.displayResponse(z), loud);
    level.snapshot();
    EXPECT_LT(level.displayResponse(z), loud);
}
