#include "engine/Oversampler.h"

#include "base/DenormalGuard.h"
#include "engine/detail/OversamplingDesign.h"

#include <array>
#include <cstring>

namespace {

using oversampling::halfbandCoefficients;
using oversampling::kernel16x;
using oversampling::kernel4x;

// Kernels in the orders the sums read them, two taps per lane pair. The
// 16x kernel is symmetric, so the down sum may read its window oldest
// first; the 4x kernel is not (h0 has no partner), so down4 reads it
// reversed. The up sums run two phases side by side.
struct alignas(16) Tables {
    double kernel4xReversed[40];
    double kernel4xPhases[10][4];   // [k][j] = h(4k + j)
    double kernel16xPhases[10][8];  // [k][j] = g(8k + j)
};

constexpr Tables makeTables() {
    Tables t{};
    for (int m = 0; m < 40; ++m) t.kernel4xReversed[m] = kernel4x[39 - m];
    for (int k = 0; k < 10; ++k) {
        for (int j = 0; j < 4; ++j) t.kernel4xPhases[k][j] = kernel4x[4 * k + j];
        for (int j = 0; j < 8; ++j) t.kernel16xPhases[k][j] = kernel16x[8 * k + j];
    }
    return t;
}

constexpr Tables tables = makeTables();

v2d loadPair(const double* p) noexcept {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void storePair(double* p, v2d v) noexcept { std::memcpy(p, &v, sizeof v); }

// Sum of w[m]·x[m] over m < n (n a multiple of 8), in four lane-pair
// accumulators so that the adds do not wait on each other.
template <int n>
double dot(const double* w, const double* x) noexcept {
    static_assert(n % 8 == 0, "four lane pairs per round");
    v2d acc[4] = {};
    for (int m = 0; m < n; m += 8)
        for (int a = 0; a < 4; ++a) acc[a] += loadPair(w + m + 2 * a) * loadPair(x + m + 2 * a);
    const v2d s = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    return s[0] + s[1];
}

}  // namespace

Oversampler::Oversampler() noexcept : history{}, index(0), allPassIn{}, allPassOut{} {}

void Oversampler::zeroDecayed() noexcept {
    // Both copies of a ring entry hold the same value and so stay equal.
    for (double& v : history) zeroIfDecayed(v);
    for (double& v : allPassIn) zeroIfDecayed(v);
    for (double& v : allPassOut) zeroIfDecayed(v);
}

void Oversampler::store4x(int32_t j, double v) noexcept {
    history[j] = v;
    history[j + ring4x] = v;
}

void Oversampler::store16x(int32_t j, double v) noexcept {
    history[j] = v;
    history[j + ring16x] = v;
}

v2d Oversampler::allPassPaths(v2d u) noexcept {
    // Lane 0 is path A (c0, c2, c4, c6), lane 1 path B (c1, c3, c5, c7); the
    // sections are stored in that interleaved order.
    for (int32_t k = 0; k < 4; ++k) {
        const v2d a = loadPair(halfbandCoefficients.data() + 2 * k);
        // y = (u - y1)·a + x1
        const v2d y = (u - loadPair(allPassOut + 2 * k)) * a + loadPair(allPassIn + 2 * k);
        storePair(allPassIn + 2 * k, u);
        storePair(allPassOut + 2 * k, y);
        u = y;
    }
    return u;
}

void Oversampler::up4(double x, double* out) noexcept {
    // The kernel's branches each sum to about 1/4: the factor 4 restores unity gain.
    index = (index + ring4x - 1) % ring4x;
    store4x(index, 4.0 * x);
    const double* H = history + index;  // H[k]: the input k base samples older
    v2d acc[2] = {};
    for (int32_t k = 0; k < 10; ++k) {
        const v2d h = {H[k], H[k]};
        for (int32_t j = 0; j < 2; ++j) acc[j] += loadPair(tables.kernel4xPhases[k] + 2 * j) * h;
    }
    for (int32_t j = 0; j < 2; ++j) storePair(out + 2 * j, acc[j]);
}

double Oversampler::down4(const double* in) noexcept {
    for (int32_t j = 0; j < 4; ++j) store4x(index + j, in[j]);
    // Newest term is in[0]; in[1..3] join the sum from the next call on. The
    // window of 40 runs from the oldest term up to in[0].
    const double* window = history + index + ring4x - 39;
    const double acc = dot<40>(tables.kernel4xReversed, window);
    index = (index + 4) % ring4x;
    return acc;
}

void Oversampler::up16(double x, double* out) noexcept {
    const v2d ab = allPassPaths(v2d{8.0 * x, 8.0 * x});
    // a and b are consecutive samples at 2x, a the earlier.
    index = (index + ring16x - 2) % ring16x;
    store16x(index, ab[1]);
    store16x(index + 1, ab[0]);
    const double* H = history + index;
    v2d early[4] = {}, late[4] = {};
    for (int32_t k = 0; k < 10; ++k) {
        const v2d e = {H[1 + k], H[1 + k]};
        const v2d l = {H[k], H[k]};
        for (int32_t j = 0; j < 4; ++j) {
            const v2d g = loadPair(tables.kernel16xPhases[k] + 2 * j);
            early[j] += g * e;
            late[j] += g * l;
        }
    }
    for (int32_t j = 0; j < 4; ++j) {
        storePair(out + 2 * j, early[j]);
        storePair(out + 8 + 2 * j, late[j]);
    }
}

double Oversampler::down16(const double* in) noexcept {
    for (int32_t j = 0; j < 16; ++j) store16x(index + j, in[j]);
    const double* newest = history + index + ring16x + 15;  // in[15]
    // Windows of 80 ending at in[15] and at in[7]; the kernel is symmetric.
    const double late = dot<80>(kernel16x.data(), newest - 79);
    const double early = dot<80>(kernel16x.data(), newest - 8 - 79);
    index = (index + 16) % ring16x;
    const v2d y = allPassPaths(v2d{late, early});
    return (y[0] + y[1]) * 0.5;
}
