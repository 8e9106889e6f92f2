#include "tonestack/ToneStack.h"

// Two knobs do not fit the single-value update; the engine calls the
// three-argument form instead.
void ToneStack::update(double /*samplePeriod*/, double /*value*/) {}

void ToneStack::process(StageFrame& frame) noexcept {
    frame.output = model_.process(frame.input, frame.channel);
}
