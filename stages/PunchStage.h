#pragma once
#include "stages/ClipperStage.h"

// PUNCH knob: RC network shaping a band near 720 Hz (notch at 0, flat at
// 0.5, peak at 1); the last node carries the clipping junction and is the
// output. Threads as AmpStage.
class PunchStage final : public ClipperStage3 {
public:
    explicit PunchStage(const bool& asymmetric);

private:
    void design(double value) override;
};
