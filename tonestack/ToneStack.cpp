#include "tonestack/ToneStack.h"

// Two knobs do not fit the single-value update; the engine calls the
// three-argument form instead.
void ToneStack::update(double /*samplePeriod*/, double /*value*/) {}
