/*
 * Builds the three-state model; every term of A and b carries the knob-dependent factor q, so
 * design rewrites them all.
 */
#include "stages/PunchStage.h"

#include "base/KnobRange.h"

PunchStage::PunchStage(const bool& asymmetric) : ClipperStage3(asymmetric) {
    section.e[2] = 2666666666.0;
    section.g[2] = 1.0;  // port sits on x2
    section.h = 0.0;
    section.r = 0.0;
}

void PunchStage::design(double value) {
    const double beta = limitKnob(value, 0.0, 1.0);
    const double p = 200 * beta * beta - 200 * beta;
    // p goes from 0 at either end to -50 at 0.5, keeping q within -1 to -1/51.
    const double q = 1 / (p - 1);
    double (&A)[3][3] = section.A;
    A[0][0] = (10000 * beta * beta - 10000 * beta - 101) * (-454.5454545) * q;
    A[0][1] = (1 - 2 * beta) * 45454.54545 * q;
    A[0][2] = (100 * beta - 101) * 45454.54545 * beta * q;
    A[1][0] = (1 - 2 * beta) * 45454.54545 * q;
    A[1][1] = 90909.0909 * q;
    A[1][2] = 45454.54545 * q;
    A[2][0] = (1 - 2 * beta) * 2666666.666 * q;
    A[2][1] = 5333333.333 * q;
    A[2][2] = (p - 101) * (-26666.66666) * q;
    section.b[0] = (100 * beta * beta - 99 * beta - 1) * (-45454.54545) * q;
    // In rows 1 and 2 the input acts as x2 does; A must be set first.
    section.b[1] = A[1][2];
    section.b[2] = A[2][2];
}
