#pragma once
#include "base/StageFrame.h"

// Base of the nine chain stages: the engine calls them by their own types
// (the chain stage interface); the stage tests through these two virtuals.
// Threads: update, process and snapshot run on
// the audio thread only; displayResponse (non-virtual, per stage) on the editor
// thread under the engine's display lock.
class AmpStage {
public:
    virtual ~AmpStage() = default;
    // samplePeriod is at the oversampled rate; value is the knob, already in [0, 1].
    virtual void update(double samplePeriod, double value) = 0;
    virtual void process(StageFrame& frame) noexcept = 0;
};
