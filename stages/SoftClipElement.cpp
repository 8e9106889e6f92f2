#include "stages/SoftClipElement.h"

#include <cmath>

void SoftClipElement::rebuild() noexcept {
    const double g = saturationCurrent, w = knee;
    gR_ = g * R_;
    Rk_ = R_ * k_;
    p_ = gR_ * k_;
    pp_ = p_ * p_;
    linGain_ = gR_ / (1.0 - p_);
    W_ = 2.0 * w;
    q2_ = W_ * w - W_;
    // k = 0 (no coupling yet): the curved branches are never taken.
    o_ = Rk_ != 0.0 ? 1.0 / (2.0 * Rk_) : 0.0;
}
