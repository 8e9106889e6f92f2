#pragma once
#include "stages/ClipperStage.h"

// BUZZ knob: three-capacitor RC network with a linear potentiometer split
// into legs β and 1 - β; the last node carries the clipping junction and is
// the output. Threads as AmpStage.
class BuzzStage final : public ClipperStage3 {
public:
    explicit BuzzStage(const bool& asymmetric);

private:
    void design(double value) override;
};
