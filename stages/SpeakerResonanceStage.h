#pragma once
#include "stages/SpeakerCascade.h"

// SPEAKER SIM SHAPE knob: bass, mid-range dip and a presence resonance near
// 5.3 kHz whose damping falls as the knob rises: two-state resonance ->
// three-state section -> first-order section.
class SpeakerResonanceStage final : public SpeakerCascade<LinearSection3> {
public:
    void update(double samplePeriod, double value) override;
};
