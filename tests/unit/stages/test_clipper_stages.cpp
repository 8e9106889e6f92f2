// Pre-amp, Buzz and Punch: port coupling, curve policy and clipping figures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "StageDrive.h"
#include "stages/BuzzStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"

using namespace stagedrive;

namespace {

enum class Kind { Preamp, Buzz, Punch };

const char* name(Kind k) {
    return k == Kind::Preamp ? "pre-amp" : k == Kind::Buzz ? "Buzz" : "Punch";
}

// One curve stage behind the base class, with its own junction flag.
struct CurveStage {
    // Each stage is bound to this object's flag, not to a copy of its value, so a test can set
    // asymmetric after construction and the stage follows it.
    explicit CurveStage(Kind kind) {
        switch (kind) {
            case Kind::Preamp: stage = std::make_unique<PreampStage>(asymmetric); break;
            case Kind::Buzz: stage = std::make_unique<BuzzStage>(asymmetric); break;
            case Kind::Punch: stage = std::make_unique<PunchStage>(asymmetric); break;
        }
    }
    // The kinds are built on two clipper base classes with no common access to the curve, so both
    // are tried. The second cast is used unchecked: a new kind must derive from one of the two.
    const ClipCurve& curve() const {
        if (auto* p = dynamic_cast<const ClipperStage2*>(stage.get())) return p->clipCurve();
        return dynamic_cast<const ClipperStage3*>(stage.get())->clipCurve();
    }
    // The discrete port coupling of the current model, the same quantity that ClipCurve::fill
    // takes.
    double rd() const {
        if (auto* p = dynamic_cast<const ClipperStage2*>(stage.get())) return p->portSection().rd;
        return dynamic_cast<const ClipperStage3*>(stage.get())->portSection().rd;
    }
    // Declared before stage, so it is initialised before the stage binds to it and destroyed after
    // the stage.
    bool asymmetric = false;
    std::unique_ptr<AmpStage> stage;
};

const Kind kKinds[] = {Kind::Preamp, Kind::Buzz, Kind::Punch};

// Uses a new stage each time, so the result depends only on period and knob. That makes it a
// reference for stages that have been through several updates.
double rdAt(Kind kind, double T, double beta) {
    CurveStage s(kind);
    s.stage->update(T, beta);
    return s.rd();
}

}  // namespace

TEST(PortCoupling, PositiveAtEveryKnobAndPeriod) {
    for (Kind kind : kKinds)
        for (double T : {kT1, kT4, kT16, 1.0 / 48000, 1.0 / (96000.0 * 16)})
            for (double beta = 0.0; beta <= 1.0 + 1e-9; beta += 0.125)
                EXPECT_GT(rdAt(kind, T, beta), 0.0) << name(kind) << " T " << T << " beta " << beta;
}

TEST(PortCoupling, PreampTrends) {
    // Falls as the oversampling factor rises, by about 2.5 at x4 and 8.5 at x16.
    const double r1 = rdAt(Kind::Preamp, kT1, 0.75);
    // The coupling at x1 divided by that at x4, so a larger ratio means a smaller coupling at the
    // higher rate.
    EXPECT_NEAR(r1 / rdAt(Kind::Preamp, kT4, 0.75), 2.5, 0.15);
    EXPECT_NEAR(r1 / rdAt(Kind::Preamp, kT16, 0.75), 8.5, 0.5);
    // Rises with the knob at every period.
    for (double T : {kT1, kT4, kT16})
        for (double beta = 0.0; beta < 1.0; beta += 0.125)
            EXPECT_LT(rdAt(Kind::Preamp, T, beta), rdAt(Kind::Preamp, T, beta + 0.125))
                << "T " << T << " beta " << beta;
}

TEST(PortCoupling, BuzzNearlyConstantPunchSmallerAtTheEnds) {
    for (double T : {kT1, kT4, kT16}) {
        double lo = 1e300, hi = 0.0;
        // 0.05 has no exact binary form and its rounding adds up, so the small margin keeps the
        // last position, 1.0, in the sweep.
        for (double beta = 0.0; beta <= 1.0 + 1e-9; beta += 0.05) {
            const double r = rdAt(Kind::Buzz, T, beta);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        EXPECT_LT(hi / lo, 1.02) << "T " << T;
    }
    // Punch at x1: the middle's rd is about 9.3 and 6.4 times that at the ends.
    const double mid = rdAt(Kind::Punch, kT1, 0.5);
    EXPECT_NEAR(mid / rdAt(Kind::Punch, kT1, 0.0), 9.3, 0.1);
    EXPECT_NEAR(mid / rdAt(Kind::Punch, kT1, 1.0), 6.4, 0.1);
    // At the higher factors only the order is checked, not the ratios.
    for (double T : {kT4, kT16}) {
        EXPECT_GT(rdAt(Kind::Punch, T, 0.5), rdAt(Kind::Punch, T, 0.0)) << T;
        EXPECT_GT(rdAt(Kind::Punch, T, 0.5), rdAt(Kind::Punch, T, 1.0)) << T;
    }
}

// Curves are refilled once per stage when the period changes, never for a knob.
TEST(CurvePolicy, RefillOnlyOnPeriodChange) {
    // The fills column is a running total over the whole sequence, so the steps depend on their
    // order. "Back to x1" counts a fifth fill although kT1 was used at the start, because a stage
    // keeps only its latest curve.
    const struct {
        const char* step;
        double T, beta;
        unsigned fills;
    } steps[] = {
        {"first update fills", kT1, 0.5, 1},
        {"knob change", kT1, 0.9, 1},
        {"knob to an end", kT1, 0.0, 1},
        {"oversampling x4", kT4, 0.0, 2},
        {"knob change at x4", kT4, 1.0, 2},
        {"same period again", kT4, 1.0, 2},
        {"oversampling x16", kT16, 0.3, 3},
        {"new sample rate", 1.0 / (48000.0 * 16), 0.3, 4},
        {"back to x1", kT1, 0.3, 5},
    };
    for (Kind kind : kKinds) {
        CurveStage s(kind);
        for (const auto& st : steps) {
            // The same stage goes through all the steps. Filling the curve uses the model at knob
            // 0.75, so update has to end with the section set for the requested knob, whether or
            // not it refilled.
            s.stage->update(st.T, st.beta);
            EXPECT_EQ(s.curve().fillCount(), st.fills) << name(kind) << ": " << st.step;
            // The section holds the actual knob's model afterwards.
            EXPECT_EQ(s.rd(), rdAt(kind, st.T, st.beta)) << name(kind) << ": " << st.step;
        }
    }
}

TEST(CurvePolicy, CurveIsForKnob075AtThePeriod) {
    for (Kind kind : kKinds) {
        CurveStage s(kind);
        // Knob 0.2 lies away from 0.75, so a curve filled from the current knob's coupling would
        // not match.
        s.stage->update(kT4, 0.2);
        ClipCurve expected;
        expected.fill(rdAt(kind, kT4, 0.75));
        for (int j = 0; j < ClipCurve::kSize; j += 97)
            EXPECT_EQ(s.curve().entry(j), expected.entry(j)) << name(kind) << j;
        EXPECT_EQ(s.curve().slopeHigh, expected.slopeHigh) << name(kind);
    }
}

// 200 Hz sine at 44.1 kHz x1, knob 0.5; extremes once settled.
TEST(ClippingFigures, PreampSine) {
    // At amplitude 10 the junction conducts, and Asymm brings only the negative limit in, from
    // -4.764 to -3.39. At amplitude 1 it stays off, so both Asymm settings give the same figures.
    const struct {
        double amp;
        bool asym;
        double minOut, maxOut, tol;
        bool conducts;
    } cases[] = {
        {10, false, -4.764, 4.764, 0.002, true},
        {10, true, -3.39, 4.764, 0.01, true},
        {1, false, -0.940, 0.940, 0.002, false},
        {1, true, -0.940, 0.940, 0.002, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "amplitude " << c.amp << " asym " << c.asym);
        CurveStage s(Kind::Preamp);
        s.asymmetric = c.asym;
        s.stage->update(kT1, 0.5);
        // Runs 100 cycles and measures the last 20, which leaves the start-up transient out of the
        // extremes.
        const Extremes e = sine(*s.stage, c.amp, 200, kT1, 0.5, 0.4);
        EXPECT_NEAR(e.minOut, c.minOut, c.tol);
        EXPECT_NEAR(e.maxOut, c.maxOut, c.tol);
        if (c.conducts) {
            EXPECT_GT(e.maxPeak, 1e-5);
        } else {
            EXPECT_LT(e.maxPeak, 1e-9);
        }
    }
}

TEST(ClippingFigures, BuzzPunchSine) {
    for (Kind kind : {Kind::Buzz, Kind::Punch})
        for (double beta : {0.5, 1.0})
            for (bool asym : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << name(kind) << " beta " << beta << " asym " << asym);
                CurveStage s(kind);
                s.asymmetric = asym;
                s.stage->update(kT1, beta);
                const Extremes e = sine(*s.stage, 10, 200, kT1, 0.5, 0.4);
                // About 4.7 to 4.9, with half a step of the last digit either side.
                EXPECT_GE(e.maxOut, 4.695);
                EXPECT_LE(e.maxOut, 4.905);
                if (asym) {
                    // With Asymm on, the negative side clips earlier, at about -3.3 to -3.5, while
                    // the positive limits above stay the same.
                    EXPECT_GE(e.minOut, -3.51);  // Buzz at 1 stops at -3.5065
                    EXPECT_LE(e.minOut, -3.295);
                } else {
                    EXPECT_LE(e.minOut, -4.695);
                    EXPECT_GE(e.minOut, -4.905);
                }
                EXPECT_GT(e.maxPeak, 1e-6);  // the junction conducts
            }
}

// With Asymm off the junction is odd: -u gives -y and the same peaks.
TEST(ClippingFigures, OddSymmetryOnlyWithAsymmOff) {
    const std::vector<double> u = sineSamples(10, 200, kT1, 2000);
    std::vector<double> neg(u.size());
    for (size_t j = 0; j < u.size(); ++j) neg[j] = -u[j];
    for (Kind kind : kKinds)
        for (bool asym : {false, true}) {
            SCOPED_TRACE(testing::Message() << name(kind) << " asym " << asym);
            CurveStage a(kind), b(kind);
            a.asymmetric = b.asymmetric = asym;
            a.stage->update(kT1, 0.5);
            b.stage->update(kT1, 0.5);
            // Both stages start from rest with equal settings, so their outputs can be compared
            // from the first sample, transient included.
            const Trace ta = run(*a.stage, u), tb = run(*b.stage, neg);
            double worst = 0.0;
            for (size_t j = 0; j < u.size(); ++j) {
                // Mirrored outputs cancel, so this sum measures the departure from odd symmetry.
                // For the pre-amp with Asymm on, the settled limits 4.764 and -3.39 leave about
                // 1.37, well over the 0.5 asked for below.
                worst = std::max(worst, std::fabs(ta.out[j] + tb.out[j]));
                if (!asym) {
                    EXPECT_EQ(ta.peak[j], tb.peak[j]) << j;
                }
            }
            if (asym) {
                EXPECT_GT(worst, 0.5);
            } else {
                // Exactly zero, not merely small: the symmetric path must treat both signs with
                // the same arithmetic.
                EXPECT_EQ(worst, 0.0);
            }
        }
}

// Below a port voltage of about 2 the junction passes the signal unchanged.
TEST(ClippingFigures, SmallSignalsPassLinearly) {
    for (Kind kind : kKinds) {
        CurveStage s(kind);
        // Asymm is on, the setting with the lower negative limit, so this is the stricter case for
        // staying linear.
        s.asymmetric = true;
        s.stage->update(kT1, 0.5);
        // Measures from time 0, so the transient must stay below conduction as well.
        const Extremes e = sine(*s.stage, 0.5, 1000, kT1, 0.1, 0.0);
        EXPECT_LT(e.maxPeak, 1e-9) << name(kind);
        // Shows that a signal really came through; a silent stage would pass the peak check too.
        EXPECT_GT(e.maxOut, 0.2) << name(kind);
    }
}
