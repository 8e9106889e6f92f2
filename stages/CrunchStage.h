#pragma once
#include "stages/SoftClipStage.h"

// CRUNCH knob: feedback network around a soft-saturating element, with a
// bass cut below a few hundred hertz.
class CrunchStage final : public SoftClipStage {
public:
    void update(double samplePeriod, double value) override;
};
