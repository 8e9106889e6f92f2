#pragma once
// Gesture cases that the Windows editor's suite and the native editor's
// suite both run, each through its own window system's input.
#include <cmath>

#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"

namespace editorcases {

// Each press chooses its factor; the values the host is sent.
struct OversamplingCase {
    ButtonId button;
    float value;
};
constexpr OversamplingCase kOversampling[] = {
    {kButton16x, 1.0f}, {kButton4x, 0.33333334f}, {kButton1x, 0.0f}, {kButton16x, 1.0f}};

// Knobs whose control-click default is checked: 40, 50, 0 and 100.
constexpr int kControlClickSlots[] = {0, 1, 3, 7};

// Wheel turns over LOW from 50, in order: the knob's value after each.
// Less than a notch does nothing and is not accumulated.
constexpr int kWheelSlot = 5;
struct WheelCase {
    int delta;  // in 120ths of a notch
    int expected;
};
constexpr WheelCase kWheel[] = {{120, 51}, {-240, 49}, {60, 49}, {-60, 49}, {60, 49}, {360, 52}};

// Drags on a knob from a start value, pointer held down the whole way: two
// pixels a step, up raises; Shift moves in tens; the ends hold.
struct DragCase {
    int slot;
    bool shift;
    int pixels;  // down; negative is up
    int start;
    int expected;
};
constexpr DragCase kDrags[] = {
    {0, false, -20, 30, 40}, {0, true, -25, 40, 50}, {0, false, 30, 50, 35},     // PRE-AMP
    {7, false, -20, 30, 40}, {7, true, -25, 40, 50}, {7, false, 30, 50, 35},     // a small knob
    {10, false, -20, 30, 40}, {10, true, -25, 40, 50}, {10, false, 30, 50, 35},  // the top row
    {2, false, -60, 90, 100}, {2, false, -120, 90, 100},                         // PUNCH at the top
    {2, false, 250, 100, 0}, {2, false, 300, 50, 0},                             // and at the bottom
};

// Whether a value the host was sent during the drag is one of its steps past
// the start and not beyond the end; with Shift only multiples of ten.
inline bool onTheWay(const DragCase& c, float sent) {
    const long value = std::lround(sent * 100.0f);
    if (sent != parameterFromKnobValue(static_cast<int32_t>(value))) return false;
    if (c.shift && value % 10 != 0) return false;
    return c.expected > c.start ? value > c.start && value <= c.expected
                                : value < c.start && value >= c.expected;
}

}  // namespace editorcases
