#pragma once
#include "stages/SoftClipStage.h"

// DRIVE knob: feedback network around a soft-saturating element, nearly
// flat up to 1 kHz, up to about 46 dB of gain.
class DriveStage final : public SoftClipStage {
public:
    void update(double samplePeriod, double value) override;
};
