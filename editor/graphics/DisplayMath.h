#pragma once
// The numbers of the editor's refresh: the response display's frequency
// axis and curve mapping, the level plot, knob and switch values,
// clip-indicator brightness, the PARAMETER readout and the learn readout.
#include <cmath>
#include <cstdint>

#include "contract/DisplayFacts.h"
#include "editor/graphics/ScopeRaster.h"

constexpr int32_t kCurvePoints = 168;  // one point per column of the response display at 1x
constexpr int32_t kMaxCurvePoints = 2 * kCurvePoints;  // at 2x: one per device column
constexpr uint32_t kPreCurveColour = 0xFFFF1E;   // yellow
constexpr uint32_t kPostCurveColour = 0xFF281E;  // red
constexpr int32_t kLevelPairs = kLevelRingSize;  // entries of the engine's level ring

// cos and sin of the angle per sample of one display frequency.
struct FrequencyPoint {
    float cosine, sine;
};
// 20 Hz to 22 kHz in `points` (2 .. kMaxCurvePoints) logarithmically spaced
// steps, at sample period `period`.
void buildFrequencyTable(float period, FrequencyPoint* table, int32_t points = kCurvePoints);

// Decibels of the magnitude whose square is given; -50 for m <= 0 or NaN.
float responseLevel(float squaredMagnitude);

// Dots of both curves of `points` points (2 .. kMaxCurvePoints) across the
// plotting area, each relative to its own mean level, 40 dB per
// half-height, PRE then POST per point. Does not commit.
void drawResponseCurves(ScopeRaster& scope, const float* preCurve, const float* postCurve,
                        int32_t points = kCurvePoints);

// Level in dB of a linear value; -100 when it is not positive (or NaN).
inline float levelDecibels(float v) { return v > 0.0f ? 20.0f * std::log10(v) : -100.0f; }

// Output level against input level, -80..0 dB each, as a trail of lines from
// the bottom-left corner; pairs off the plot are skipped. Does not commit.
template <class Pair>
void drawLevelPlot(ScopeRaster& scope, const Pair* pairs, int32_t count) {
    float previousX = -1.0f, previousY = 1.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float x = levelDecibels(pairs[i].in) * 0.025f + 1.0f;
        const float y = -1.0f - levelDecibels(pairs[i].out) * 0.025f;
        if (!(x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f)) continue;
        scope.drawLineNormalised(previousX, previousY, x, y);
        previousX = x;
        previousY = y;
    }
}

// Parameter value to knob value: v * 100 rounded half to even, limited to 0..100.
int32_t knobValueFromParameter(float v);
inline float parameterFromKnobValue(int32_t value) { return static_cast<float>(value) * 0.01f; }

// Brightness 0..255 of a clip indicator: peak * scale * 255 truncated.
int32_t clipBrightness(double peak, double scale);
extern const double kIndicatorScales[kClipLamps];

// A switch parameter reads lit from 0.5 up.
bool switchLit(float v);
// Oversampling choice 0 (1x), 1 (4x) or 2 (16x) from its parameter.
int32_t oversamplingChoice(float v);

// Segment masks of the digits 0..9 (bit 0 bottom ... bit 6 middle).
extern const int32_t kDigitPatterns[10];
struct ReadoutMasks {
    int32_t hundreds, tens, units;
};
// Masks of the three-digit readout for value (limited to 0..100).
ReadoutMasks readoutMasks(int32_t value);
constexpr int32_t kChaseTicks = 32;
// The start-up chase; answers false (and leaves masks alone) from tick 32 on.
bool startupChaseMasks(int32_t tickCount, ReadoutMasks& masks);

// Learn readout: the denoiser threshold on the 0..1 scale of its parameter.
double learnReadout(double threshold);
int32_t learnReadoutValue(double t);
