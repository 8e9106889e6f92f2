#pragma once
// The 22 automatable parameters: host-facing names, port symbols, display
// rules and the defaults of program 0. Values are floats nominally in [0, 1],
// stored as given; they acquire units only in the audio thread's hand-off.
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
};

// The engine setting the audio thread's hand-off writes a parameter to;
// each is the destination of exactly one parameter (checked below), but for
// the stage knobs, whose destination is the knob setting of the chain stage
// that names the parameter (checked by the chain).
enum class ParamRoute : uint8_t {
    StageKnob,
    Enable,
    DenoiserOn,
    SqueezoOn,
    Limiter,
    Asymmetry,
    SoftClip,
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
    // The port symbol saved sessions know the parameter by: never changed
    // once released, whatever the name becomes.
    const char* symbol;
    ParamDisplay display;
    float defaultValue;
    ParamUnits units;
    ParamRoute route = ParamRoute::None;
    double lo = 0.0, hi = 1.0;  // the range of Linear and Cubic
    const char* label = "";     // unit label shown beside the display text
};

// In ParamIndex order. The denoiser threshold runs from -2.1 to 1.247, the
// squeezo gain and level from 0.001 to 8.001 with a cubic law, its bias from
// 1.7 to 2.0 V; the stage knobs are the limited value itself.
inline constexpr ParamInfo kParamTable[kNumParams] = {
    {"Enable", "enable", ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::Enable},
    {"Preamp", "preamp", ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Buzz", "buzz", ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Punch", "punch", ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Crunch", "crunch", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Drive", "drive", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Low", "low", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"High", "high", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Level", "level", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"SpkReso", "spkreso", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"SpkRoll", "spkroll", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Asymm", "asymm", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::Asymmetry},
    {"SoftClip", "softclip", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::SoftClip},
    {"Stereo", "stereo", ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::ChannelMode},
    {"Limiter", "limiter", ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::Limiter},
    {"OverSmp", "oversmp", ParamDisplay::Oversampling, 0.0f, ParamUnits::ChoiceOfThree, ParamRoute::Oversampling},
    {"PSI_En", "psi_en", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::DenoiserOn},
    {"PSI_Thr", "psi_thr", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::DenoiserThreshold, -2.1, 1.247},
    {"OS_Enab", "os_enab", ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::SqueezoOn},
    {"OS_Gain", "os_gain", ParamDisplay::Number, 0.0f, ParamUnits::Cubic, ParamRoute::SqueezoGain, 0.001, 8.001},
    {"OS_Bias", "os_bias", ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::SqueezoBias, 1.7, 2.0},
    {"OS_Level", "os_level", ParamDisplay::Number, 0.0f, ParamUnits::Cubic, ParamRoute::SqueezoLevel, 0.001, 8.001},
};

namespace param_checks {
constexpr bool symbolChar(char c, bool first) noexcept {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}
// An LV2 symbol: a letter or underscore, then letters, digits or underscores.
constexpr bool validSymbol(const char* s) noexcept {
    if (s == nullptr || *s == 0) return false;
    for (const char* c = s; *c; ++c)
        if (!symbolChar(*c, c == s)) return false;
    return true;
}
constexpr bool sameText(const char* a, const char* b) noexcept {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
}  // namespace param_checks

// Every entry named with a symbol of its own, and every destination taken by
// exactly one parameter.
constexpr bool paramTableIsComplete() noexcept {
    for (const ParamInfo& p : kParamTable)
        if (p.name == nullptr || p.label == nullptr || !param_checks::validSymbol(p.symbol)) return false;
    for (int i = 0; i < kNumParams; ++i)
        for (int j = 0; j < i; ++j)
            if (param_checks::sameText(kParamTable[i].symbol, kParamTable[j].symbol)) return false;
    for (int r = static_cast<int>(ParamRoute::StageKnob) + 1; r < static_cast<int>(ParamRoute::None); ++r) {
        int uses = 0;
        for (const ParamInfo& p : kParamTable) uses += static_cast<int>(p.route) == r ? 1 : 0;
        if (uses != 1) return false;
    }
    return true;
}
static_assert(paramTableIsComplete(), "a parameter without a name or a symbol of its own, or routed twice or not at all");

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
