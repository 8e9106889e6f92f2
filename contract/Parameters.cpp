/*
 * Turns a stored parameter value into engine units or short host text, as its kParamTable row
 * directs. Both paths share oversamplingIndex, so the displayed factor matches the index
 * parameterUnits returns. The parameter index is not checked, so callers must pass a valid one.
 */
#include "contract/Parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

double parameterUnits(int32_t index, float value) noexcept {
    const ParamInfo& p = kParamTable[index];
    const double d = static_cast<double>(value);
    // The negated test sends NaN to 0 along with negatives.
    const double c = !(d >= 0.0) ? 0.0 : (d > 1.0 ? 1.0 : d);
    switch (p.units) {
    case ParamUnits::Switch: return value >= 0.5f ? 1.0 : 0.0;
    case ParamUnits::ChoiceOfThree: return oversamplingIndex(value);
    case ParamUnits::Linear:
        // Exactly c on [0, 1], as the stage knobs are stored.
        if (p.lo == 0.0 && p.hi == 1.0) return c;
        return p.lo + c * (p.hi - p.lo);
    // Cubing gives finer steps near lo: from 0.001 to 8.001, c = 0.5 yields 0.001 + 0.125 · 8 =
    // 1.001.
    case ParamUnits::Cubic: return p.lo + c * c * c * (p.hi - p.lo);
    }
    return c;
}

bool switchIsOn(float value) noexcept {
    // Comparing instead of truncating keeps NaN and huge values defined.
    return 2.0 * static_cast<double>(value) >= 1.0;
}

int32_t oversamplingIndex(float value) noexcept {
    const float scaled = 3.0f * value;
    if (!(scaled >= 1.0f)) return 0;  // also NaN
    if (scaled >= 2.0f) return 2;
    return 1;
}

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
        char full[64];
        std::snprintf(full, sizeof full, "%.2f", static_cast<double>(value));
        // Long numbers are cut, not rounded, to seven characters: -1234.567 prints as -1234.57 and
        // shows as -1234.5. Shorter text brings its own terminator along.
        std::memcpy(text, full, kMaxText - 1);
        text[kMaxText - 1] = 0;
        return;
    }
    }
}
