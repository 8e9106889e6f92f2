#pragma once
// The 22 automatable parameters: host-facing names, display rules and the
// defaults of program 0. Values are floats nominally in [0, 1], stored as given;
// they acquire units only in the audio thread's hand-off.
#include <cstdint>

enum ParamIndex : int32_t {
    kEnable = 0,
    kPreamp,
    kBuzz,
    kPunch,
    kCrunch,
    kDrive,
    kLow,
    kHigh,
    kLevel,
    kSpkReso,
    kSpkRoll,
    kAsymm,
    kSoftClip,
    kStereo,
    kLimiter,
    kOverSmp,
    kPsiEn,
    kPsiThr,
    kOsEnab,
    kOsGain,
    kOsBias,
    kOsLevel,
    kNumParams
};

constexpr int32_t kNumPrograms = 16;

enum class ParamDisplay { Number, OffOn, Oversampling };

// How a value takes its units in the hand-off. c is the value widened to
// double and limited to [0, 1], a non-number giving 0.
enum class ParamUnits {
    Switch,         // 1 when the value is at least 0.5, else 0
    ChoiceOfThree,  // 0, 1 or 2: three times the value truncated, at most 2
    Linear,         // lo + c·(hi - lo)
    Cubic,          // lo + c³·(hi - lo)
    Threshold,      // the denoiser threshold for c (beside its inverse)
};

struct ParamInfo {
    const char* name;
    ParamDisplay display;
    float defaultValue;
    ParamUnits units;
    double lo = 0.0, hi = 1.0;  // the range of Linear and Cubic
};

extern const ParamInfo kParamTable[kNumParams];

// Bit 23 of the plug-in's dirty mask: the sample rate changed.
constexpr uint32_t SampleRateChanged = 1u << 23;

// Display text of a value (at most 7 characters and a terminator).
void formatParamDisplay(int32_t index, float value, char* text);

// The value of parameter index in its units (ParamUnits).
double parameterUnits(int32_t index, float value) noexcept;

// 2v truncated toward zero is at least 1 (Off/On parameters).
bool switchIsOn(float value) noexcept;
// 3v truncated toward zero, limited to 0..2 (1x/4x/16x).
int32_t oversamplingIndex(float value) noexcept;
