// The curve fill against the plain bisection it replaces: every entry and the
// extrapolation slope bit for bit, at the couplings the stages use at every
// rate and oversampling factor and at couplings far beyond them.
#include "stages/ClipCurve.h"

#include <gtest/gtest.h>

#include <vector>

#include "stages/BuzzStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"

namespace {

std::vector<double> couplingsInUse() {
    std::vector<double> k;
    bool asymmetric = false;
    PreampStage preamp(asymmetric);
    BuzzStage buzz(asymmetric);
    PunchStage punch(asymmetric);
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (int factor : {1, 4, 16}) {
            const double T = 1.0 / (rate * factor);
            // The curve policy takes the coupling at knob position 0.75.
            preamp.update(T, 0.75);
            buzz.update(T, 0.75);
            punch.update(T, 0.75);
            k.push_back(preamp.portCoupling());
            k.push_back(buzz.portCoupling());
            k.push_back(punch.portCoupling());
        }
    return k;
}

TEST(ClipCurveFill, SameBitsAsBisection) {
    std::vector<double> couplings = couplingsInUse();
    // Far from the couplings in use: nearly linear, and a very hard knee.
    for (double k : {1e-3, 1.0, 13000.0, 28000.0, 1e6, 1e9}) couplings.push_back(k);
    ClipCurve curve;
    for (double k : couplings) {
        curve.fill(k);
        int mismatches = 0;
        for (int32_t j = 0; j < ClipCurve::kSize; ++j) {
            const double x = 20.0 * (2.0 * j - 2047.0) / 2047.0;
            const double want = clipPortRoot(x, k);
            if (curve.entry(j) != want && ++mismatches <= 3) ADD_FAILURE() << "k " << k << ", entry " << j;
        }
        EXPECT_EQ(mismatches, 0) << "k " << k;
        const double r50 = clipPortRoot(50.0, k);
        EXPECT_EQ(curve.slopeHigh, (r50 - curve.entry(ClipCurve::kSize - 1)) / 30.0) << "k " << k;
        EXPECT_EQ(curve.slopeLow, curve.slopeHigh);
    }
}

}  // namespace
