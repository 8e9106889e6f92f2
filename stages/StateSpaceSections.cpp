/*
 * Turns continuous circuit terms into per-sample coefficients and into response curves for the
 * display. The resolvents supply the matrix inverse that the larger sections discretize with,
 * while the one-state section inverts its scalar directly. For display, a snapshot reduces the
 * discrete terms to two polynomials, and response then only evaluates them at a point z. New terms
 * therefore reach the curve only when a snapshot follows discretize.
 */
#include "stages/StateSpaceSections.h"

namespace sectionmath {

// k must not be an eigenvalue of A, or the determinant is 0 and M is not finite. With k = 2/T > 0,
// a circuit whose poles all have negative real parts meets this.
void resolvent(double k, const double (&A)[2][2], double (&M)[2][2]) noexcept {
    // P = k·I - A; M = adj(P)/det(P)
    const double p00 = k - A[0][0], p01 = -A[0][1];
    const double p10 = -A[1][0], p11 = k - A[1][1];
    const double inv = 1.0 / (p00 * p11 - p01 * p10);
    M[0][0] = p11 * inv;
    M[0][1] = -p01 * inv;
    M[1][0] = -p10 * inv;
    M[1][1] = p00 * inv;
}

void resolvent(double k, const double (&A)[3][3], double (&M)[3][3]) noexcept {
    double P[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) P[i][j] = (i == j ? k : 0.0) - A[i][j];
    // Cofactors C[i][j]; M[j][i] = C[i][j]/det.
    const double c00 = P[1][1] * P[2][2] - P[1][2] * P[2][1];
    const double c01 = P[1][2] * P[2][0] - P[1][0] * P[2][2];
    const double c02 = P[1][0] * P[2][1] - P[1][1] * P[2][0];
    const double c10 = P[0][2] * P[2][1] - P[0][1] * P[2][2];
    const double c11 = P[0][0] * P[2][2] - P[0][2] * P[2][0];
    const double c12 = P[0][1] * P[2][0] - P[0][0] * P[2][1];
    const double c20 = P[0][1] * P[1][2] - P[0][2] * P[1][1];
    const double c21 = P[0][2] * P[1][0] - P[0][0] * P[1][2];
    const double c22 = P[0][0] * P[1][1] - P[0][1] * P[1][0];
    // The determinant is expanded along row 0, which reuses the first three cofactors.
    const double inv = 1.0 / (P[0][0] * c00 + P[0][1] * c01 + P[0][2] * c02);
    M[0][0] = c00 * inv;
    M[0][1] = c10 * inv;
    M[0][2] = c20 * inv;
    M[1][0] = c01 * inv;
    M[1][1] = c11 * inv;
    M[1][2] = c21 * inv;
    M[2][0] = c02 * inv;
    M[2][1] = c12 * inv;
    M[2][2] = c22 * inv;
}

// For n = 1 the result is den = {1, -a} and num = {d, c·b - d·a}, which is d + c·b/(z - a) over
// one denominator.
void transferPolynomials(const std::complex<float>* copy, int n, double* num, double* den) noexcept {
    double A[3][3], b[3], c[3];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) A[i][j] = copy[i * n + j].real();
        b[i] = copy[n * n + i].real();
        c[i] = copy[n * n + n + i].real();
    }
    const double d = copy[n * n + 2 * n].real();
    // adj(z·I - A) = sum of M_k·z^(n-k), det(z·I - A) = sum of den[k]·z^(n-k):
    // M_1 = I, M_k = A·M_(k-1) + den[k-1]·I, den[k] = -tr(A·M_k)/k.
    double M[3][3] = {}, AM[3][3] = {};
    den[0] = 1.0;
    // The order within a pass matters: M needs the previous pass's AM and den[k - 1], and den[k]
    // needs the AM formed from the new M.
    for (int k = 1; k <= n; ++k) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) M[i][j] = (k == 1 ? 0.0 : AM[i][j]) + (i == j ? den[k - 1] : 0.0);
        double trace = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0.0;
                for (int m = 0; m < n; ++m) s += A[i][m] * M[m][j];
                AM[i][j] = s;
            }
        for (int i = 0; i < n; ++i) trace += AM[i][i];
        den[k] = -trace / k;
        // c·M_k·b is the numerator's coefficient of z^(n-k), before d·det.
        double cmb = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) cmb += c[i] * M[i][j] * b[j];
        num[k] = cmb;
    }
    // The loop above starts at k = 1, so num[0] is set here. The d term waits until now because it
    // needs the finished den.
    num[0] = 0.0;
    for (int k = 0; k <= n; ++k) num[k] += d * den[k];
}

float polynomialResponse(const double* num, const double* den, int n, std::complex<float> z) noexcept {
    // Horner's scheme for both, in real arithmetic: no complex library call.
    const double zr = z.real(), zi = z.imag();
    double nr = num[0], ni = 0.0, dr = den[0], di = 0.0;
    for (int k = 1; k <= n; ++k) {
        // Held in a temporary because the imaginary part below still needs the old nr. The
        // coefficients are real, so they enter the real part only.
        const double nr1 = nr * zr - ni * zi + num[k];
        ni = nr * zi + ni * zr;
        nr = nr1;
        const double dr1 = dr * zr - di * zi + den[k];
        di = dr * zi + di * zr;
        dr = dr1;
    }
    return static_cast<float>((nr * nr + ni * ni) / (dr * dr + di * di));
}

}  // namespace sectionmath

// The gain at zero frequency is kept: at z = 1, cd·bd/(1 - Ad) + dd comes to d - b·c/a, the
// continuous value at s = 0, for a other than 0.
void FirstOrderSection::discretize(double samplePeriod) noexcept {
    const double k = 2.0 / samplePeriod;
    const double q = 1.0 / (k - a);
    Ad = (k + a) * q;
    bd = 2.0 * q * b;
    cd = k * q * c;
    dd = q * b * c + d;
    // stepPair reads only these copies, so they must be renewed with the scalars or the paired and
    // single steps would differ.
    lane_ = {both(Ad), both(bd), both(cd), both(dd)};
}

void FirstOrderSection::snapshot() noexcept {
    displayCopy_[0] = static_cast<float>(Ad);
    displayCopy_[1] = static_cast<float>(bd);
    displayCopy_[2] = static_cast<float>(cd);
    displayCopy_[3] = static_cast<float>(dd);
    // The polynomials come from the float copy, so the curve carries its rounding.
    sectionmath::transferPolynomials(displayCopy_, 1, displayNum_, displayDen_);
}

// The result is the squared magnitude, so a gain of 2 returns 4.
float FirstOrderSection::response(std::complex<float> z) const noexcept {
    // T = c'·b'/(z - A') + d'
    return sectionmath::polynomialResponse(displayNum_, displayDen_, 1, z);
}
