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
    // What the value does in the circuit, for hosts' control windows. The
    // range of a Linear or Cubic row and a switch's threshold follow from
    // the row's units and are not repeated here.
    const char* comment;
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
    {"Enable", "enable",
     "The amplifier chain: off bypasses it, leaving the input sections and the oversampling filters.",
     ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::Enable},
    {"Preamp", "preamp",
     "PRE-AMP gain stage: at 1 kHz about -10 dB at 0, -0.5 dB at 0.5 and +28 dB at 1, its bass and treble roll-off deepening as it rises; its clipping junction holds loud signals to about 5.",
     ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Buzz", "buzz",
     "BUZZ: an RC network shaping the bass, 50 Hz from -20.7 dB at 0 to +10.1 dB at 1 with the treble near -3 dB; it clips as the pre-amp does.",
     ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Punch", "punch",
     "PUNCH: a band near 720 Hz, a -28.4 dB notch at 0, flat at 0.5, a +25.2 dB peak at 1; it clips as the pre-amp does.",
     ParamDisplay::Number, 0.5f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Crunch", "crunch",
     "CRUNCH gain stage: at 1 kHz about 16.6 dB at 0 to 32.4 dB at 1, with a bass cut below a few hundred hertz; it saturates softly at about 4.9.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Drive", "drive",
     "DRIVE gain stage: at 1 kHz about 16.6 dB at 0 to 46.1 dB at 1, nearly flat up to 1 kHz; it saturates softly at about 4.9.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Low", "low",
     "Tone stack LOW: the bass at 50 Hz from about -20 dB at 0 to +1.5 dB at 1.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"High", "high",
     "Tone stack HIGH: the treble at 10 kHz from about -23 dB at 0 to +19 dB at 1.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Level", "level",
     "LEVEL output stage: below its 15.9 kHz shelf -26.96 dB at 0, -0.96 dB at 0.5 and +13.21 dB at 1, less above it.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"SpkReso", "spkreso",
     "Speaker SHAPE: from 0 to 1 the bass rises (50 Hz -18.1 to -4.5 dB), the mid-range sinks (1 kHz -15.8 to -22.7 dB) and a presence peak near 5.3 kHz grows.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"SpkRoll", "spkroll",
     "Speaker ROLL-OFF: flat at -3.38 dB at 0; at 1 the treble is cut to -15.7 dB at 5 kHz and -30.7 dB at 10 kHz.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::StageKnob},
    {"Asymm", "asymm",
     "Asymmetric clipping of the PRE-AMP, BUZZ and PUNCH junctions.",
     ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::Asymmetry},
    {"SoftClip", "softclip",
     "SOFT-CLIP of the CRUNCH and DRIVE stages: their active element's gain falls from 1000000 to 200, so they saturate more gradually.",
     ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::SoftClip},
    {"Stereo", "stereo",
     "Two independent channels; off, the left input feeds both outputs.",
     ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::ChannelMode},
    {"Limiter", "limiter",
     "Output limiter holding the output inside -0.999 to 0.999.",
     ParamDisplay::OffOn, 0.0f, ParamUnits::Switch, ParamRoute::Limiter},
    {"OverSmp", "oversmp",
     "The chain's oversampling: 1x below 1/3, 4x from 1/3, 16x from 2/3. The filters of 4x and 16x delay the output by a few samples, reported on the latency port.",
     ParamDisplay::Oversampling, 0.0f, ParamUnits::ChoiceOfThree, ParamRoute::Oversampling},
    {"PSI_En", "psi_en",
     "PSI DENOISER, a downward expander at the input.",
     ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::DenoiserOn},
    {"PSI_Thr", "psi_thr",
     "PSI DENOISER threshold, in its side chain's logarithmic units: the higher, the louder the input must be to pass. LEARN sets it from the input.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::DenoiserThreshold, -2.1, 1.247},
    {"OS_Enab", "os_enab",
     "SQUEEZO RANGE, a JFET compressor at the input.",
     ParamDisplay::Number, 0.0f, ParamUnits::Switch, ParamRoute::SqueezoOn},
    {"OS_Gain", "os_gain",
     "SQUEEZO RANGE input gain (about 1 at 0.5).",
     ParamDisplay::Number, 0.0f, ParamUnits::Cubic, ParamRoute::SqueezoGain, 0.001, 8.001},
    {"OS_Bias", "os_bias",
     "SQUEEZO RANGE JFET source bias, in volts: at the top the JFET is pinched off at rest, so small signals gain about 24 dB and loud ones are held down.",
     ParamDisplay::Number, 0.0f, ParamUnits::Linear, ParamRoute::SqueezoBias, 1.7, 2.0},
    {"OS_Level", "os_level",
     "SQUEEZO RANGE output gain (about 1 at 0.5).",
     ParamDisplay::Number, 0.0f, ParamUnits::Cubic, ParamRoute::SqueezoLevel, 0.001, 8.001},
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
        if (p.name == nullptr || p.label == nullptr || p.comment == nullptr || *p.comment == 0 ||
            !param_checks::validSymbol(p.symbol))
            return false;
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
static_assert(paramTableIsComplete(), "a parameter without a name, a comment or a symbol of its own, or routed twice or not at all");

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
