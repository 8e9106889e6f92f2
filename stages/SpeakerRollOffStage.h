#pragma once
#include "stages/SpeakerCascade.h"

// SPEAKER SIM ROLL-OFF knob: treble cut with a slight bass lift, flat at 0:
// two-state section -> two-state section -> first-order section.
class SpeakerRollOffStage final : public SpeakerCascade<LinearSection2> {
public:
    void update(double samplePeriod, double value) override;
};
