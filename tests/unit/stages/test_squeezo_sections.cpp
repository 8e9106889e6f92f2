/*
 * Checks the squeezo range's two linear sections and the diode table built on one of them. Each
 * section is discretized at several rates, and its continuous and discrete matrices are compared
 * as transfer functions at matching frequencies. The detector's self-coupling hcd then links the
 * sections to the table: every entry solves the diode equation for the hcd of 44.1 kHz, so a
 * change to the detector's components or discretization also calls for new table data. The last
 * test reads the table through the stage's own lookup.
 */
#include "stages/SqueezoDetectorSection.h"
#include "stages/SqueezoDiodeTable.h"
#include "stages/SqueezoJfetSection.h"
#include "stages/SqueezoRange.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>

namespace {

using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using cd = std::complex<double>;

// C·(sI − A)⁻¹·B + D
MatrixXcd transfer(const MatrixXd& A, const MatrixXd& B, const MatrixXd& C, const MatrixXd& D,
                   cd s) {
    const auto n = A.rows();
    // The same formula serves both models, with z in place of s for the discrete one; the point
    // must not be an eigenvalue of A, or P has no inverse.
    const MatrixXcd P = s * MatrixXcd::Identity(n, n) - A.cast<cd>();
    return C.cast<cd>() * P.inverse() * B.cast<cd>() + D.cast<cd>();
}

// Largest relative mismatch between the continuous model at s = j·k·tan(ω/2)
// and the discrete one at z = e^(jω), over all input/output pairs.
double warpedMismatch(const MatrixXd& A, const MatrixXd& B, const MatrixXd& C, const MatrixXd& D,
                      const MatrixXd& Ad, const MatrixXd& Bd, const MatrixXd& Cd,
                      const MatrixXd& Dd, double samplePeriod) {
    // The bilinear substitution s = k·(z − 1)/(z + 1) turns e^(jω) into j·k·tan(ω/2), so the two
    // responses should agree to rounding, not just at low frequencies.
    const double k = 2.0 / samplePeriod;
    double worst = 0.0;
    // Radians per sample, kept below π where the tangent diverges; at 44.1 kHz they run from about
    // 3.5 Hz to 21 kHz.
    for (double w : {0.0005, 0.003, 0.02, 0.1, 0.5, 1.5, 3.0}) {
        const cd z = std::polar(1.0, w);
        const MatrixXcd hc = transfer(A, B, C, D, cd(0.0, k * std::tan(w / 2)));
        const MatrixXcd hd = transfer(Ad, Bd, Cd, Dd, z);
        for (int i = 0; i < hc.rows(); ++i)
            for (int j = 0; j < hc.cols(); ++j)
                worst = std::max(worst, std::abs(hd(i, j) - hc(i, j)) / (std::abs(hc(i, j)) + 1e-9));
    }
    return worst;
}

struct RateCase {
    double sampleRate;
};

class SqueezoSectionRates : public ::testing::TestWithParam<RateCase> {};

// Inputs (u0, u1, Id) against outputs (y, Vds, Vgs): covers every discrete term.
TEST_P(SqueezoSectionRates, JfetSectionMatchesContinuousModelAtWarpedFrequencies) {
    const double T = 1.0 / GetParam().sampleRate;
    SqueezoJfetSection s;
    s.discretize(T);
    MatrixXd B(3, 3), C(3, 3), D(3, 3), Bd(3, 3), Cd(3, 3), Dd(3, 3);
    B << s.B, s.e;
    C << s.c, s.G;
    // Eigen fills blocks left to right, then down: D and f form the y row, H and r the Vds and Vgs
    // rows. Id counts as a third input, so its column comes last in every matrix.
    D << s.D, s.f, s.H, s.r;
    Bd << s.Bd, s.ed;
    Cd << s.cd, s.Gd;
    Dd << s.Dd, s.fd, s.Hd, s.rd;
    EXPECT_LT(warpedMismatch(s.A, B, C, D, s.Ad, Bd, Cd, Dd, T), 1e-7);
}

// Inputs (t, cP) against outputs (o0, o1, v).
TEST_P(SqueezoSectionRates, DetectorSectionMatchesContinuousModelAtWarpedFrequencies) {
    const double T = 1.0 / GetParam().sampleRate;
    SqueezoDetectorSection s;
    s.discretize(T);
    MatrixXd B(2, 2), C(3, 2), D(3, 2), Bd(2, 2), Cd(3, 2), Dd(3, 2);
    B << s.bx, s.bc;
    C << s.Co, s.g;
    D << s.dx, s.dc, s.hx, s.hc;
    Bd << s.bxd, s.bcd;
    Cd << s.Cod, s.gd;
    Dd << s.dxd, s.dcd, s.hxd, s.hcd;
    EXPECT_LT(warpedMismatch(s.A, B, C, D, s.Ad, Bd, Cd, Dd, T), 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Rates, SqueezoSectionRates,
                         ::testing::Values(RateCase{44100}, RateCase{48000}, RateCase{96000},
                                           RateCase{8000}));

double selfCoupling44() {
    SqueezoDetectorSection detector;
    // hcd depends on the sample period, so discretize has to run before it is read.
    detector.discretize(1.0 / 44100);
    return detector.hcd;
}

TEST(SqueezoDiodeTable, SelfCouplingAt44kIsAboutMinus1505) {
    EXPECT_NEAR(selfCoupling44(), -1505.0, 0.5);
}

TEST(SqueezoDiodeTable, EveryEntrySolvesThePortEquationAt44k) {
    const double hcd = selfCoupling44();
    for (int32_t k = 0; k < squeezoDiodeTableSize; ++k) {
        // The grid starts at −0.25 V in steps of 1/256 V: k = 64 is 0 V and k = 256 is 0.75 V.
        const double v = -0.25 + k / 256.0;
        const double c = squeezoDiodeTableData[k];
        // Stored to 10 significant digits.
        EXPECT_NEAR(c, squeezoDiodeCurrent(v, hcd), 6e-10 * std::fabs(c)) << "k = " << k;
        // Putting c back into the exponential magnifies its rounding, about 25 times at 0.75 V,
        // hence the looser bound than above. The 1e-15 floor covers the zero entry.
        EXPECT_NEAR(c, 2.835e-6 * (std::exp((v + hcd * c) / 0.02585) - 1),
                    1e-8 * std::fabs(c) + 1e-15)
            << "k = " << k;
    }
}

TEST(SqueezoDiodeTable, TellingRowsAndExtrapolation) {
    SqueezoRange stage;
    const LookupTable& t = stage.diodeTable;
    const double* d = squeezoDiodeTableData;
    struct Row {
        double v, expected;
    };
    // The last two rows lie 0.05 V outside the grid, which is 12.8 steps along the end segment's
    // slope.
    const Row rows[] = {
        {-0.25, -2.834789097e-06},
        {-0.125, -2.808485295e-06},
        {-0.0625, -2.542055085e-06},
        {0.0, 0.0},
        {0.0625, 1.251643826e-05},
        {0.25, 0.0001038182219},
        {0.5, 0.0002548002587},
        {0.75, 0.0004127203774},
        // Beyond the range the end segments continue.
        {0.8, d[256] + (d[256] - d[255]) * 256 * 0.05},
        {-0.3, d[0] - (d[1] - d[0]) * 256 * 0.05},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(t.evaluate(r.v), r.expected, 1e-9 * std::fabs(r.expected) + 1e-18) << r.v;

    // Midway between two grid points: plain linear interpolation.
    EXPECT_DOUBLE_EQ(t.evaluate(0.25 + 0.5 / 256), 0.5 * (d[128] + d[129]));
    // Scaling such a voltage by 256 would overflow, while the end slopes are far below 1, so a
    // finite result is attainable.
    EXPECT_TRUE(std::isfinite(t.evaluate(DBL_MAX)));
    EXPECT_TRUE(std::isfinite(t.evaluate(-DBL_MAX)));
    // NaN must come out as NaN and not pass for a valid table position.
    EXPECT_TRUE(std::isnan(t.evaluate(std::nan(""))));
}

}  // namespace
