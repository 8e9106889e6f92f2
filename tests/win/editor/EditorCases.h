#pragma once
// Gesture cases that the Windows editor's suite and the native editor's
// suite both run, each through its own window system's input.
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

}  // namespace editorcases
