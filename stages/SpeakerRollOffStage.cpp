/*
 * Recomputes three cascaded low-pass sections from the knob, then discretizes them. Lower settings
 * move the poles up, which opens the treble.
 */
#include "stages/SpeakerRollOffStage.h"

#include "base/KnobRange.h"

void SpeakerRollOffStage::update(double samplePeriod, double value) {
    // Every section divides by beta, so zero must not get through.
    const double beta = limitKnob(value, 0.001, 1.0);

    section.A[0][0] = 0.0;
    // All A and b entries here scale with 1/beta: the response keeps its shape and unity DC gain
    // while its natural frequency shifts, about 3.25 kHz at beta 1 and 6.5 kHz at 0.5.
    section.A[0][1] = 30303.0303 / beta;
    section.A[1][0] = -13774.10468 / beta;
    section.A[1][1] = -27548.20936 / beta;
    section.b[0] = 0.0;
    section.b[1] = -13774.10468 / beta;
    section.c[0] = -1.0;
    section.c[1] = 0.0;
    section.d = 0.0;

    middle.A[0][0] = -3333.333333 * (11 * beta + 10) / beta;
    middle.A[0][1] = 33333.33333;
    middle.A[1][0] = 1000;
    middle.A[1][1] = -1000;
    middle.b[0] = -33333.33333 / beta;
    middle.b[1] = 0.0;
    middle.c[0] = -1.0;
    middle.c[1] = 0.0;
    middle.d = 0.0;

    tail.a = -74074.07406 / beta;
    tail.b = tail.a;
    tail.c = -(0.3446 * beta + 0.6778);
    tail.d = 0.0;

    section.discretize(samplePeriod);
    middle.discretize(samplePeriod);
    tail.discretize(samplePeriod);
}

