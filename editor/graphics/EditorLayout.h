#pragma once
// Placement of the editor's controls, the refresh tables and the timer,
// shared by the window code, the tests and the skin generator (which reads
// the placement tables below, one row per line). Coordinates are editor
// pixels. A knob is known by the parameter it turns; its slot is its row.
#include <array>
#include <cstddef>
#include <cstdint>

#include "contract/DisplayFacts.h"
#include "contract/Parameters.h"

constexpr int32_t kEditorWidth = 853;
constexpr int32_t kEditorHeight = 380;
constexpr int32_t kBackgroundImageId = 123;
constexpr uintptr_t kEditorTimerId = 0x1234;
constexpr uint32_t kEditorTimerPeriodMs = 33;

// A rectangle of pixels: editor pixels in the tables here, device pixels
// where a scale has been applied.
struct PixelArea {
    int32_t x, y, width, height;
};

// Scales the editor is drawn at. A scale counts halves, so that its
// arithmetic stays in integers. The placement below, hit-testing and the
// gestures stay in editor pixels (1x); device pixels are those of a window
// at the scale, and deviceEdge is the one rule between the two.
enum UiScale : int32_t {
    kUiScale1x = 2,
    kUiScale1_5x = 3,
    kUiScale2x = 4,
};
constexpr int32_t kUiScaleCount = 3;
constexpr UiScale kUiScales[kUiScaleCount] = {kUiScale1x, kUiScale1_5x, kUiScale2x};
constexpr int32_t uiScaleIndex(UiScale s) noexcept { return s - kUiScale1x; }
constexpr float uiScaleFactor(UiScale s) noexcept { return static_cast<float>(s) * 0.5f; }

// a / b rounded toward minus infinity, b > 0.
constexpr int32_t floorDivide(int32_t a, int32_t b) noexcept { return a >= 0 ? a / b : -((b - 1 - a) / b); }

// Where the pixel edge at editor coordinate v lies at scale s: v * s device
// pixels, a half rounded up (853 is 1280 at 1.5x). Rectangles map edge by
// edge, so controls that touch at 1x touch at every scale.
constexpr int32_t deviceEdge(int32_t v, UiScale s) noexcept { return floorDivide(v * s + 1, 2); }
constexpr PixelArea deviceArea(const PixelArea& a, UiScale s) noexcept {
    return {deviceEdge(a.x, s), deviceEdge(a.y, s), deviceEdge(a.x + a.width, s) - deviceEdge(a.x, s),
            deviceEdge(a.y + a.height, s) - deviceEdge(a.y, s)};
}
// The editor pixel that device pixel d lies in: the last v whose edge is at
// or before d. A pointer at d is inside deviceArea(a) exactly when its
// editor pixel is inside a.
constexpr int32_t editorPoint(int32_t d, UiScale s) noexcept { return floorDivide(2 * d, s); }

// The editor window at a scale: 853 x 380, 1280 x 570, 1706 x 760.
constexpr int32_t editorWidthAt(UiScale s) noexcept { return deviceEdge(kEditorWidth, s); }
constexpr int32_t editorHeightAt(UiScale s) noexcept { return deviceEdge(kEditorHeight, s); }

// Skin image ids: the 1x ids (123 ...), and the same image drawn at a larger
// scale 1000 further on per step (1123 ... at 1.5x, 2123 ... at 2x). An image
// drawn for n editor pixels has deviceEdge(n, s) device pixels.
constexpr int32_t kScaledImageIdStep = 1000;
constexpr int32_t scaledImageId(int32_t id, UiScale s) noexcept { return id + kScaledImageIdStep * uiScaleIndex(s); }

// Knobs, slot order. Centre and radii are floats; 665.6f is the float
// nearest 665.6, as the pointer arithmetic uses it.
struct KnobLayout {
    float centreX, centreY;
    float innerRadius, outerRadius;
    ParamIndex parameter;
    int32_t defaultValue;
};
constexpr KnobLayout kKnobLayout[] = {
    {83.0f, 195.0f, 12.0f, 17.0f, kPreamp, 40},    // PRE-AMP
    {155.0f, 195.0f, 12.0f, 17.0f, kBuzz, 50},     // BUZZ
    {227.0f, 195.0f, 12.0f, 17.0f, kPunch, 50},    // PUNCH
    {299.0f, 195.0f, 12.0f, 17.0f, kCrunch, 0},    // CRUNCH
    {371.0f, 195.0f, 12.0f, 17.0f, kDrive, 0},     // DRIVE
    {443.0f, 195.0f, 12.0f, 17.0f, kLow, 50},      // LOW
    {514.0f, 195.0f, 12.0f, 17.0f, kHigh, 50},     // HIGH
    {442.5f, 311.5f, 8.0f, 12.0f, kSpkReso, 100},  // SPEAKER SIM: SHAPE
    {514.5f, 311.5f, 8.0f, 12.0f, kSpkRoll, 100},  // SPEAKER SIM: ROLL-OFF
    {586.0f, 195.0f, 12.0f, 17.0f, kLevel, 0},     // LEVEL
    {189.5f, 63.5f, 8.0f, 12.0f, kPsiThr, 0},      // PSI DENOISER: THRESHOLD
    {570.5f, 63.5f, 8.0f, 12.0f, kOsGain, 50},     // SQUEEZO RANGE: GAIN
    {665.6f, 63.5f, 8.0f, 12.0f, kOsBias, 50},     // SQUEEZO RANGE: BIAS
    {760.0f, 63.5f, 8.0f, 12.0f, kOsLevel, 50},    // SQUEEZO RANGE: LEVEL
};
constexpr int32_t kKnobCount = static_cast<int32_t>(sizeof kKnobLayout / sizeof kKnobLayout[0]);
// The slot of the knob that turns p; kKnobCount when no knob does.
constexpr int32_t knobSlotOf(ParamIndex p) noexcept {
    int32_t k = 0;
    while (k < kKnobCount && kKnobLayout[k].parameter != p) ++k;
    return k;
}

// LED push buttons, in slot order.
enum ButtonId : int32_t {
    kButtonEnable,
    kButtonLimiter,
    kButtonAbout,
    kButtonStereo,
    kButtonSoftClip,
    kButtonAsymmetric,
    kButtonPsiEnable,
    kButtonLearn,
    kButtonSqueezoEnable,
    kButton1x,
    kButton4x,
    kButton16x,
    kButtonCount
};

constexpr int32_t kDigitCount = 3;  // hundreds, tens, units
constexpr int32_t kIndicatorCount = kClipLamps;

// Control slots: knobs, digits, buttons, the response and level displays,
// indicators.
constexpr int32_t kFirstDigitSlot = kKnobCount;
constexpr int32_t kFirstButtonSlot = kFirstDigitSlot + kDigitCount;
constexpr int32_t kResponseDisplaySlot = kFirstButtonSlot + kButtonCount;
constexpr int32_t kLevelDisplaySlot = kResponseDisplaySlot + 1;
constexpr int32_t kFirstIndicatorSlot = kLevelDisplaySlot + 1;
constexpr int32_t kControlCount = kFirstIndicatorSlot + kIndicatorCount;

constexpr int32_t buttonSlot(ButtonId b) noexcept { return kFirstButtonSlot + b; }
// A button's command id is its slot.
constexpr int32_t buttonCommand(ButtonId b) noexcept { return buttonSlot(b); }
constexpr int32_t kLearnSlot = buttonSlot(kButtonLearn);
constexpr int32_t kAboutSlot = buttonSlot(kButtonAbout);
constexpr int32_t kFirstOversamplingSlot = buttonSlot(kButton1x);  // 1x, 4x, 16x

constexpr ParamIndex kOversamplingParameter = kOverSmp;
constexpr ParamIndex kLearnThresholdParameter = kPsiThr;
constexpr ParamIndex kNoParameter = kNumParams;  // a button that sets no switch

// LED push buttons, slot (= construction) order; top-left corner, 30 x 24.
constexpr int32_t kButtonWidth = 30;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonFrames = 4;
struct ButtonLayout {
    int32_t x, y;
    int32_t imageId;
    ParamIndex parameter;  // the switch it sets, or kNoParameter
};
constexpr ButtonLayout kButtonLayout[kButtonCount] = {
    {285, 325, 132, kEnable},       // ENABLE
    {570, 276, 127, kLimiter},      // LIMITER
    {570, 325, 124, kNoParameter},  // ABOUT
    {356, 325, 135, kStereo},       // STEREO
    {321, 276, 134, kSoftClip},     // SOFT-CLIP
    {142, 276, 125, kAsymm},        // ASYMMETRIC
    {272, 54, 133, kPsiEn},         // PSI DENOISER: ENABLE
    {83, 54, 126, kNoParameter},    // PSI DENOISER: LEARN
    {460, 54, 131, kOsEnab},        // SQUEEZO RANGE: ENABLE
    {106, 325, 128, kNoParameter},  // OVERSAMPLING 1x
    {142, 325, 130, kNoParameter},  // OVERSAMPLING 4x
    {178, 325, 129, kNoParameter},  // OVERSAMPLING 16x
};

// Seven-segment digits of the PARAMETER readout; all on row 172, 39 x 51.
constexpr int32_t kDigitTop = 172;
constexpr int32_t kDigitWidth = 39;
constexpr int32_t kDigitHeight = 51;
constexpr int32_t kFirstSegmentImageId = 145;  // 145 + i is segment i
constexpr int32_t kSegmentCount = 7;
struct DigitLayout {
    int32_t x;
    int32_t imageId;  // unlit outline
};
constexpr DigitLayout kDigitLayout[kDigitCount] = {
    {679, 152},  // hundreds: only the two right-hand segments
    {718, 144},  // tens
    {757, 144},  // units
};

// CLIPPING indicators, all on row 218, 38 x 38; clip peak j drives indicator j.
constexpr int32_t kIndicatorTop = 218;
constexpr int32_t kIndicatorSize = 38;
struct IndicatorLayout {
    int32_t x;
    int32_t imageId;
};
constexpr IndicatorLayout kIndicatorLayout[kIndicatorCount] = {
    {66, 136},   // under PRE-AMP
    {137, 137},  // under BUZZ
    {209, 138},  // under PUNCH
    {280, 139},  // under CRUNCH
    {351, 140},  // under DRIVE
    {565, 141},  // under LEVEL
};

// Pixel displays: picture size and plotting area; fade 255 clears after each
// commit, 31 lets the drawing fade.
struct DisplayLayout {
    int32_t x, y;
    int32_t imageId;
    int32_t width, height;  // of the picture
    int32_t innerWidth, innerHeight;
    uint8_t fade;
};
constexpr DisplayLayout kDisplayLayout[2] = {
    {631, 279, 142, 168, 80, 168, 80, 255},  // PRE-EQ / POST-EQ response
    {336, 20, 143, 90, 90, 88, 88, 31},      // level transfer
};

// Refresh: the knobs (slot, parameter) in the order they are processed,
// which is parameter order.
struct KnobBinding {
    int32_t slot;
    ParamIndex parameter;
};
constexpr std::array<KnobBinding, kKnobCount> knobBindings() noexcept {
    std::array<KnobBinding, kKnobCount> table{};
    int32_t n = 0;
    for (int32_t p = 0; p < kNumParams; ++p)
        for (int32_t k = 0; k < kKnobCount; ++k)
            if (kKnobLayout[k].parameter == p && n < kKnobCount) table[n++] = {k, kKnobLayout[k].parameter};
    return table;
}
constexpr std::array<KnobBinding, kKnobCount> kKnobTable = knobBindings();

// Refresh: the switch buttons (parameter, slot) in parameter order.
struct SwitchBinding {
    ParamIndex parameter;
    int32_t slot;
};
constexpr int32_t switchButtonCount() noexcept {
    int32_t n = 0;
    for (const ButtonLayout& b : kButtonLayout) n += b.parameter != kNoParameter ? 1 : 0;
    return n;
}
constexpr std::array<SwitchBinding, switchButtonCount()> switchBindings() noexcept {
    std::array<SwitchBinding, switchButtonCount()> table{};
    size_t n = 0;
    for (int32_t p = 0; p < kNumParams; ++p)
        for (int32_t b = 0; b < kButtonCount; ++b)
            if (kButtonLayout[b].parameter == p && n < table.size())
                table[n++] = {kButtonLayout[b].parameter, buttonSlot(static_cast<ButtonId>(b))};
    return table;
}
constexpr auto kSwitchTable = switchBindings();

// Every parameter on one control of its own: a knob, a switch button or,
// for the oversampling factor, the row of 1x, 4x and 16x buttons.
constexpr bool everyParameterOnItsControl() noexcept {
    for (const KnobLayout& k : kKnobLayout)
        if (k.parameter < 0 || k.parameter >= kNumParams) return false;
    for (int32_t p = 0; p < kNumParams; ++p) {
        int32_t n = p == kOversamplingParameter ? 1 : 0;
        for (const KnobLayout& k : kKnobLayout) n += k.parameter == p ? 1 : 0;
        for (const ButtonLayout& b : kButtonLayout) n += b.parameter == p ? 1 : 0;
        if (n != 1) return false;
    }
    return true;
}
static_assert(everyParameterOnItsControl(), "a parameter without a control, or on two");

// Order in which open() creates the control windows, by slot: the knobs
// in refresh order, the buttons, the indicators, the digits, the displays.
constexpr ButtonId kButtonOpenOrder[kButtonCount] = {
    kButtonLearn, kButtonPsiEnable, kButtonSqueezoEnable, kButtonAsymmetric, kButtonSoftClip, kButtonLimiter,
    kButton1x,    kButton4x,        kButton16x,           kButtonEnable,     kButtonStereo,   kButtonAbout,
};
constexpr std::array<int32_t, kControlCount> openOrder() noexcept {
    std::array<int32_t, kControlCount> order{};
    size_t n = 0;
    for (const KnobBinding& k : kKnobTable) order[n++] = k.slot;
    for (ButtonId b : kButtonOpenOrder) order[n++] = buttonSlot(b);
    for (int32_t i = 0; i < kIndicatorCount; ++i) order[n++] = kFirstIndicatorSlot + i;
    for (int32_t i = 0; i < kDigitCount; ++i) order[n++] = kFirstDigitSlot + i;
    order[n++] = kResponseDisplaySlot;
    order[n++] = kLevelDisplaySlot;
    return order;
}
constexpr std::array<int32_t, kControlCount> kOpenOrder = openOrder();

constexpr bool openOrderIsAPermutation() noexcept {
    for (int32_t slot = 0; slot < kControlCount; ++slot) {
        int32_t n = 0;
        for (int32_t s : kOpenOrder) n += s == slot ? 1 : 0;
        if (n != 1) return false;
    }
    return true;
}
static_assert(openOrderIsAPermutation(), "open() creates every control once");
