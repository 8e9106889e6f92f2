// Crunch and Drive: the soft-clip element's closed-form current, the port
// coupling, the SoftClip switch and the Drive sine figures.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "ModelEval.h"
#include "StageDrive.h"
#include "stages/ClipperStage.h"
#include "stages/CrunchStage.h"
#include "stages/DriveStage.h"

using namespace stagedrive;

namespace {
// The Off coefficient is the larger of the two, so switching soft clip on lowers the element's
// small-signal gain.
constexpr double kOff = SoftClipElement::kInputGainOff;
constexpr double kOn = SoftClipElement::kInputGainOn;
}  // namespace

TEST(SoftClipCurrent, ReferenceValues) {
    const struct {
        double R, vLin, i, peak;  // peak < 0: not given
    } cases[] = {
        {kOff, 1.0, 1.999996, -1}, {kOff, 2.4, 4.799847, -1}, {kOff, 3.0, 4.899986, -1},
        {kOn, 1.0, 1.980198, -1},  {kOn, 3.0, 4.834125, 111.75},
    };
    // With this much gain the loop holds v + k·i near zero, so i settles close to −v/k until it
    // saturates. At 1.0 that limit is 2 and the Off row gives 1.999996; at 3.0 it would be 6,
    // which the element cannot deliver, and i stops at 4.899986.
    const double k = -0.5;
    for (const auto& c : cases)
        for (double sign : {1.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << "R " << c.R << " v_lin " << sign * c.vLin);
            SoftClipElement el;
            el.setInputGain(c.R);
            el.setCoupling(k);
            const double v = sign * c.vLin;
            const double i = el.current(v);
            EXPECT_NEAR(i, sign * c.i, 5e-7);
            // It solves i = g·S(R·(v_lin + k·i)).
            const double z = c.R * (v + k * i), w = el.knee;
            // S is linear up to the knee w and then bends towards ±1. At z = w the outer branch
            // gives (w − w²)/(1 − w) = w with slope 1, so value and slope both join without a
            // step.
            const double S = z > w ? (z - w * w) / (z + 1 - 2 * w)
                             : z < -w ? (z + w * w) / (1 - 2 * w - z) : z;
            EXPECT_NEAR(i, el.saturationCurrent * S, 1e-9);
            if (c.peak > 0) {
                // The peak is the gap between the solved current and what a purely linear element
                // would give at the same port voltage. For On at 3.0, v + k·i is 3 − 2.41706 =
                // 0.58294; times 200 that is 116.59, less 4.834 leaves 111.75.
                EXPECT_NEAR(std::fabs(i - el.transconductance() * (v + k * i)), c.peak, 0.005);
            }
        }
}

TEST(SoftClipCurrent, SaturatesAndStaysFinite) {
    for (double R : {kOff, kOn}) {
        SoftClipElement el;
        el.setInputGain(R);
        el.setCoupling(-0.37);
        for (double v : {1e3, 1e6, -1e6}) {
            const double i = el.current(v);
            EXPECT_TRUE(std::isfinite(i)) << v;
            // S approaches 1 from below, so saturationCurrent bounds the output however large the
            // input; equality is allowed for rounding.
            EXPECT_LE(std::fabs(i), el.saturationCurrent) << v;
            // A positive product requires a nonzero current with the sign of the input, which
            // rules out a wrong root of the closed form.
            EXPECT_GT(i * v, 0.0) << v;
        }
        // Zero must come back exactly, so silence adds no offset.
        EXPECT_EQ(el.current(0.0), 0.0);
    }
}

TEST(SoftClipStages, PortCouplingAt44k) {
    const struct {
        const char* stage;
        double beta, rd;
    } cases[] = {
        {"Crunch", 0.0, -0.53635}, {"Crunch", 0.5, -0.37405}, {"Crunch", 1.0, -0.036952},
        {"Drive", 0.0, -0.53534},  {"Drive", 0.5, -0.37221},  {"Drive", 1.0, -0.032571},
    };
    CrunchStage crunch;
    DriveStage drive;
    for (const auto& c : cases) {
        const bool isCrunch = c.stage[0] == 'C';
        // The cast gives both arms of the conditional the common type AmpStage&; two unrelated
        // derived types would not compile.
        AmpStage& s = isCrunch ? static_cast<AmpStage&>(crunch) : drive;
        s.update(kT1, c.beta);
        const PortSection2& p = isCrunch ? crunch.portSection() : drive.portSection();
        // The tolerance is relative because rd shrinks more than tenfold as beta goes to 1: for
        // −0.032571 it is about 1.6e-6, which still checks the last digits given.
        EXPECT_NEAR(p.rd, c.rd, std::fabs(c.rd) * 5e-5) << c.stage << " " << c.beta;
        EXPECT_DOUBLE_EQ(p.hd, 1.0) << c.stage << " " << c.beta;
        EXPECT_EQ(p.bd[0], 0.0);
        EXPECT_EQ(p.dd, 0.0);
    }
    // No junction, no curve: neither stage is a table clipper.
    static_assert(!std::is_base_of<ClipperStage2, CrunchStage>::value && !std::is_base_of<ClipperStage2, DriveStage>::value,
                  "the soft-clip stages carry no clip curve");
}

// The switch changes the element only: discrete terms stay, the display
// copy follows the argument of snapshot.
TEST(SoftClipStages, SwitchChangesElementNotSection) {
    DriveStage drive;
    drive.update(kT1, 0.5);
    // This has to be a copy: a reference would show the section after the switch and compare it
    // with itself.
    const PortSection2 before = drive.portSection();
    drive.setSoftClipCoefficient(kOn);
    EXPECT_EQ(drive.softClipCoefficient(), kOn);
    EXPECT_NEAR(drive.softClipTransconductance(), 200.0, 1e-9);
    EXPECT_EQ(drive.softClipTransconductance(), drive.softClipGain() * drive.softClipCoefficient());
    EXPECT_EQ(drive.portSection().rd, before.rd);
    EXPECT_EQ(drive.portSection().Ad[0][0], before.Ad[0][0]);
    // The element solves with its own copy of rd, so the two must stay equal or the closed form
    // would answer for a different loop.
    EXPECT_EQ(drive.element().coupling(), before.rd);

    const std::complex<float> z(std::cos(0.1f), std::sin(0.1f));
    drive.snapshot(drive.softClipTransconductance());
    const float on = drive.displayResponse(z);
    drive.setSoftClipCoefficient(kOff);
    // The display copy does not follow the switch by itself, so a new snapshot is needed before
    // the second reading.
    drive.snapshot(drive.softClipTransconductance());
    const float off = drive.displayResponse(z);
    EXPECT_GT(off, on);  // the closed loop gains less with the smaller element gain
}

// Display copies of both stages against the continuous linearized loop at
// the warped frequency, in single precision.
TEST(SoftClipStages, DisplayResponseMatchesLinearizedModel) {
    CrunchStage crunch;
    DriveStage drive;
    for (double T : {kT1, kT16})
        for (double R : {kOff, kOn})
            for (double beta : {0.0, 0.5, 1.0}) {
                // The coefficient is set before the snapshot, since the snapshot takes the
                // transconductance as it stands at that moment.
                crunch.setSoftClipCoefficient(R);
                drive.setSoftClipCoefficient(R);
                crunch.update(T, beta);
                drive.update(T, beta);
                crunch.snapshot(crunch.softClipTransconductance());
                drive.snapshot(drive.softClipTransconductance());
                for (double hz : {50.0, 1000.0, 10000.0}) {
                    SCOPED_TRACE(testing::Message() << "T " << T << " R " << R << " beta "
                                                    << beta << " " << hz << " Hz");
                    const std::complex<double> zd = modeleval::zAt(hz, T);
                    const std::complex<float> z(float(zd.real()), float(zd.imag()));
                    // One G serves both references, which holds only while Crunch and Drive have
                    // the same softClipGain; the coefficient R is set alike above.
                    const double G = crunch.softClipTransconductance();
                    // std::norm is the squared magnitude, so displayResponse is compared as a
                    // power. The 1e-3 allowed on the ratio is about 0.004 dB.
                    const double c = std::norm(modeleval::continuousLinearized(
                        crunch.portSection(), G, modeleval::warped(hz, T)));
                    const double d = std::norm(modeleval::continuousLinearized(
                        drive.portSection(), G, modeleval::warped(hz, T)));
                    EXPECT_NEAR(crunch.displayResponse(z) / c, 1.0, 1e-3);
                    EXPECT_NEAR(drive.displayResponse(z) / d, 1.0, 1e-3);
                }
            }
}

// 200 Hz sine through Drive at 0.5, 44.1 kHz x1, from rest; extremes
// between 50 and 100 ms (the loop's slow mode has not settled yet), and
// fully settled.
TEST(SoftClipStages, DriveSineFigures) {
    // At amplitude 0.01 the early and settled figures differ by about 0.0007, more than the
    // tolerance, so those rows really tell the two windows apart. At 1.0 saturation hides the slow
    // mode and the figures nearly coincide.
    const struct {
        double amp, R, early, settled, tol;
    } cases[] = {
        {0.01, kOff, 0.1347, 0.13397, 0.0002},
        {0.01, kOn, 0.1263, 0.12558, 0.0002},
        {1.0, kOff, 4.898, 4.898, 0.001},
        {1.0, kOn, 4.839, 4.8383, 0.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "amplitude " << c.amp << " R " << c.R);
        // Running a sine advances the stage's state, so each window gets its own stage starting
        // from rest.
        DriveStage a, b;
        for (DriveStage* d : {&a, &b}) {
            d->setSoftClipCoefficient(c.R);
            d->update(kT1, 0.5);
        }
        const Extremes early = sine(a, c.amp, 200, kT1, 0.1, 0.05);
        // The last two arguments are the end and start of the window in seconds: 1.4 to 1.5 s
        // covers 20 whole periods of 200 Hz.
        const Extremes late = sine(b, c.amp, 200, kT1, 1.5, 1.4);
        EXPECT_NEAR(std::max(early.maxOut, -early.minOut), c.early, c.tol);
        EXPECT_NEAR(std::max(late.maxOut, -late.minOut), c.settled, c.tol);
        if (c.amp < 0.1) {
            EXPECT_LT(late.maxPeak, 1e-6);  // the element stays linear
        }
    }
}
