#include "engine/Oversampler.h"

#include <array>

namespace {

constexpr std::array<double, 8> halfbandCoefficients = {
    0.029224847909498444, 0.11100633018519479, 0.23034569682098943, 0.36934599510310256,
    0.5132320320968043,   0.6537278571840232,  0.789787692015113,   0.9271638358417171,
};

// h0 and h1..h20; the rest mirrors about the centre tap: h(20 + m) = h(20 - m).
constexpr std::array<double, 21> kernel4xHalf = {
    -7.111575987489e-05,
    -0.0002893544544052, -0.0006991498583572, -0.00117931033888,   -0.001342357672754,
    -0.0006016779803501, 0.001486891313233,   0.004678671926338,   0.007605322379221,
    0.007908022733745,   0.003241060504246,   -0.007037083536248,  -0.02027015214415,
    -0.03011149870485,   -0.02812444850665,   -0.007214589137064,  0.03442691499253,
    0.09086103208369,    0.1490551210802,     0.1929171830684,     0.2092364495061,
};

// g0..g39; the rest mirrors: g(79 - k) = g(k).
constexpr std::array<double, 40> kernel16xHalf = {
    -5.209750513827e-06, -1.563664577118e-05, -3.60597443816e-05,  -6.938765443094e-05,
    -0.0001168479582324, -0.0001758735034237, -0.0002381531342617, -0.000288202482375,
    -0.000303149800459,  -0.0002544233985412, -0.0001118279466691, 0.0001499053544536,
    0.0005426015202616,  0.001055331369699,   0.001646140731779,   0.002237047934574,
    0.00271465314972,    0.002938218587228,   0.002756197870744,   0.002030717973649,
    0.0006678625659938,  -0.001350097721266,  -0.003935749023775,  -0.006876702726794,
    -0.009830480609544,  -0.01233834108823,   -0.01385987231532,   -0.01382707046305,
    -0.01171320477853,   -0.007108612727801,  0.0002066762377259,  0.01020449475956,
    0.02257447092918,    0.03672200697379,    0.05180195557239,    0.066786719636,
    0.08056237614987,    0.09204193053073,    0.1002817549679,     0.1045861596209,
};

constexpr std::array<double, 40> makeKernel4x() {
    std::array<double, 40> h{};
    for (int i = 0; i <= 20; ++i) h[i] = kernel4xHalf[i];
    for (int m = 1; m <= 19; ++m) h[20 + m] = kernel4xHalf[20 - m];
    return h;
}

constexpr std::array<double, 80> makeKernel16x() {
    std::array<double, 80> g{};
    for (int k = 0; k < 40; ++k) {
        g[k] = kernel16xHalf[k];
        g[79 - k] = kernel16xHalf[k];
    }
    return g;
}

constexpr std::array<double, 40> kernel4x = makeKernel4x();
constexpr std::array<double, 80> kernel16x = makeKernel16x();

}  // namespace

Oversampler::Oversampler() noexcept : history{}, index(0), allPassIn{}, allPassOut{} {}

void Oversampler::store4x(int32_t j, double v) noexcept {
    history[j] = v;
    history[j + ring4x] = v;
}

void Oversampler::store16x(int32_t j, double v) noexcept {
    history[j] = v;
    history[j + ring16x] = v;
}

double Oversampler::allPassPath(int32_t path, double u) noexcept {
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t s = 2 * k + path;
        // y = (u - y1)·a + x1
        const double y = (u - allPassOut[s]) * halfbandCoefficients[s] + allPassIn[s];
        allPassIn[s] = u;
        allPassOut[s] = y;
        u = y;
    }
    return u;
}

void Oversampler::up4(double x, double* out) noexcept {
    // The kernel's branches each sum to about 1/4: the factor 4 restores unity gain.
    index = (index + ring4x - 1) % ring4x;
    store4x(index, 4.0 * x);
    const double* H = history + index;  // H[k]: the input k base samples older
    for (int32_t j = 0; j < 4; ++j) {
        double acc = 0.0;
        for (int32_t k = 0; k < 10; ++k) acc += kernel4x[4 * k + j] * H[k];
        out[j] = acc;
    }
}

double Oversampler::down4(const double* in) noexcept {
    for (int32_t j = 0; j < 4; ++j) store4x(index + j, in[j]);
    // Newest term is in[0]; in[1..3] join the sum from the next call on.
    const double* H = history + index + ring4x;
    double acc = 0.0;
    for (int32_t k = 0; k < 40; ++k) acc += kernel4x[k] * H[-k];
    index = (index + 4) % ring4x;
    return acc;
}

void Oversampler::up16(double x, double* out) noexcept {
    const double a = allPassPath(0, 8.0 * x);
    const double b = allPassPath(1, 8.0 * x);
    // a and b are consecutive samples at 2x, a the earlier.
    index = (index + ring16x - 2) % ring16x;
    store16x(index, b);
    store16x(index + 1, a);
    const double* H = history + index;
    for (int32_t j = 0; j < 8; ++j) {
        double early = 0.0;
        double late = 0.0;
        for (int32_t k = 0; k < 10; ++k) {
            early += kernel16x[8 * k + j] * H[1 + k];
            late += kernel16x[8 * k + j] * H[k];
        }
        out[j] = early;
        out[8 + j] = late;
    }
}

double Oversampler::down16(const double* in) noexcept {
    for (int32_t j = 0; j < 16; ++j) store16x(index + j, in[j]);
    const double* newest = history + index + ring16x + 15;  // in[15]
    double late = 0.0;
    double early = 0.0;
    for (int32_t k = 0; k < 80; ++k) {
        late += kernel16x[k] * newest[-k];
        early += kernel16x[k] * newest[-8 - k];  // newest term in[7]
    }
    index = (index + 16) % ring16x;
    return (allPassPath(0, late) + allPassPath(1, early)) * 0.5;
}
