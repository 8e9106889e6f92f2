/*
 * Derives the CRUNCH network's terms from the knob, discretizes them, then passes the resulting rd
 * to the soft clipper, so setCoupling must come last.
 */
#include "stages/CrunchStage.h"

#include "base/KnobRange.h"

void CrunchStage::update(double samplePeriod, double value) {
    const double beta = limitKnob(value, 0.0, 1.0);
    // For beta in [0, 1] the divisor runs from about -7.239 to -0.188, never reaching zero.
    const double s = 1e-11 / (7.051281344 * beta - 7.238986516);
    const double t = (705128134615.3 * beta - 722051216615.3) * s;
    double (&A)[2][2] = section.A;
    A[0][0] = (7.4073603528e16 - 9.712499028e15 * beta) * s;
    A[0][1] = 6.410255768e16 * s;
    A[1][0] = 6.410255768e14 * s;
    A[1][1] = 6.410255768e14 * s;
    section.e[0] = A[0][1];
    section.e[1] = A[1][1];
    section.c[0] = 1847435162 * s;
    section.c[1] = 1847435162 * s;
    section.f = t;
    section.g[0] = -t;
    section.g[1] = -1847435162 * s;
    section.r = -t;
    section.discretize(samplePeriod);
    softClip.setCoupling(section.rd);
}
