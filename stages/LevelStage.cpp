/*
 * Sets the first-order volume section from the knob and rediscretizes it.
 */
#include "stages/LevelStage.h"

#include "base/KnobRange.h"

void LevelStage::update(double samplePeriod, double value) {
    const double beta = limitKnob(value, 0.0, 1.0);
    // Stays negative for beta in [0, 1]: -1225213 at 0, -267766 at 1.
    const double den = 1063830 * beta * beta - 106383 * beta - 1225213;
    section.a = -100000;
    section.b = -1.06383e11 * beta / den;
    section.c = 1;
    section.d = (1063830 * beta * beta - 1170213 * beta - 55000) / den;
    section.discretize(samplePeriod);
}
