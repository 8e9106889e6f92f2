/*
 * Precomputes the products that the closed-form solve reads, whenever input gain or coupling
 * changes.
 */
#include "stages/SoftClipElement.h"

#include <cmath>

void SoftClipElement::rebuild() noexcept {
    const double g = saturationCurrent, w = knee;
    gR_ = g * R_;
    Rk_ = R_ * k_;
    p_ = gR_ * k_;
    // Solving i = gR·(v + k·i) for i gives this gain; with k = 0 it is simply gR.
    linGain_ = gR_ / (1.0 - p_);
    W_ = 2.0 * w;
    const double q2 = W_ * w - W_;
    beta_ = 2.0 * p_ - 2.0 * (W_ - 1.0);
    gamma_ = p_ * p_ - 2.0 * p_ * (q2 + 1.0) + (W_ - 1.0) * (W_ - 1.0);
    delta_ = p_ + W_ - 1.0;
    // k = 0 (no coupling yet): the curved branches are never taken.
    o_ = Rk_ != 0.0 ? 1.0 / (2.0 * Rk_) : 0.0;
    // Refill both copies together so one-lane and two-lane solves use the same values.
    one_ = {R_, Rk_, o_, linGain_, delta_, beta_, gamma_, gR_};
    both_ = {both(R_), both(Rk_), both(o_), both(linGain_), both(delta_), both(beta_), both(gamma_), both(gR_)};
}
