#pragma once
// Placement of the editor's 37 controls, the refresh tables and the timer,
// shared by the window code and the tests. Coordinates are editor pixels.
#include <cstdint>

constexpr int32_t kEditorWidth = 853;
constexpr int32_t kEditorHeight = 380;
constexpr int32_t kBackgroundImageId = 123;
constexpr uintptr_t kEditorTimerId = 0x1234;
constexpr uint32_t kEditorTimerPeriodMs = 33;

// Control slots.
constexpr int32_t kControlCount = 37;
constexpr int32_t kKnobCount = 14;          // slots 0..13
constexpr int32_t kFirstDigitSlot = 14;     // hundreds, tens, units
constexpr int32_t kFirstButtonSlot = 17;    // slots 17..28
constexpr int32_t kButtonCount = 12;
constexpr int32_t kResponseDisplaySlot = 29;
constexpr int32_t kLevelDisplaySlot = 30;
constexpr int32_t kFirstIndicatorSlot = 31;  // slots 31..36
constexpr int32_t kIndicatorCount = 6;
constexpr int32_t kLearnSlot = 24;
constexpr int32_t kAboutSlot = 19;
constexpr int32_t kFirstOversamplingSlot = 26;  // 1x, 4x, 16x

// Knobs, slot order. Centre and radii are floats; 665.6f is the float
// nearest 665.6, as the pointer arithmetic uses it.
struct KnobLayout {
    int32_t slot;
    float centreX, centreY;
    float innerRadius, outerRadius;
    int32_t parameter;
    int32_t defaultValue;
};
constexpr KnobLayout kKnobLayout[kKnobCount] = {
    {0, 83.0f, 195.0f, 12.0f, 17.0f, 1, 40},      // PRE-AMP
    {1, 155.0f, 195.0f, 12.0f, 17.0f, 2, 50},     // BUZZ
    {2, 227.0f, 195.0f, 12.0f, 17.0f, 3, 50},     // PUNCH
    {3, 299.0f, 195.0f, 12.0f, 17.0f, 4, 0},      // CRUNCH
    {4, 371.0f, 195.0f, 12.0f, 17.0f, 5, 0},      // DRIVE
    {5, 443.0f, 195.0f, 12.0f, 17.0f, 6, 50},     // LOW
    {6, 514.0f, 195.0f, 12.0f, 17.0f, 7, 50},     // HIGH
    {7, 442.5f, 311.5f, 8.0f, 12.0f, 9, 100},     // SPEAKER SIM: SHAPE
    {8, 514.5f, 311.5f, 8.0f, 12.0f, 10, 100},    // SPEAKER SIM: ROLL-OFF
    {9, 586.0f, 195.0f, 12.0f, 17.0f, 8, 0},      // LEVEL
    {10, 189.5f, 63.5f, 8.0f, 12.0f, 17, 0},      // PSI DENOISER: THRESHOLD
    {11, 570.5f, 63.5f, 8.0f, 12.0f, 19, 50},     // SQUEEZO RANGE: GAIN
    {12, 665.6f, 63.5f, 8.0f, 12.0f, 20, 50},     // SQUEEZO RANGE: BIAS
    {13, 760.0f, 63.5f, 8.0f, 12.0f, 21, 50},     // SQUEEZO RANGE: LEVEL
};

// LED push buttons, slot (= construction) order; top-left corner, 30 x 24.
constexpr int32_t kButtonWidth = 30;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonFrames = 4;
struct ButtonLayout {
    int32_t slot;
    int32_t x, y;
    int32_t imageId;
    int32_t commandId;
};
constexpr ButtonLayout kButtonLayout[kButtonCount] = {
    {17, 285, 325, 132, 17},  // ENABLE
    {18, 570, 276, 127, 18},  // LIMITER
    {19, 570, 325, 124, 19},  // ABOUT
    {20, 356, 325, 135, 20},  // STEREO
    {21, 321, 276, 134, 21},  // SOFT-CLIP
    {22, 142, 276, 125, 22},  // ASYMMETRIC
    {23, 272, 54, 133, 23},   // PSI DENOISER: ENABLE
    {24, 83, 54, 126, 24},    // PSI DENOISER: LEARN
    {25, 460, 54, 131, 25},   // SQUEEZO RANGE: ENABLE
    {26, 106, 325, 128, 26},  // OVERSAMPLING 1x
    {27, 142, 325, 130, 27},  // OVERSAMPLING 4x
    {28, 178, 325, 129, 28},  // OVERSAMPLING 16x
};

// Seven-segment digits of the PARAMETER readout; all on row 172, 39 x 51.
constexpr int32_t kDigitTop = 172;
constexpr int32_t kDigitWidth = 39;
constexpr int32_t kDigitHeight = 51;
constexpr int32_t kFirstSegmentImageId = 145;  // 145 + i is segment i
constexpr int32_t kSegmentCount = 7;
struct DigitLayout {
    int32_t slot;
    int32_t x;
    int32_t imageId;  // unlit outline
};
constexpr DigitLayout kDigitLayout[3] = {
    {14, 679, 152},  // hundreds: only the two right-hand segments
    {15, 718, 144},  // tens
    {16, 757, 144},  // units
};

// CLIPPING indicators, all on row 218; peak j drives slot 31 + j.
constexpr int32_t kIndicatorTop = 218;
struct IndicatorLayout {
    int32_t slot;
    int32_t x;
    int32_t imageId;
};
constexpr IndicatorLayout kIndicatorLayout[kIndicatorCount] = {
    {31, 66, 136},   // under PRE-AMP
    {32, 137, 137},  // under BUZZ
    {33, 209, 138},  // under PUNCH
    {34, 280, 139},  // under CRUNCH
    {35, 351, 140},  // under DRIVE
    {36, 565, 141},  // under LEVEL
};

// Pixel displays: picture size and plotting area; fade 255 clears after each
// commit, 31 lets the drawing fade.
struct DisplayLayout {
    int32_t slot;
    int32_t x, y;
    int32_t imageId;
    int32_t width, height;  // of the picture
    int32_t innerWidth, innerHeight;
    uint8_t fade;
};
constexpr DisplayLayout kDisplayLayout[2] = {
    {29, 631, 279, 142, 168, 80, 168, 80, 255},  // PRE-EQ / POST-EQ response
    {30, 336, 20, 143, 90, 90, 88, 88, 31},      // level transfer
};

// Refresh: knobs (slot, parameter) in the order they are processed.
struct KnobBinding {
    int32_t slot;
    int32_t parameter;
};
constexpr KnobBinding kKnobTable[kKnobCount] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7},
    {9, 8}, {7, 9}, {8, 10}, {10, 17}, {11, 19}, {12, 20}, {13, 21},
};

// Refresh: switch buttons (parameter, slot) in the order they are processed.
struct SwitchBinding {
    int32_t parameter;
    int32_t slot;
};
constexpr SwitchBinding kSwitchTable[7] = {
    {0, 17}, {11, 22}, {12, 21}, {13, 20}, {14, 18}, {16, 23}, {18, 25},
};

constexpr int32_t kOversamplingParameter = 15;
constexpr int32_t kLearnThresholdParameter = 17;  // PSI_Thr

// Order in which open() creates the control windows, by slot.
constexpr int32_t kOpenOrder[kControlCount] = {
    0, 1, 2, 3, 4, 5, 6, 9, 7, 8, 10, 11, 12, 13,        // knobs
    24, 23, 25, 22, 21, 18, 26, 27, 28, 17, 20, 19,      // buttons
    31, 32, 33, 34, 35, 36,                              // indicators
    14, 15, 16,                                          // digits
    29, 30,                                              // displays
};
