/*
 * Holds the detector's fixed continuous network and converts it to per-sample terms by the
 * bilinear rule.
 */
#include "stages/SqueezoDetectorSection.h"

SqueezoDetectorSection::SqueezoDetectorSection() {
    A << -21.27659574, 0,
         0, -2.127659574;
    bx << -21.27659574, 0;
    bc << -212765.9574, -212765.9574;
    Co << 0, -1,
          1, 0;
    dx << 0, 1;
    dc << 0, -1.011312594e-08;
    g << 1, 1;
    hx = 1;
    hc = -1499.99925;
}

void SqueezoDetectorSection::discretize(double samplePeriod) {
    // The continuous terms are set once in the constructor, so an unchanged period needs no work.
    if (samplePeriod == lastPeriod) return;
    lastPeriod = samplePeriod;
    const double k = 2.0 / samplePeriod;
    const Eigen::Matrix2d I = Eigen::Matrix2d::Identity();
    // Fixed-size 2×2 inverse: Eigen forms it by cofactors.
    const Eigen::Matrix2d M = (k * I - A).inverse();
    const Eigen::Matrix2d CoM = Co * M;
    const RowVector2 gM = g * M;
    Ad = (k * I + A) * M;
    // The 2 here pairs with the k in Cod and gd. With this split, a constant input settles w at
    // the continuous steady state for any period.
    bxd = 2.0 * M * bx;
    bcd = 2.0 * M * bc;
    Cod = k * CoM;
    dxd = dx + CoM * bx;
    dcd = dc + CoM * bc;
    gd = k * gM;
    hxd = hx + gM.dot(bx);
    hcd = hc + gM.dot(bc);
}
