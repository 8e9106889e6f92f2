#pragma once
// The oversampling filters' design: the half-band all-pass coefficients, the
// two FIR kernels, and the delay an interpolator and a decimator of one kind
// add back to back, worked out from them. The filters (Oversampler.cpp) run
// these tables; the latency the host is told (oversamplingLatency) follows
// from them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace oversampling {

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

// Delay of a FIR kernel at low frequencies, in its own samples: the
// centroid sum i·h(i) / sum h(i) (the centre tap of a symmetric kernel).
template <size_t N>
constexpr double kernelDelay(const std::array<double, N>& h) {
    double weighted = 0.0, sum = 0.0;
    for (size_t i = 0; i < N; ++i) {
        weighted += static_cast<double>(i) * h[i];
        sum += h[i];
    }
    return weighted / sum;
}

// Delay of the all-pass section y = (u - y1)·a + x1, H(z) = (a + 1/z) / (1 + a/z),
// at low frequencies: (1 - a) / (1 + a) samples.
constexpr double allPassDelay(double a) { return (1.0 - a) / (1.0 + a); }

// The half-band filter A(z²) + B(z²)/z of path A (c0, c2, c4, c6) and path B
// (c1, c3, c5, c7), at low frequencies: the mean of its two branches' delays,
// 2·τA and 2·τB + 1 samples at 2x, in base-rate samples.
constexpr double halfbandDelay() {
    double a = 0.0, b = 0.0;
    for (size_t k = 0; k < 4; ++k) {
        a += allPassDelay(halfbandCoefficients[2 * k]);
        b += allPassDelay(halfbandCoefficients[2 * k + 1]);
    }
    return (2.0 * a + 2.0 * b + 1.0) / 4.0;
}

// Which of its inputs a decimator's output is taken at: down4 sums up to
// in[0]; down16 sums up to in[15] (the later 2x sample, through path A).
constexpr int32_t kDown4Newest = 0;
constexpr int32_t kDown16Newest = 15;

// An interpolator and a decimator back to back, at low frequencies, in
// base-rate samples. 4x: the kernel at both ends. 16x: the 8x kernel at both
// ends, the half-band filter at both ends.
constexpr double pairDelay4x() { return (2.0 * kernelDelay(kernel4x) - kDown4Newest) / 4.0; }
constexpr double pairDelay16x() {
    return (2.0 * kernelDelay(kernel16x) - kDown16Newest) / 16.0 + 2.0 * halfbandDelay();
}

}  // namespace oversampling
