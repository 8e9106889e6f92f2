#include "editor/graphics/DisplayMath.h"

const double kIndicatorScales[kClipLamps] = {1e7, 1e7, 1e7, 0.2, 0.2, 10.0};

const int32_t kDigitPatterns[10] = {0x3F, 0x30, 0x5B, 0x79, 0x74, 0x6D, 0x6F, 0x38, 0x7F, 0x7D};

// 1x keeps its constants: the reciprocals of 167 and 168 are these floats.
static_assert(1.0f / static_cast<float>(kCurvePoints - 1) == 0.005988024f, "1/167");
static_assert(1.0f / static_cast<float>(kCurvePoints) == 0.005952381f, "1/168");

void buildFrequencyTable(float period, FrequencyPoint* table, int32_t points) {
    if (points < 2 || points > kMaxCurvePoints) return;
    // 20 Hz up to 22 kHz in points - 1 equal ratios.
    float omega = (period * 6.2831855f) * 20.0f;
    const float step = 1.0f / static_cast<float>(points - 1);
    const float ratio = std::pow(((period * 6.2831855f) * 22000.0f) / omega, step);
    for (int32_t i = 0; i < points; ++i) {
        table[i].cosine = std::cos(omega);
        table[i].sine = std::sin(omega);
        omega = omega * ratio;
    }
}

float responseLevel(float squaredMagnitude) {
    // 20 log10 of a squared magnitude, halved: the level of the magnitude.
    if (!(squaredMagnitude > 0.0f)) return -100.0f * 0.5f;
    return 20.0f * std::log10(squaredMagnitude) * 0.5f;
}

void drawResponseCurves(ScopeRaster& scope, const float* preCurve, const float* postCurve, int32_t points) {
    if (points < 2 || points > kMaxCurvePoints) return;
    float preSum = 0.0f, postSum = 0.0f;
    for (int32_t i = 0; i < points; ++i) {
        preSum += preCurve[i];
        postSum += postCurve[i];
    }
    const float perPoint = 1.0f / static_cast<float>(points);
    const float step = 1.0f / static_cast<float>(points - 1);
    const float preMean = preSum * perPoint;
    const float postMean = postSum * perPoint;
    const float columnScale = static_cast<float>(scope.innerWidth() - 1);
    const float columnOffset = static_cast<float>(scope.width() - 1);
    const float rowScale = static_cast<float>(scope.innerHeight() - 1);
    const float rowOffset = static_cast<float>(scope.height() - 1);
    // 40 dB per half-height, louder upward; beyond +-1 falls off the plot.
    auto row = [&](float mean, float level) {
        float y = (mean - level) * 0.025f;
        y = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
        return (rowScale * y + rowOffset) * 0.5f;
    };
    for (int32_t i = 0; i < points; ++i) {
        const float x = static_cast<float>(i) * 2.0f * step - 1.0f;  // -1 at 20 Hz
        const float column = (columnScale * x + columnOffset) * 0.5f;
        scope.plotDot(column, row(preMean, preCurve[i]), kPreCurveColour);
        scope.plotDot(column, row(postMean, postCurve[i]), kPostCurveColour);
    }
}

int32_t knobValueFromParameter(float v) {
    const float scaled = v * 100.0f;
    if (!(scaled > 0.0f)) return 0;  // also NaN
    if (scaled >= 100.0f) return 100;
    return static_cast<int32_t>(std::nearbyint(scaled));  // ties to even
}

int32_t clipBrightness(double peak, double scale) {
    const double b = peak * scale * 255.0;
    if (!(b > 0.0)) return 0;  // negative, zero or NaN
    if (b >= 255.0) return 255;
    return static_cast<int32_t>(b);
}

bool switchLit(float v) {
    // trunc(v * 2) limited to 0..1 is 1 exactly from v * 2 >= 1 on.
    return v * 2.0f >= 1.0f;
}

int32_t oversamplingChoice(float v) {
    const float scaled = v * 3.0f;
    if (!(scaled >= 1.0f)) return 0;  // below 1, negative or NaN
    if (scaled >= 2.0f) return 2;
    return 1;
}

ReadoutMasks readoutMasks(int32_t value) {
    const int32_t v = value < 0 ? 0 : (value > 100 ? 100 : value);
    ReadoutMasks m{};
    m.hundreds = v == 100 ? kDigitPatterns[1] : 0;
    m.tens = kDigitPatterns[(v % 100) / 10];
    m.units = kDigitPatterns[v % 10];
    return m;
}

bool startupChaseMasks(int32_t tickCount, ReadoutMasks& masks) {
    if (tickCount < 0 || tickCount >= kChaseTicks) return false;
    // One segment circles, two ticks per step; step 7 (bit 7) lights nothing.
    const int32_t bit = 1 << ((tickCount / 2) % 8);
    masks.hundreds = bit & 0x30;  // only the two right-hand segments exist there
    masks.tens = bit & 0xFF;
    masks.units = bit & 0xFF;
    return true;
}

double learnReadout(double threshold) {
    // 0.29877502240812664 = 1/3.347, the inverse of the threshold's parameter scaling.
    const double t = (threshold + 2.1) * 0.29877502240812664;
    if (!(t > 0.0)) return 0.0;
    return t > 1.0 ? 1.0 : t;
}

int32_t learnReadoutValue(double t) {
    const float scaled = static_cast<float>(t) * 100.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 100.0f) return 100;
    return static_cast<int32_t>(scaled);
}
