/*
 * Maps the knob to the continuous matrices of the feedback network, discretizes them, then passes
 * the resulting self-coupling to the soft-clip element.
 */
#include "stages/DriveStage.h"

#include "base/KnobRange.h"

void DriveStage::update(double samplePeriod, double value) {
    const double beta = limitKnob(value, 0.0, 1.0);
    // The denominator stays positive over the clamped range, falling from 2.648 at beta 0 to about
    // 0.084 at beta 1.
    const double s = -1e-16 / (2.647745667 - 2.564104615 * beta);
    const double t = 666667 * beta - 686667;
    double (&A)[2][2] = section.A;
    A[0][0] = (7.770006216e20 * beta - 5.9305556e21) * (-0.4545454545) * s;
    A[0][1] = 2.331004195e21 * s;
    A[1][0] = 2.331004195e17 * s;
    A[1][1] = 2.331004195e17 * s;
    section.e[0] = A[0][1];
    section.e[1] = A[1][1];
    section.c[0] = 6.717952092e13 * s;
    section.c[1] = 6.717952092e13 * s;
    section.f = t * 3.846155e10 * s;
    section.g[0] = t * (-3.846155e10) * s;
    section.g[1] = -6.717952092e13 * s;
    section.r = t * (-3.846155e10) * s;
    section.discretize(samplePeriod);
    // Must follow discretize, or the element would solve with the previous coupling.
    softClip.setCoupling(section.rd);
}
