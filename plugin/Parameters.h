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

// The engine setting the audio thread's hand-off writes a parameter to;
// each is the destination of exactly one parameter (checked below).
enum class ParamRoute : uint8_t {
    Enable,
    DenoiserOn,
    SqueezoOn,
    Limiter,
    Asymmetry,
    SoftClip,
    PreampKnob,
    BuzzKnob,
    PunchKnob,
    CrunchKnob,
    DriveKnob,
    LowKnob,
    HighKnob,
    LevelKnob,
    SpeakerResoKnob,
    SpeakerRollKnob,
    Oversampling,
    DenoiserThreshold,
    SqueezoGain,
    SqueezoBias,
    SqueezoLevel,
    ChannelMode,
    None,  // not routed: fails the check below
};

struct ParamInfo {
    const char* name;
    ParamDisplay display;
    float defaultValue;
    ParamUnits units;
    ParamRoute route = ParamRoute::None;
    double lo = 0.0, hi = 1.0;  // the range of Linear and Cubic
    const char* label = "";     // unit label shown beside the display text
};

// In ParamIndex order. The squeezo gain and level run from 0.001 to 8.001
// with a cubic law, its bias from 1.7 to 2.0 V; the stage knobs are the
// limited value itself.
inline constexpr ParamInfo kParamTable[kNumParams] = {
    {"Enable", ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::Enable},
    {"Preamp", ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::PreampKnob},
    {"Buzz", ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::BuzzKnob},
    {"Punch", ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::PunchKnob},
    {"Crunch", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::CrunchKnob},
    {"Drive", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::DriveKnob},
    {"Low", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::LowKnob},
    {"High", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::HighKnob},
    {"Level", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::LevelKnob},
    {"SpkReso", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::SpeakerResoKnob},
    {"SpkRoll", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::SpeakerRollKnob},
    {"Asymm", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::Asymmetry},
    {"SoftClip", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::SoftClip},
    {"Stereo", ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::ChannelMode},
    {"Limiter", ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::Limiter},
    {"OverSmp", ParamDisplay::Oversampling, 0.0f, ParamUnits::ChoiceOfThree, ParamRoute::Oversampling},
    {"PSI_En", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::DenoiserOn},
    {"PSI_Thr", ParamDisplay::Number, 0.0f, ParamUnits::Threshold, ParamRoute::DenoiserThreshold},
    {"OS_Enab", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::SqueezoOn},
    {"OS_Gain", ParamDisplay::Number, 0.0f, ParamUnits::Cubic, ParamRoute::SqueezoGain, 0.001, 8.001},
    {"OS_Bias", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::SqueezoBias, 1.7, 2.0},
    {"OS_Level", ParamDisplay::Number, 0.0f, ParamUnits::Cubic, ParamRoute::SqueezoLevel, 0.001, 8.001},
};

// Every entry named, and every destination taken by exactly one parameter.
constexpr bool paramTableIsComplete() noexcept {
    for (const ParamInfo& p : kParamTable)
        if (p.name == nullptr || p.label == nullptr) return false;
    for (int r = 0; r < static_cast<int>(ParamRoute::None); ++r) {
        int uses = 0;
        for (const ParamInfo& p : kParamTable) uses += static_cast<int>(p.route) == r ? 1 : 0;
        if (uses != 1) return false;
    }
    return true;
}
static_assert(paramTableIsComplete(), "a parameter is routed twice or not at all");

// The plug-in's dirty mask: bit i for parameter i, and this bit for a
// sample-rate change above them.
constexpr uint32_t SampleRateChanged = 1u << 23;
static_assert((((1u << kNumParams) - 1u) & SampleRateChanged) == 0, "a parameter's dirty bit would be SampleRateChanged");

// Display text of a value (at most 7 characters and a terminator).
void formatParamDisplay(int32_t index, float value, char* text);

// The value of parameter index in its units (ParamUnits).
double parameterUnits(int32_t index, float value) noexcept;

// 2v truncated toward zero is at least 1 (Off/On parameters).
bool switchIsOn(float value) noexcept;
// 3v truncated toward zero, limited to 0..2 (1x/4x/16x).
int32_t oversamplingIndex(float value) noexcept;
