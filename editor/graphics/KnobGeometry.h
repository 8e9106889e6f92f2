#pragma once
// Knob geometry and event arithmetic: angle tables, window rectangle,
// the anti-aliased pointer footprint, and drag / wheel / default logic.
// Plain arithmetic over values and pixel arrays; the window code sits on top.
#include <cmath>
#include <cstdint>

#include "editor/graphics/ChannelBlend.h"
#include "editor/graphics/EditorLayout.h"

constexpr int32_t kKnobMin = 0;
constexpr int32_t kKnobMax = 100;
constexpr int32_t kKnobNoValue = -1;  // before the first value; paints no pointer

// Pointer direction per value 0..100 over a 300-degree sweep, single precision:
// -240 degrees at 0, -90 (straight up, y grows downward) at 50, +60 at 100.
struct KnobTables {
    float cosine[101];
    float sine[101];
};
const KnobTables& knobTables();

// Window rectangle of a knob in parent coordinates and the pointer centre
// inside it. Three columns and two rows of margin beyond the outer radius.
struct KnobWindow {
    int32_t left, top, width, height;
    float centreX, centreY;
};
KnobWindow knobWindow(float cx, float cy, float outerRadius, int32_t parentWidth,
                      int32_t parentHeight);

// Visits every pixel of the pointer footprint: visit(column, row, weight).
// One tent-weighted 3..4 x 3..4 square per whole radius step from the inner
// to the outer radius, columns outer, rows inner. Weights reach at most half
// opacity. A value outside 0..100 (including -1) visits nothing.
// At `scale` device pixels per editor pixel (1, 1.5 or 2) centre and radii
// are in device pixels, and the steps and the squares' tents grow by the
// scale: the same pointer drawn larger, not more strokes of the 1x pen.
template <class Visit>
void forEachPointerPixel(float centreX, float centreY, float innerRadius, float outerRadius,
                         int32_t value, Visit visit, float scale = 1.0f) {
    if (value < kKnobMin || value > kKnobMax) return;
    if (!(scale >= 1.0f && scale <= 4.0f)) return;                // guard: a step that never ends
    if (!(outerRadius - innerRadius < 1024.0f * scale)) return;  // guard: NaN or absurd radii
    const KnobTables& tables = knobTables();
    const float c = tables.cosine[value];
    const float s = tables.sine[value];
    const float slope = 0.5f / scale;  // a tent falls to zero two editor pixels out
    for (float r = innerRadius; r <= outerRadius; r += scale) {
        const float x = r * c + centreX;
        const float y = r * s + centreY;
        if (!(std::fabs(x) < 1.0e6f && std::fabs(y) < 1.0e6f)) continue;  // guard: unusable centre
        const int32_t firstColumn = static_cast<int32_t>(std::lrint(x - 1.001 * scale));
        const int32_t lastColumn = static_cast<int32_t>(x + 1.999 * scale);
        const int32_t firstRow = static_cast<int32_t>(y - 1.001 * scale);
        const int32_t lastRow = static_cast<int32_t>(y + 1.999 * scale);
        for (int32_t i = firstColumn; i <= lastColumn; ++i) {
            const float across = 1.0f - std::fabs(x - static_cast<float>(i)) * slope;
            for (int32_t j = firstRow; j <= lastRow; ++j) {
                const float along = 1.0f - std::fabs(y - static_cast<float>(j)) * slope;
                const float a = along * 0.5f * across * 255.0f;
                visit(i, j, static_cast<int32_t>(std::lrint(a)));
            }
        }
    }
}

// Blends the footprint into a width x height pixel array. Pixels outside the
// array are skipped (the layout never puts any there).
void paintKnobPointer(uint32_t* pixels, int32_t width, int32_t height, float centreX,
                      float centreY, float innerRadius, float outerRadius, int32_t value,
                      uint32_t colour, float scale = 1.0f);

// A knob's window and pointer in device pixels at `scale`: the 1x window's
// rectangle mapped by the layout's edge rule, the pivot at the same point
// of the face (the centre of editor pixel (cx, cy) is (cx + 0.5) * scale in
// device pixels), radii times the scale.
struct ScaledKnob {
    int32_t left, top, width, height;
    float centreX, centreY;  // inside the window
    float innerRadius, outerRadius;
    float scale;
};
ScaledKnob scaledKnob(float cx, float cy, float innerRadius, float outerRadius, UiScale scale);

// Half of a signed pointer row, rounded toward minus infinity (arithmetic shift).
inline int32_t knobHalfY(int32_t y) { return y >> 1; }

inline int32_t knobLimit(int32_t v) {
    return v < kKnobMin ? kKnobMin : (v > kKnobMax ? kKnobMax : v);
}

// Anchor recorded at a press: moving up two rows raises the value by one.
inline int32_t knobDragAnchor(int32_t value, int32_t y) { return value + knobHalfY(y); }

// A move while dragging. With shift only multiples of 10 are taken; answers
// whether the move was taken (value then holds the limited result).
inline bool knobDragValue(int32_t anchor, int32_t y, bool shift, int32_t& value) {
    const int32_t c = anchor - knobHalfY(y);
    if (shift && c % 10 != 0) return false;
    value = knobLimit(c);
    return true;
}

// One step per whole wheel notch of 120; partial notches are not accumulated.
inline int32_t knobWheelValue(int32_t value, int32_t wheelDelta) {
    return knobLimit(value + wheelDelta / 120);
}
