// The response display draws the same pixels as before the responses were
// computed from transfer polynomials and one double-precision solve: the
// curves of 36 settings (every oversampling choice, four sample rates)
// against the values recorded from the earlier single-precision computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/graphics/ScopeRaster.h"
#include "tests/unit/engine/DisplayCurves.h"

namespace {

const float kBefore[displaycurves::kSettings][2][kCurvePoints] = {
#include "tests/unit/engine/display_curves_before.inc"
};

// The response display's pixels for two curves, over a black backdrop.
std::vector<uint32_t> drawn(const float* pre, const float* post) {
    const std::vector<uint32_t> backdrop(168 * 80, 0);
    ScopeRaster scope;
    scope.reset(backdrop.data(), 168, 80, 168, 80, kFadeClear);
    drawResponseCurves(scope, pre, post);
    return std::vector<uint32_t>(scope.work(), scope.work() + backdrop.size());
}

// Mean level of a curve, as the drawing takes it.
float mean(const float* curve) {
    float sum = 0.0f;
    for (int32_t k = 0; k < kCurvePoints; ++k) sum += curve[k];
    return sum * 0.005952381f;
}

// The largest difference of one colour channel between two pixels.
int32_t channelDifference(uint32_t a, uint32_t b) {
    int32_t d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)));
    return d;
}

// The earlier single-precision solves are noisy at the 0.003 dB level far
// down the slopes; the drawing resolves 1/256 of a dot's weight, about
// 0.04 dB. So every drawn point stays within 0.01 dB (a hundredth of a row),
// the same pixels are drawn, and none differs by more than one blend step.
TEST(DisplayCurves, SamePixelsAsBefore) {
    double worst = 0.0;
    int32_t worstChannel = 0, changed = 0;
    for (int32_t i = 0; i < displaycurves::kSettings; ++i) {
        const displaycurves::Setting s = displaycurves::setting(i);
        SCOPED_TRACE(testing::Message() << "setting " << i << ": " << s.rate << " Hz, oversampling " << s.osIndex);
        float curve[2][kCurvePoints];
        displaycurves::curves(s, curve[0], curve[1]);
        for (int c = 0; c < 2; ++c) {
            const float before = mean(kBefore[i][c]);
            EXPECT_NEAR(mean(curve[c]), before, 1e-3) << (c ? "POST-EQ" : "PRE-EQ") << " mean";
            for (int32_t k = 0; k < kCurvePoints; ++k) {
                // Points 40 dB or more from the mean fall off the plot.
                if (std::fabs(kBefore[i][c][k] - before) >= 39.9f) continue;
                EXPECT_NEAR(curve[c][k], kBefore[i][c][k], 0.01) << (c ? "POST-EQ" : "PRE-EQ") << " point " << k;
                worst = std::max(worst, std::fabs(double(curve[c][k]) - kBefore[i][c][k]));
            }
        }
        const std::vector<uint32_t> now = drawn(curve[0], curve[1]), before = drawn(kBefore[i][0], kBefore[i][1]);
        for (size_t p = 0; p < now.size(); ++p) {
            EXPECT_EQ(now[p] != 0, before[p] != 0) << "pixel " << p % 168 << ", " << p / 168 << " drawn once only";
            worstChannel = std::max(worstChannel, channelDifference(now[p], before[p]));
            changed += now[p] != before[p];
        }
    }
    EXPECT_LE(worstChannel, 1);
    std::printf("largest difference of a drawn point: %.3g dB; %d of %d pixels one blend step apart\n", worst,
                changed, displaycurves::kSettings * 168 * 80);
}

}  // namespace
