/*
 * Loads the fixed continuous model of the network, then turns it into the discrete terms the
 * per-sample calls read; those stay zero until discretize has run, so it must come before the
 * first sample.
 */
#include "stages/SqueezoJfetSection.h"

SqueezoJfetSection::SqueezoJfetSection() {
    A << -83.19480543, -15.37724713, -67.81755829,
         -328.5139161, -454.9014366, 126.3875204,
         -67.81755829, 5.916011597, -73.73356988;
    // column 0: control, column 1: audio
    B << 15.37724713, -83.19480543,
         454.9014366, -328.5139161,
         -5.916011597, -67.81755829;
    e << -14454609.41, 26938189.61, 5561049.789;
    c << 0.6793666427, -0.05926401714, 0.7386306598;
    D << 0.05926401714, 0.6793666427;
    f = -55708.16497;
    // Row 0 is c with 1 taken from its last entry, 0.7386 - 1 = -0.2614, so Vds is the output less
    // the third state.
    G << 0.6793666427, -0.05926401714, -0.2613693401,
         0.3396833213, 0.4703679914, -0.13068467;
    H << 0.05926401714, 0.6793666427,
         0.5296320085, 0.3396833213;
    r << -55708.16497, -27854.08248;
}

void SqueezoJfetSection::discretize(double samplePeriod) {
    if (samplePeriod == lastPeriod) return;
    lastPeriod = samplePeriod;
    const double k = 2.0 / samplePeriod;
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    // Fixed-size 3×3 inverse: Eigen forms it by cofactors.
    const Eigen::Matrix3d M = (k * I - A).inverse();
    const RowVector3 cM = c * M;
    const Eigen::Matrix<double, 2, 3> GM = G * M;
    Ad = (k * I + A) * M;
    Bd = 2.0 * M * B;
    ed = 2.0 * M * e;
    // The stored q is not the circuit's x: x = M·(k·q + B·u + e·Id), hence the factor k here and
    // the added M terms in Dd and fd.
    cd = k * cM;
    Dd = D + cM * B;
    fd = f + cM.dot(e);
    Gd = k * GM;
    Hd = H + GM * B;
    rd = r + GM * e;
}
