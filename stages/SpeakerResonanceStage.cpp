/*
 * Derives three cascaded linear sections from one knob value: a resonance, a three-state section
 * and a first-order shelf. All continuous terms are written first, then each section is
 * discretized for the sample period.
 */
#include "stages/SpeakerResonanceStage.h"

#include "base/KnobRange.h"

void SpeakerResonanceStage::update(double samplePeriod, double value) {
    // The lower limit of 0.001 keeps the divisions by beta and betaP finite.
    const double beta = limitKnob(value, 0.001, 1.0);

    // Resonance at a fixed natural frequency; b is the negated first column.
    section.A[0][0] = -15197.56838 / beta;
    // Beta cancels in A00·A11, so the determinant stays near 1.1145e9 and the natural frequency
    // near 33384 rad/s; only the trace, and with it the damping, moves.
    section.A[0][1] = 1671732522.0;
    section.A[1][0] = -0.6241134751;
    section.A[1][1] = -4680.851063 * beta;
    section.b[0] = 15197.56838 / beta;
    section.b[1] = 0.6241134751;
    section.c[0] = 1.0;
    section.c[1] = 0.0;
    section.d = 0.0;

    // Falls from about 20667 near beta 0 to 6200 at beta 1, so dividing by eta is fine.
    const double eta = 6200 / (0.7 * beta + 0.3);
    const double lambda = 131579 * eta + 2.5e10;
    const double mu = -0.0004 * lambda / eta;
    const double nu = -0.004 * lambda / eta;
    const double betaP = 22000 * beta;
    const double sigma = 131579 * betaP + 2.5e10;
    double (&A)[3][3] = middle.A;
    A[0][0] = mu;
    A[0][1] = mu;
    A[0][2] = -52.6316;
    A[1][0] = nu;
    A[1][1] = -0.004 * (lambda * betaP + 2.5e10 * eta) / (eta * betaP);
    A[1][2] = -0.004 * sigma / betaP;
    A[2][0] = -239.2345454;
    A[2][1] = -0.001818181818 * sigma / betaP;
    A[2][2] = -0.001818181818 * sigma / betaP;
    middle.b[0] = mu;
    middle.b[1] = nu;
    middle.b[2] = -239.2345454;
    middle.c[0] = middle.c[1] = middle.c[2] = 1.0;
    middle.d = 1.0;

    // Gain eps at DC, 10·eps/(29·beta + 10) at high frequencies.
    const double rho = 1 / (29 * beta + 10);
    const double eps = (1.0585 - 0.2363 * beta) * beta + 0.1649;
    // With a = b the DC gain is d - c = eps. At beta 1, eps is 0.9871 and d is about 0.2531.
    tail.a = -21276.59574 * rho;
    tail.b = tail.a;
    tail.c = -29 * beta * rho * eps;
    tail.d = 10 * rho * eps;

    section.discretize(samplePeriod);
    middle.discretize(samplePeriod);
    tail.discretize(samplePeriod);
}

