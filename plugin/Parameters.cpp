/*
 * Turns raw parameter values into switch states, an oversampling choice and display text. The
 * formatter follows the table's display rule and decides through switchIsOn and oversamplingIndex,
 * so its text changes at the same thresholds as theirs.
 */
#include "plugin/Parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const ParamInfo kParamTable[kNumParams] = {
    {"Enable", ParamDisplay::OffOn, 0.0f},    {"Preamp", ParamDisplay::Number, 0.5f},
    {"Buzz", ParamDisplay::Number, 0.5f},     {"Punch", ParamDisplay::Number, 0.5f},
    {"Crunch", ParamDisplay::Number, 0.0f},   {"Drive", ParamDisplay::Number, 0.0f},
    {"Low", ParamDisplay::Number, 0.0f},      {"High", ParamDisplay::Number, 0.0f},
    {"Level", ParamDisplay::Number, 0.0f},    {"SpkReso", ParamDisplay::Number, 0.0f},
    {"SpkRoll", ParamDisplay::Number, 0.0f},  {"Asymm", ParamDisplay::Number, 0.0f},
    {"SoftClip", ParamDisplay::Number, 0.0f}, {"Stereo", ParamDisplay::OffOn, 0.0f},
    {"Limiter", ParamDisplay::OffOn, 0.0f},   {"OverSmp", ParamDisplay::Oversampling, 0.0f},
    {"PSI_En", ParamDisplay::Number, 0.0f},   {"PSI_Thr", ParamDisplay::Number, 0.0f},
    {"OS_Enab", ParamDisplay::Number, 0.0f},  {"OS_Gain", ParamDisplay::Number, 0.0f},
    {"OS_Bias", ParamDisplay::Number, 0.0f},  {"OS_Level", ParamDisplay::Number, 0.0f},
};

bool switchIsOn(float value) {
    // Comparing instead of truncating keeps NaN and huge values defined.
    return 2.0 * static_cast<double>(value) >= 1.0;
}

int32_t oversamplingIndex(float value) {
    // Thirds of the range pick the index: 0.3 scales to 0.9 and gives 0, 0.5 to 1.5 and gives 1,
    // 1.0 to 3.0 and is held at 2.
    const float scaled = 3.0f * value;
    if (!(scaled >= 1.0f)) return 0;  // also NaN
    if (scaled >= 2.0f) return 2;
    return 1;
}

// The index must lie inside the table and text must have room for 8 bytes.
void formatParamDisplay(int32_t index, float value, char* text) {
    constexpr size_t kMaxText = 8;  // bytes, terminator included
    switch (kParamTable[index].display) {
    case ParamDisplay::OffOn: std::strcpy(text, switchIsOn(value) ? "On" : "Off"); return;
    case ParamDisplay::Oversampling: {
        static const char* const kFactors[3] = {"1x", "4x", "16x"};
        std::strcpy(text, kFactors[oversamplingIndex(value)]);
        return;
    }
    case ParamDisplay::Number: {
        // The longest finite float needs 43 characters here, so the whole number fits before it is
        // cut.
        char full[64];
        std::snprintf(full, sizeof full, "%.2f", static_cast<double>(value));
        // A short text such as 0.50 brings its own terminator along; 12345.68 loses its last digit
        // and ends at the one written below.
        std::memcpy(text, full, kMaxText - 1);
        text[kMaxText - 1] = 0;
        return;
    }
    }
}
