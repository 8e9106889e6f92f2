#include "tonestack/ToneStackSnapshot.h"

#include <cmath>
#include <utility>

float ToneStackSnapshot::response(Complex z) const noexcept {
    // Solves (z·I − Ad)·x = bd by elimination with partial pivoting and
    // answers |cd·x + dd|²: one solve instead of an inverse, in double, with
    // the real and imaginary parts kept apart so no complex library call is made.
    constexpr int n = 6;
    double re[n][n + 1], im[n][n + 1];  // [z·I − Ad | bd]
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            re[i][j] = -static_cast<double>(Ad(i, j).real());
            im[i][j] = -static_cast<double>(Ad(i, j).imag());
        }
        re[i][i] += z.real();
        im[i][i] += z.imag();
        re[i][n] = bd(i).real();
        im[i][n] = bd(i).imag();
    }
    for (int k = 0; k < n; ++k) {
        int p = k;
        double largest = std::fabs(re[k][k]) + std::fabs(im[k][k]);
        for (int i = k + 1; i < n; ++i) {
            const double m = std::fabs(re[i][k]) + std::fabs(im[i][k]);
            if (m > largest) largest = m, p = i;
        }
        if (p != k)
            for (int j = k; j <= n; ++j) {
                std::swap(re[k][j], re[p][j]);
                std::swap(im[k][j], im[p][j]);
            }
        const double scale = 1.0 / (re[k][k] * re[k][k] + im[k][k] * im[k][k]);
        const double invRe = re[k][k] * scale, invIm = -im[k][k] * scale;
        for (int i = k + 1; i < n; ++i) {
            const double fRe = re[i][k] * invRe - im[i][k] * invIm;
            const double fIm = re[i][k] * invIm + im[i][k] * invRe;
            for (int j = k + 1; j <= n; ++j) {
                re[i][j] -= fRe * re[k][j] - fIm * im[k][j];
                im[i][j] -= fRe * im[k][j] + fIm * re[k][j];
            }
        }
    }
    // Back substitution into the last column, then h = cd·x + dd.
    double hRe = dd.real(), hIm = dd.imag();
    for (int i = n - 1; i >= 0; --i) {
        double sRe = re[i][n], sIm = im[i][n];
        for (int j = i + 1; j < n; ++j) {
            sRe -= re[i][j] * re[j][n] - im[i][j] * im[j][n];
            sIm -= re[i][j] * im[j][n] + im[i][j] * re[j][n];
        }
        const double scale = 1.0 / (re[i][i] * re[i][i] + im[i][i] * im[i][i]);
        const double xRe = (sRe * re[i][i] + sIm * im[i][i]) * scale;
        const double xIm = (sIm * re[i][i] - sRe * im[i][i]) * scale;
        re[i][n] = xRe;
        im[i][n] = xIm;
        const double cRe = cd(i).real(), cIm = cd(i).imag();
        hRe += cRe * xRe - cIm * xIm;
        hIm += cRe * xIm + cIm * xRe;
    }
    return static_cast<float>(hRe * hRe + hIm * hIm);
}
