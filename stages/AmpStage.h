#pragma once
#include "engine/StageFrame.h"

// Base of the nine chain stages. Threads: update, process and snapshot run on
// the audio thread only; displayResponse (non-virtual, per stage) on the editor
// thread under the engine's display lock.
class AmpStage {
public:
    virtual ~AmpStage() = default;
    // samplePeriod is at the oversampled rate; value is the knob, already in [0, 1].
    virtual void update(double samplePeriod, double value) = 0;
    virtual void process(StageFrame& frame) noexcept = 0;
    // Discrete self-coupling rd of the nonlinear port; 0 where there is none.
    virtual double portCoupling() const { return 0.0; }
    // Refill the stage's clip curve for coupling k; nothing where there is none.
    virtual void rebuildClipCurve(double /*k*/) {}
};
