#include "stages/StateSpaceSections.h"

namespace sectionmath {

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

float response(const std::complex<float>* copy, int n, std::complex<float> z) noexcept {
    using C = std::complex<float>;
    const C* A = copy;
    const C* b = copy + n * n;
    const C* c = b + n;
    const C d = c[n];
    // P = z·I - A'; T = c'·adj(P)·b' / det(P) + d'
    C P[3][3];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) P[i][j] = (i == j ? z : C(0.0f)) - A[i * n + j];
    C adj[3][3];
    C det;
    if (n == 2) {
        adj[0][0] = P[1][1];
        adj[0][1] = -P[0][1];
        adj[1][0] = -P[1][0];
        adj[1][1] = P[0][0];
        det = P[0][0] * P[1][1] - P[0][1] * P[1][0];
    } else {
        adj[0][0] = P[1][1] * P[2][2] - P[1][2] * P[2][1];
        adj[1][0] = P[1][2] * P[2][0] - P[1][0] * P[2][2];
        adj[2][0] = P[1][0] * P[2][1] - P[1][1] * P[2][0];
        adj[0][1] = P[0][2] * P[2][1] - P[0][1] * P[2][2];
        adj[1][1] = P[0][0] * P[2][2] - P[0][2] * P[2][0];
        adj[2][1] = P[0][1] * P[2][0] - P[0][0] * P[2][1];
        adj[0][2] = P[0][1] * P[1][2] - P[0][2] * P[1][1];
        adj[1][2] = P[0][2] * P[1][0] - P[0][0] * P[1][2];
        adj[2][2] = P[0][0] * P[1][1] - P[0][1] * P[1][0];
        det = P[0][0] * adj[0][0] + P[0][1] * adj[1][0] + P[0][2] * adj[2][0];
    }
    C num(0.0f);
    for (int i = 0; i < n; ++i) {
        C row(0.0f);
        for (int j = 0; j < n; ++j) row += adj[i][j] * b[j];
        num += c[i] * row;
    }
    const C T = num / det + d;
    return T.real() * T.real() + T.imag() * T.imag();
}

}  // namespace sectionmath

void FirstOrderSection::discretize(double samplePeriod) noexcept {
    const double k = 2.0 / samplePeriod;
    const double q = 1.0 / (k - a);
    Ad = (k + a) * q;
    bd = 2.0 * q * b;
    cd = k * q * c;
    dd = q * b * c + d;
    lane_ = {both(Ad), both(bd), both(cd), both(dd)};
}

void FirstOrderSection::snapshot() noexcept {
    displayCopy_[0] = static_cast<float>(Ad);
    displayCopy_[1] = static_cast<float>(bd);
    displayCopy_[2] = static_cast<float>(cd);
    displayCopy_[3] = static_cast<float>(dd);
}

float FirstOrderSection::response(std::complex<float> z) const noexcept {
    // T = c'·b'/(z - A') + d'
    const std::complex<float> T =
        displayCopy_[2] * displayCopy_[1] / (z - displayCopy_[0]) + displayCopy_[3];
    return T.real() * T.real() + T.imag() * T.imag();
}
