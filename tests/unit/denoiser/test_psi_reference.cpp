// The denoiser against gains recorded before its per-sample path was
// reworked: the same bits, at two thresholds and two rates, through a loud
// passage and a quiet one that closes the gate.
#include "denoiser/PsiDenoiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

#include "tests/unit/denoiser/test_psi_reference_data.inc"

double signal(long t, double fs) {
    const double pi = 3.14159265358979323846;
    const double s = t / fs;
    const double a = s < 0.2 ? 0.05 : (s < 0.4 ? 1.0 : 0.3);
    uint32_t seed = static_cast<uint32_t>(t) * 2654435761u;
    seed ^= seed >> 13;
    seed *= 1664525u;
    seed += 1013904223u;
    const double x = a * std::sin(2 * pi * 196.0 * s) + 0.02 * (static_cast<double>(seed) / 2147483648.0 - 1.0);
    return x * (s < 0.4 ? 1.0 : 0.01);
}

TEST(PsiReference, GainsKeepTheirBits) {
    size_t next = 0;
    for (double fs : {44100.0, 96000.0})
        for (double thr : {0.3, 0.75}) {
            PsiDenoiser d;
            d.update(1 / fs);
            d.setThreshold(PsiDenoiser::thresholdFromParameter(thr));
            int mismatches = 0;
            for (long t = 0, n = std::lround(0.6 * fs); t < n; ++t) {
                const double g = d.process(signal(t, fs));
                if (t % 311 != 0) continue;
                ASSERT_LT(next, std::size(kDenoiserReference));
                if (g != kDenoiserReference[next++] && ++mismatches <= 3)
                    ADD_FAILURE() << fs << " Hz, PSI_Thr " << thr << ", sample " << t << ": " << g;
            }
            EXPECT_EQ(mismatches, 0) << fs << " Hz, PSI_Thr " << thr;
        }
    EXPECT_EQ(next, std::size(kDenoiserReference));
}

}  // namespace
