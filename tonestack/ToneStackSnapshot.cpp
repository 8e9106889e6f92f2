/*
 * Evaluates the squared magnitude of the display copy's transfer function, one point z at a time.
 * The costly reduction to Hessenberg form runs once per changed copy and is cached, and each point
 * then needs only a short elimination and back substitution. The cache is written from const
 * methods, so calls on one object must not overlap.
 */
#include "tonestack/ToneStackSnapshot.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {
constexpr int n = 6;
}  // namespace

void ToneStackSnapshot::reduce() const noexcept {
    // These copies are the key that response compares against, so they must be taken from the same
    // values as the reduction below.
    reducedAd = Ad;
    reducedBd = bd;
    reducedCd = cd;
    reducedDd = dd;
    Reduced& r = reduced_;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) r.H[i][j] = Ad(i, j).real();
        r.b[i] = bd(i).real();
        r.c[i] = cd(i).real();
    }
    r.d = dd.real();
    // Householder reflections P = I − 2·v·vᵀ/(vᵀ·v) clear each column below
    // its subdiagonal: H ← P·H·P, b ← P·b, c ← c·P.
    for (int k = 0; k < n - 2; ++k) {
        double v[n] = {};
        double norm = 0.0;
        for (int i = k + 1; i < n; ++i) {
            v[i] = r.H[i][k];
            norm += v[i] * v[i];
        }
        norm = std::sqrt(norm);
        // The column is already clear, and going on would divide by vv = 0.
        if (norm == 0.0) continue;
        // Adding the norm with the entry's own sign avoids cancellation. For a column (3, 4) the
        // norm is 5, v = (8, 4), vv = 80 and scale = 0.025; then s = 40 · 0.025 = 1 and the column
        // becomes (−5, 0).
        v[k + 1] += v[k + 1] < 0.0 ? -norm : norm;
        double vv = 0.0;
        for (int i = k + 1; i < n; ++i) vv += v[i] * v[i];
        const double scale = 2.0 / vv;
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int i = k + 1; i < n; ++i) s += v[i] * r.H[i][j];
            s *= scale;
            for (int i = k + 1; i < n; ++i) r.H[i][j] -= s * v[i];
        }
        // The product from the right changes columns k + 1 and up only, so the zeros just made in
        // column k survive.
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = k + 1; j < n; ++j) s += r.H[i][j] * v[j];
            s *= scale;
            for (int j = k + 1; j < n; ++j) r.H[i][j] -= s * v[j];
        }
        double sb = 0.0, sc = 0.0;
        for (int i = k + 1; i < n; ++i) {
            sb += v[i] * r.b[i];
            sc += r.c[i] * v[i];
        }
        for (int i = k + 1; i < n; ++i) {
            r.b[i] -= scale * sb * v[i];
            r.c[i] -= scale * sc * v[i];
        }
        for (int i = k + 2; i < n; ++i) r.H[i][k] = 0.0;  // cleared, up to rounding
    }
}

float ToneStackSnapshot::response(Complex z) const noexcept {
    // Bitwise: a copy with the same bits needs no new reduction.
    const bool same = std::memcmp(Ad.data(), reducedAd.data(), sizeof(Complex) * n * n) == 0 &&
                      std::memcmp(bd.data(), reducedBd.data(), sizeof(Complex) * n) == 0 &&
                      std::memcmp(cd.data(), reducedCd.data(), sizeof(Complex) * n) == 0 &&
                      std::memcmp(&dd, &reducedDd, sizeof(Complex)) == 0;
    // At the start both copies are all zero and compare equal, which is right because reduced_ is
    // zero as well.
    if (!same) reduce();
    const Reduced& r = reduced_;
    // (z·I − H)·x = b by elimination with partial pivoting, which on a
    // Hessenberg matrix only ever weighs a row against the one below; then
    // h = c·x + d. Real and imaginary parts apart: no complex library call.
    double re[n][n + 1], im[n][n + 1];
    // Builds z·I − H with b as an extra column n, which back substitution later overwrites with x.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            re[i][j] = -r.H[i][j];
            im[i][j] = 0.0;
        }
        re[i][i] += z.real();
        im[i][i] = z.imag();
        re[i][n] = r.b[i];
        im[i][n] = 0.0;
    }
    for (int k = 0; k < n - 1; ++k) {
        const int below = k + 1;
        if (std::fabs(re[below][k]) + std::fabs(im[below][k]) > std::fabs(re[k][k]) + std::fabs(im[k][k]))
            for (int j = k; j <= n; ++j) {
                std::swap(re[k][j], re[below][j]);
                std::swap(im[k][j], im[below][j]);
            }
        // Divides by multiplying with the conjugate: 1 over a pivot of 1 + i gives scale 0.5, fRe
        // = 0.5 and fIm = −0.5. The eliminated entry itself is not cleared, as nothing reads it
        // again.
        const double scale = 1.0 / (re[k][k] * re[k][k] + im[k][k] * im[k][k]);
        const double fRe = (re[below][k] * re[k][k] + im[below][k] * im[k][k]) * scale;
        const double fIm = (im[below][k] * re[k][k] - re[below][k] * im[k][k]) * scale;
        for (int j = k + 1; j <= n; ++j) {
            re[below][j] -= fRe * re[k][j] - fIm * im[k][j];
            im[below][j] -= fRe * im[k][j] + fIm * re[k][j];
        }
    }
    double hRe = r.d, hIm = 0.0;
    // Runs from the last row up, since each x needs those after it.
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
        hRe += r.c[i] * xRe;
        hIm += r.c[i] * xIm;
    }
    return static_cast<float>(hRe * hRe + hIm * hIm);
}
