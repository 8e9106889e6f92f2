#pragma once
// Reference evaluation of continuous and discrete section models in double
// precision, through Eigen's LU solve (independent of the stages' cofactor
// inverses).
#include <Eigen/Dense>
#include <cmath>
#include <complex>

#include "stages/StateSpaceSections.h"

namespace modeleval {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// c·(s·I - A)^-1·b + d for n states, A row major.
inline cd transfer(int n, const double* A, const double* b, const double* c, double d, cd s) {
    Eigen::MatrixXcd P(n, n);
    Eigen::VectorXcd bv(n), cv(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) P(i, j) = (i == j ? s : cd(0.0)) - A[i * n + j];
        bv(i) = b[i];
        cv(i) = c[i];
    }
    const Eigen::VectorXcd x = P.partialPivLu().solve(bv);
    return (cv.transpose() * x)(0) + d;
}

inline double dB(cd H) { return 20.0 * std::log10(std::abs(H)); }

// s = j·2π·F
inline cd jw(double hz) { return cd(0.0, 2.0 * kPi * hz); }

// Discrete point z = e^(jω) for F at sample period T, and the continuous
// point it corresponds to under the bilinear warping, s = j·k·tan(ω/2).
inline cd zAt(double hz, double T) { return std::exp(cd(0.0, 2.0 * kPi * hz * T)); }
inline cd warped(double hz, double T) { return cd(0.0, (2.0 / T) * std::tan(kPi * hz * T)); }

template <int N>
cd continuous(const LinearSection<N>& s, cd p) {
    return transfer(N, &s.A[0][0], s.b, s.c, s.d, p);
}
template <int N>
cd discrete(const LinearSection<N>& s, cd z) {
    return transfer(N, &s.Ad[0][0], s.bd, s.cd, s.dd, z);
}
// Input to port voltage.
template <int N>
cd continuousPort(const PortSection<N>& s, cd p) {
    return transfer(N, &s.A[0][0], s.b, s.g, s.h, p);
}
template <int N>
cd discretePort(const PortSection<N>& s, cd z) {
    return transfer(N, &s.Ad[0][0], s.bd, s.gd, s.hd, z);
}
inline cd continuous(const FirstOrderSection& s, cd p) { return s.d + s.b * s.c / (p - s.a); }
inline cd discrete(const FirstOrderSection& s, cd z) { return s.dd + s.bd * s.cd / (z - s.Ad); }

// Continuous loop with the port replaced by i = G·v:
// i = G/(1 - G·r)·(g·x + h·u).
template <int N>
cd continuousLinearized(const PortSection<N>& s, double G, cd p) {
    const double x = G / (1.0 - G * s.r);
    double A[N][N], b[N], c[N];
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) A[i][j] = s.A[i][j] + s.e[i] * x * s.g[j];
        b[i] = s.b[i] + s.e[i] * x * s.h;
        c[i] = s.c[i] + s.f * x * s.g[i];
    }
    return transfer(N, &A[0][0], b, c, s.d + s.f * x * s.h, p);
}

}  // namespace modeleval
