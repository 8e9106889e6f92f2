#pragma once
// What the editor shows of a running instance, as the LV2 output ports carry it.
#include "lv2/Ports.h"

class PreampEffect;

// The most the two level ports carry: the smoothed magnitude of a
// full-scale input reads at most 1 before the input sections and, the
// SQUEEZO RANGE at its highest gain, bias and level, at most 9.83 after
// them; louder input reads these.
constexpr float kInLevelMaximum = 1.0f;
constexpr float kOutLevelMaximum = 10.0f;

struct OutputFeed {
    float lamps[lv2port::kLampCount];  // clip lamp brightness, 0..255
    // Smoothed magnitudes of channel 0 before and after the input sections,
    // limited to the maxima above.
    float inLevel, outLevel;
    float learning;                    // 1 while LEARN runs
    float learntThreshold;             // the threshold as a PSI_Thr value
};

// Audio thread, after a run: nothing else touches the instance meanwhile, so
// the feed's locks are never contended.
void readOutputFeed(PreampEffect& fx, OutputFeed& out) noexcept;
// Starts LEARN, as the editor's button does.
void startLearning(PreampEffect& fx) noexcept;
