/*
 * Fills the three-state continuous model for the shared clipper step: fixed terms once at
 * construction, then the two knob-dependent diagonal terms in design, before update discretizes.
 */
#include "stages/BuzzStage.h"

#include "base/KnobRange.h"

BuzzStage::BuzzStage(const bool& asymmetric) : ClipperStage3(asymmetric) {
    double (&A)[3][3] = section.A;
    A[0][1] = -1515.151515;
    A[0][2] = 1515.151515;
    A[1][0] = -1515.151515;
    A[1][2] = 3030.30303;
    A[2][0] = -88888.88888;
    A[2][1] = 88888.88888;
    A[2][2] = -115555.5555;
    section.b[0] = -3030.30303;
    section.b[1] = -1515.151515;
    section.b[2] = -88888.88888;
    section.e[2] = 2666666666.0;
    section.g[2] = 1.0;  // port sits on x2
    section.h = 0.0;
    section.r = 0.0;
}

void BuzzStage::design(double value) {
    // Both potentiometer legs must stay nonzero.
    const double beta = limitKnob(value, 0.001, 0.999);
    // Each leg divides one diagonal term; at beta 0.5 both come to about -3939.4.
    section.A[0][0] = (20 * beta - 23) * 151.5151515 / (1 - beta);
    section.A[1][1] = (20 * beta + 3) * (-151.5151515) / beta;
}
