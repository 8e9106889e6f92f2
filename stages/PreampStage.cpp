/*
 * Builds the two-state model; design rewrites all of A and b, since update may first run it at
 * 0.75 for the curve.
 */
#include "stages/PreampStage.h"

#include "base/KnobRange.h"

PreampStage::PreampStage(const bool& asymmetric) : ClipperStage2(asymmetric) {
    section.e[0] = 0.0;
    section.e[1] = 4901960784.0;
    section.c[0] = 0.0;
    section.c[1] = 1.0;  // output is x1
    section.d = 0.0;
    section.f = 0.0;
    section.g[0] = 0.0;
    section.g[1] = 1.0;  // port sits on x1
    section.h = 0.0;
    section.r = 1.479999289;
}

void PreampStage::design(double value) {
    // den vanishes just above 1 (near 1.02): keep to the knob's travel.
    const double beta = limitKnob(value, 0.0, 1.0);
    // Negative over the whole travel, about -0.521 at 0 and -0.031 at 1, so q stays finite.
    const double den = 1.06383 * beta * beta - 0.5744683 * beta - 0.520744683;
    const double q = 1e-9 / den;
    double (&A)[2][2] = section.A;
    A[0][0] = (10638300 * beta + 5106383) * 10000 * q;
    A[0][1] = -1.06383e9 * q;
    A[1][0] = (106383 * beta + 50000) * 490196078.4 * q;
    A[1][1] = (1.06383e9 * beta * beta + 4.893617e8 * beta - 1595212983) * (-49019.60784) * q;
    // The input enters as x0 does, so b copies A's first column once that is set.
    section.b[0] = A[0][0];
    section.b[1] = A[1][0];
}
