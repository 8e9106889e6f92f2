#pragma once
#include <cstdint>

// One sample of one channel on its way through the engine and the stages.
struct StageFrame {
    double input = 0.0;
    double output = 0.0;
    double peak = 0.0;    // clip indicator of the stage that last wrote it
    int32_t channel = 0;  // 0 or 1: selects per-channel state
};
