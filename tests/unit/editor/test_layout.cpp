// The shared layout: every slot placed once, controls inside the editor and
// clear of each other, and the refresh tables agreeing with the placements.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "editor/graphics/EditorLayout.h"
#include "editor/graphics/KnobGeometry.h"

namespace {

// Flattens the layout tables for knobs, buttons, digits, indicators and displays into one list of
// slot-tagged rectangles in editor pixels, so a single pair of loops can check bounds and overlap
// across different kinds of control. The other tests need no rectangles: they compare slot
// numbers, button commands, refresh order and exact positions with literals. Moving a control is
// therefore judged by geometry, while renumbering or reordering one fails against a literal.
struct Rect {
    int32_t slot, left, top, width, height;
};

std::vector<Rect> controlRects() {
    std::vector<Rect> rects;
    for (int32_t i = 0; i < kKnobCount; ++i) {
        const KnobLayout& k = kKnobLayout[i];
        // A knob is placed by centre and outer radius, so its rectangle is derived: centre (83,
        // 195) with radius 17 gives 40 x 38 pixels at (63, 176).
        const KnobWindow w = knobWindow(k.centreX, k.centreY, k.outerRadius, kEditorWidth, kEditorHeight);
        rects.push_back({i, w.left, w.top, w.width, w.height});
    }
    for (int32_t i = 0; i < kButtonCount; ++i) {
        const ButtonLayout& b = kButtonLayout[i];
        rects.push_back({kFirstButtonSlot + i, b.x, b.y, kButtonWidth, kButtonHeight});
    }
    for (int32_t i = 0; i < kDigitCount; ++i)
        rects.push_back({kFirstDigitSlot + i, kDigitLayout[i].x, kDigitTop, kDigitWidth, kDigitHeight});
    for (int32_t i = 0; i < kIndicatorCount; ++i)
        rects.push_back({kFirstIndicatorSlot + i, kIndicatorLayout[i].x, kIndicatorTop, kIndicatorSize, kIndicatorSize});
    for (int32_t i = 0; i < 2; ++i) {
        const DisplayLayout& d = kDisplayLayout[i];
        rects.push_back({kResponseDisplaySlot + i, d.x, d.y, d.width, d.height});
    }
    return rects;
}

TEST(Layout, SlotsAndCommandsStayWhereHostsAndTheSkinExpectThem) {
    EXPECT_EQ(kControlCount, 37);
    EXPECT_EQ(kFirstDigitSlot, 14);
    EXPECT_EQ(kFirstButtonSlot, 17);
    EXPECT_EQ(kResponseDisplaySlot, 29);
    EXPECT_EQ(kFirstIndicatorSlot, 31);
    EXPECT_EQ(buttonCommand(kButtonAbout), 19);
    EXPECT_EQ(buttonCommand(kButtonLearn), 24);
    EXPECT_EQ(buttonCommand(kButton1x), 26);
}

TEST(Layout, ControlsInsideTheEditorAndClearOfEachOther) {
    const std::vector<Rect> rects = controlRects();
    for (const Rect& a : rects) {
        EXPECT_GE(a.left, 0) << a.slot;
        EXPECT_GE(a.top, 0) << a.slot;
        EXPECT_LE(a.left + a.width, kEditorWidth) << a.slot;
        EXPECT_LE(a.top + a.height, kEditorHeight) << a.slot;
        for (const Rect& b : rects) {
            if (a.slot >= b.slot) continue;
            // Strict comparisons let rectangles share an edge, as the readout digits do: one
            // ending at x = 100 and the next starting there do not overlap.
            const bool overlap = a.left < b.left + b.width && b.left < a.left + a.width &&
                                 a.top < b.top + b.height && b.top < a.top + a.height;
            EXPECT_FALSE(overlap) << "slots " << a.slot << " and " << b.slot;
        }
    }
}

// The refresh visits knobs and switches in parameter order, as it always has.
TEST(Layout, RefreshTablesKeepTheirOrder) {
    // Rows are slot, then parameter. Parameters rise down the table but slots do not: parameter 8
    // sits on slot 9, ahead of parameter 9 on slot 7.
    const int32_t knobs[kKnobCount][2] = {{0, 1}, {1, 2}, {2, 3},  {3, 4},   {4, 5},   {5, 6},   {6, 7},
                                          {9, 8}, {7, 9}, {8, 10}, {10, 17}, {11, 19}, {12, 20}, {13, 21}};
    for (int32_t i = 0; i < kKnobCount; ++i) {
        EXPECT_EQ(kKnobTable[i].slot, knobs[i][0]) << i;
        EXPECT_EQ(kKnobTable[i].parameter, knobs[i][1]) << i;
    }
    // Columns are swapped against the knob rows: parameter first, then slot.
    const int32_t switches[][2] = {{0, 17}, {11, 22}, {12, 21}, {13, 20}, {14, 18}, {16, 23}, {18, 25}};
    // Fatal on a mismatch, because the loop runs to the table's size and a longer table would
    // index past these rows.
    ASSERT_EQ(kSwitchTable.size(), std::size(switches));
    for (size_t i = 0; i < kSwitchTable.size(); ++i) {
        EXPECT_EQ(kSwitchTable[i].parameter, switches[i][0]) << i;
        EXPECT_EQ(kSwitchTable[i].slot, switches[i][1]) << i;
    }
}

TEST(Layout, ReadoutDigitsTouchAndTheOddCentreIsTheNearestFloat) {
    EXPECT_EQ(kDigitLayout[0].x + kDigitWidth, kDigitLayout[1].x);
    EXPECT_EQ(kDigitLayout[1].x + kDigitWidth, kDigitLayout[2].x);
    // 665.6 has no exact float form, so the literal is rounded to float before the exact
    // comparison.
    EXPECT_EQ(kKnobLayout[12].centreX, static_cast<float>(665.6));
}

}  // namespace
