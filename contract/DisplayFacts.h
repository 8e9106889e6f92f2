#pragma once
// What the engine's display feed hands to an editor: the sizes both sides
// build their arrays from, and the level ring's entry.
#include <cstdint>

// Clip indicators: pre-amp, Buzz, Punch, Crunch, Drive and level.
constexpr int32_t kClipLamps = 6;
// Factors of the PRE-EQ curve: the five distortion stages.
constexpr int32_t kPreEqFactors = 5;
// Entries of the level ring, about 30 ms of input and output levels.
constexpr int32_t kLevelRingSize = 64;

struct LevelPair {
    float in;
    float out;
};
