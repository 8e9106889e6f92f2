#pragma once
#include "stages/ClipperStage.h"

// PRE-AMP knob: a gain stage whose output node x1 carries the clipping
// junction. Threads as AmpStage; displayResponse on the editor thread.
class PreampStage final : public ClipperStage2 {
public:
    explicit PreampStage(const bool& asymmetric);

private:
    void design(double value) override;
};
