// Knob geometry, pointer footprint and the drag / wheel arithmetic, and the
// LED button's state steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/graphics/EditorLayout.h"
#include "editor/graphics/KnobGeometry.h"
#include "editor/graphics/LedButtonLogic.h"

namespace {

TEST(KnobTables, SweepRunsFromSevenToFiveOClock) {
    const KnobTables& t = knobTables();
    struct Case {
        int32_t value;
        float cosine, sine;
    };
    const Case cases[] = {
        {0, -0.5f, 0.8660254f},   // lower left (y grows downward)
        {50, 0.0f, -1.0f},        // straight up
        {100, 0.5f, 0.8660254f},  // lower right
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(t.cosine[c.value], c.cosine, 1e-6) << c.value;
        EXPECT_NEAR(t.sine[c.value], c.sine, 1e-6) << c.value;
    }
    // Three degrees per step, clockwise on screen, over the whole range.
    for (int32_t v = 0; v <= 100; ++v) {
        const double degrees = std::atan2(t.sine[v], t.cosine[v]) * 180.0 / M_PI;
        const double off = std::remainder(degrees - (-240.0 + 3.0 * v), 360.0);
        EXPECT_NEAR(off, 0.0, 1e-4) << v;
    }
}

TEST(KnobWindow, RectangleAndCentre) {
    struct Case {
        float cx, cy, outer;
        int32_t parentWidth, parentHeight;
        KnobWindow expected;
    };
    const Case cases[] = {
        {83.0f, 195.0f, 17.0f, 853, 380, {63, 176, 40, 38, 20.0f, 19.0f}},
        {442.5f, 311.5f, 12.0f, 853, 380, {427, 297, 30, 28, 15.5f, 14.5f}},
        // Near the parent's corner the rectangle is cut, the centre keeps the
        // uncut left/top it was measured from.
        {5.0f, 4.0f, 12.0f, 853, 380, {0, 0, 20, 18, 15.0f, 14.0f}},
        {845.0f, 375.0f, 12.0f, 853, 380, {830, 361, 22, 18, 15.0f, 14.0f}},
    };
    for (const Case& c : cases) {
        const KnobWindow w = knobWindow(c.cx, c.cy, c.outer, c.parentWidth, c.parentHeight);
        EXPECT_EQ(w.left, c.expected.left) << c.cx;
        EXPECT_EQ(w.top, c.expected.top) << c.cx;
        EXPECT_EQ(w.width, c.expected.width) << c.cx;
        EXPECT_EQ(w.height, c.expected.height) << c.cx;
        EXPECT_FLOAT_EQ(w.centreX, c.expected.centreX) << c.cx;
        EXPECT_FLOAT_EQ(w.centreY, c.expected.centreY) << c.cx;
    }
}

// The window leaves room for the pointer at every value of every knob, so
// the painter's bounds guard is never needed.
TEST(KnobPointer, FootprintStaysInsideEveryKnobWindow) {
    for (const KnobLayout& k : kKnobLayout) {
        const KnobWindow w = knobWindow(k.centreX, k.centreY, k.outerRadius, kEditorWidth,
                                        kEditorHeight);
        for (int32_t v = 0; v <= 100; ++v) {
            int32_t outside = 0, visited = 0;
            forEachPointerPixel(w.centreX, w.centreY, k.innerRadius, k.outerRadius, v,
                                [&](int32_t c, int32_t r, int32_t weight) {
                                    ++visited;
                                    if (weight < 0 || weight > 128) ++outside;
                                    if (c < 0 || c >= w.width || r < 0 || r >= w.height)
                                        ++outside;
                                });
            EXPECT_GT(visited, 0) << "knob at " << k.centreX << " value " << v;
            EXPECT_EQ(outside, 0) << "knob at " << k.centreX << " value " << v;
        }
    }
}

class PointerPaint : public ::testing::Test {
protected:
    static constexpr int32_t kW = 40, kH = 38;  // a large knob's window
    static constexpr uint32_t kWhite = 0xFFFFFF;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, kWhite);
    uint32_t at(int32_t c, int32_t r) const { return pixels[r * kW + c] & 0xFFFFFF; }
};

TEST_F(PointerPaint, StraightUpAtFiftyIsSymmetricAboutTheCentreColumn) {
    paintKnobPointer(pixels.data(), kW, kH, 20.0f, 19.0f, 12.0f, 17.0f, 50, 0x000000);
    for (int32_t r = 0; r < kH; ++r)
        for (int32_t c = 0; c < kW; ++c) {
            const bool onPointer = c >= 19 && c <= 21 && r <= 8;  // radii 12..17 above the centre
            if (!onPointer) {
                EXPECT_EQ(at(c, r), kWhite) << c << "," << r;
            }
        }
    for (int32_t r = 0; r <= 8; ++r) EXPECT_EQ(at(19, r), at(21, r)) << r;
    // Centre column darkest; overlapping tents darken the middle of the stroke
    // further than a single point's half opacity.
    EXPECT_LT(at(20, 4) & 0xFF, at(19, 4) & 0xFF);
    EXPECT_LT(at(20, 4) & 0xFF, 0x80u);
    EXPECT_NE(at(20, 8), kWhite);
}

TEST_F(PointerPaint, NoValueDrawsNothingAndTinyArraysAreGuarded) {
    paintKnobPointer(pixels.data(), kW, kH, 20.0f, 19.0f, 12.0f, 17.0f, kKnobNoValue, 0);
    paintKnobPointer(pixels.data(), kW, kH, 20.0f, 19.0f, 12.0f, 17.0f, 101, 0);
    // Radii that would never end the radius loop, and an unusable centre.
    paintKnobPointer(pixels.data(), kW, kH, 20.0f, 19.0f, 12.0f, 1.0e30f, 50, 0);
    paintKnobPointer(pixels.data(), kW, kH, 20.0f, 19.0f, NAN, 17.0f, 50, 0);
    paintKnobPointer(pixels.data(), kW, kH, NAN, 19.0f, 12.0f, 17.0f, 50, 0);
    for (uint32_t p : pixels) ASSERT_EQ(p, kWhite);
    // A 6 x 6 array with the pointer reaching beyond it: only inside pixels change.
    std::vector<uint32_t> tiny(36, kWhite);
    paintKnobPointer(tiny.data(), 6, 6, 3.0f, 3.0f, 0.0f, 17.0f, 50, 0);
    EXPECT_NE(tiny[0 * 6 + 3], kWhite);
    EXPECT_EQ(tiny[5 * 6 + 0], kWhite);
}

TEST(KnobEvents, Drag) {
    struct Case {
        int32_t value, pressY, moveY;
        bool shift, taken;
        int32_t expected;
    };
    const Case cases[] = {
        {30, 20, 11, false, true, 35},   // 9 px up from an even row
        {30, 21, 12, false, true, 34},   // 9 px up from an odd row
        {30, 3, -5, false, true, 34},    // above the window: halves round down
        {30, 20, 30, false, true, 25},   // downward
        {30, 20, -400, false, true, 100},
        {30, 20, 400, false, true, 0},
        {30, 101, 82, true, false, 30},  // shift: 19 px up gives 39, not taken
        {30, 101, 81, true, true, 40},   // 20 px up: 40
        {30, 101, 141, true, true, 10},  // 40 px down
        {30, 101, 158, true, false, 30}, // c = 1
        {5, 100, 130, true, true, 0},    // c = -10: a multiple of 10, limited
        {5, 100, 120, true, false, 5},   // c = -5: remainder -5, not taken
    };
    for (const Case& c : cases) {
        const int32_t anchor = knobDragAnchor(c.value, c.pressY);
        int32_t value = c.value;
        EXPECT_EQ(knobDragValue(anchor, c.moveY, c.shift, value), c.taken)
            << c.pressY << " -> " << c.moveY;
        EXPECT_EQ(value, c.expected) << c.pressY << " -> " << c.moveY;
    }
}

TEST(KnobEvents, WheelTakesWholeNotchesOnly) {
    struct Case {
        int32_t value, delta, expected;
    };
    const Case cases[] = {
        {30, -240, 28}, {30, 60, 30}, {30, -119, 30}, {30, 120, 31},
        {99, 360, 100}, {1, -480, 0}, {30, 239, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knobWheelValue(c.value, c.delta), c.expected) << c.value << " " << c.delta;
}

TEST(LedButton, PressReleaseAndSetLit) {
    // Press on dark: lit and held, release keeps it lit; press again darkens.
    struct Step {
        bool press;
        int32_t expected;
    };
    const Step steps[] = {{true, 3}, {false, 2}, {true, 1}, {false, 0}, {false, 0}};
    int32_t state = 0;
    for (const Step& s : steps) {
        state = s.press ? ledPressNext(state) : ledReleaseNext(state);
        EXPECT_EQ(state, s.expected);
    }
    // A second press while held (a double click's press) changes nothing.
    EXPECT_EQ(ledPressNext(3), 3);
    EXPECT_EQ(ledPressNext(1), 1);

    struct LitCase {
        int32_t state;
        bool lit;
        int32_t expected;
    };
    const LitCase lits[] = {{1, true, 3}, {0, true, 2}, {3, false, 1}, {2, false, 0}, {2, true, 2}};
    for (const LitCase& c : lits) EXPECT_EQ(ledWithLit(c.state, c.lit), c.expected) << c.state;
}

}  // namespace
