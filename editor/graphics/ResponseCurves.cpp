/*
 * Fills the PRE and POST curves in dB from a snapshot, rebuilding the frequency table only when
 * the sample period or the number of points has changed.
 */
#include "editor/graphics/ResponseCurves.h"

#include <complex>

void ResponseCurves::setPoints(int32_t points) noexcept {
    points = points < 2 ? 2 : (points > kMaxCurvePoints ? kMaxCurvePoints : points);
    if (points == points_) return;
    points_ = points;
    period = -1.0f;  // the table is built again for the new axis
}

void ResponseCurves::read(const ResponseSnapshot& snapshot) {
    const float p = static_cast<float>(snapshot.oversampledPeriod());
    if (p != period) {
        period = p;
        buildFrequencyTable(p, table, points_);
    }
    for (int32_t i = 0; i < points_; ++i) {
        const std::complex<float> z(table[i].cosine, table[i].sine);
        float product = snapshot.preEqFactor(0, z);
        // The factors multiply as squared magnitudes, so one logarithm per point gives the level
        // of the whole chain.
        for (int32_t s = 1; s < kPreEqFactors; ++s) product *= snapshot.preEqFactor(s, z);
        pre[i] = responseLevel(product);
        post[i] = responseLevel(snapshot.postEq(z));
    }
}
