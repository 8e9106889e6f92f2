#pragma once
// What the editor shows of a running instance, as the LV2 output ports carry it.
#include "lv2/Ports.h"

class PreampEffect;

struct OutputFeed {
    float lamps[lv2port::kLampCount];  // clip lamp brightness, 0..255
    float inLevel, outLevel;           // smoothed input and output magnitudes
    float learning;                    // 1 while LEARN runs
    float learntThreshold;             // the threshold as a PSI_Thr value
};

// Audio thread, after a run: nothing else touches the instance meanwhile, so
// the feed's locks are never contended.
void readOutputFeed(PreampEffect& fx, OutputFeed& out) noexcept;
// Starts LEARN, as the editor's button does.
void startLearning(PreampEffect& fx) noexcept;
