/*
 * Checks the discrete state-space model behind the denoiser's gain: its matrices at the default
 * rate, the port voltages it forms from state and inputs, and the output it settles to. The sample
 * period enters through update, which replaces the rate-dependent coefficients but keeps the
 * running state, so a stream can continue across a rate change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "denoiser/PsiGainSolver.h"

namespace {

TEST(PsiGainSolver, DiscreteModelAtTheDefaultRate) {
    const PsiGainSolver s;
    struct Case {
        const char* name;
        double got, expected;
    } cases[] = {
        {"Ad", s.Ad(), 0.9999931285881661},
        {"Cd0", s.Cd()(0), 0.0},
        {"Cd1", s.Cd()(1), -68.71411833945463},
        {"Cd2", s.Cd()(2), 68.71411833945463},
        {"Ld", s.Ld(), -1.999993128588166},
        {"Nd0", s.Nd()(0), 0.0},
        {"Nd1", s.Nd()(1), 68.71411833945463},
        {"Nd2", s.Nd()(2), -68.71411833945463},
        {"Dd0", s.Dd()(0), 0.0},
        {"Dd1", s.Dd()(1), 0.999996564294083},
        {"Dd2", s.Dd()(2), -1.999993128588166},
        {"Md0", s.Md()(0), -2.0},
        {"Md2", s.Md()(2), 2.0},
        {"Bd1", s.Bd()(1), 0.0},
    };
    // The tolerance is absolute for the zero entries and nearly relative for large ones: about
    // 7e-11 for 68.7.
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-12 * (1 + std::fabs(c.expected))) << c.name;
}

TEST(PsiGainSolver, PortVoltagesFromTheInputsAlone) {
    const PsiGainSolver s;  // x = 0, u = (-0.42553, u1, -4.5)
    const PsiGainSolver::Col3 p = s.portVoltages(0.0);
    // With x and u1 at zero only the two fixed inputs remain: 0.42553 and 4.5 are their negatives,
    // and the third port is 2 * (-4.5) + 0.42553 = -8.57447.
    EXPECT_NEAR(p(0), 0.42553, 1e-12);
    EXPECT_NEAR(p(1), 4.5, 1e-12);
    EXPECT_NEAR(p(2), -8.57447, 1e-12);
}

TEST(PsiGainSolver, RateChangeKeepsInputMatricesAndState) {
    PsiGainSolver s;
    for (int n = 0; n < 1000; ++n) s.process(0.1);
    const double x = s.state();
    const auto Ed = s.Ed();
    const auto Md = s.Md();
    const double Ad = s.Ad(), Ld = s.Ld(), Cd1 = s.Cd()(1), Nd1 = s.Nd()(1), Dd1 = s.Dd()(1);
    s.update(1.0 / 96000.0);
    // The thousand samples above give the state a history, which the rate change must carry over
    // bit for bit.
    EXPECT_EQ(s.state(), x);
    EXPECT_EQ(s.Ed(), Ed);
    EXPECT_EQ(s.Md(), Md);
    EXPECT_NE(s.Ad(), Ad);
    EXPECT_NE(s.Ld(), Ld);
    EXPECT_NE(s.Cd()(1), Cd1);
    EXPECT_NE(s.Nd()(1), Nd1);
    EXPECT_NE(s.Dd()(1), Dd1);
    // Bilinear pole: Ad = (k + Ax) / (k - Ax) at k = 2 * 96000.
    const double k = 2 * 96000.0, Ax = -0.303030303;
    // Here Ad is about 1 - 3.157e-6, closer to one than at 44100 Hz.
    EXPECT_NEAR(s.Ad(), (k + Ax) / (k - Ax), 1e-15);
}

TEST(PsiGainSolver, SettlesToAFiniteOutputForEveryThreshold) {
    // From 0 V drive to the detector's top, across the threshold range.
    for (double thr : {-2.1, -0.42553, 1.247}) {
        for (double u1 : {-0.5, 0.0, 0.3, 2.0}) {
            PsiGainSolver s;
            s.setThreshold(thr);
            double y = 0;
            for (int n = 0; n < 44100; ++n) y = s.process(u1);
            EXPECT_TRUE(std::isfinite(y)) << thr << ", " << u1;
            // Settled, not caught in a limit cycle between samples.
            EXPECT_NEAR(s.process(u1), y, 1e-4) << thr << ", " << u1;
        }
    }
}

}  // namespace
