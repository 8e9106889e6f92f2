// The shared layout: every slot placed once, controls inside the editor and
// clear of each other, and the refresh tables agreeing with the placements.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/graphics/EditorLayout.h"
#include "editor/graphics/KnobGeometry.h"

namespace {

struct Rect {
    int32_t slot, left, top, width, height;
};

std::vector<Rect> controlRects() {
    std::vector<Rect> rects;
    for (const KnobLayout& k : kKnobLayout) {
        const KnobWindow w = knobWindow(k.centreX, k.centreY, k.outerRadius, kEditorWidth,
                                        kEditorHeight);
        rects.push_back({k.slot, w.left, w.top, w.width, w.height});
    }
    for (const ButtonLayout& b : kButtonLayout)
        rects.push_back({b.slot, b.x, b.y, kButtonWidth, kButtonHeight});
    for (const DigitLayout& d : kDigitLayout)
        rects.push_back({d.slot, d.x, kDigitTop, kDigitWidth, kDigitHeight});
    for (const IndicatorLayout& i : kIndicatorLayout) rects.push_back({i.slot, i.x, kIndicatorTop, 38, 38});
    for (const DisplayLayout& d : kDisplayLayout) rects.push_back({d.slot, d.x, d.y, d.width, d.height});
    return rects;
}

TEST(Layout, EverySlotOnceAndOpenOrderIsAPermutation) {
    std::set<int32_t> placed, opened(std::begin(kOpenOrder), std::end(kOpenOrder));
    for (const Rect& r : controlRects()) EXPECT_TRUE(placed.insert(r.slot).second) << r.slot;
    EXPECT_EQ(placed.size(), static_cast<size_t>(kControlCount));
    EXPECT_EQ(opened, placed);
    EXPECT_EQ(*placed.begin(), 0);
    EXPECT_EQ(*placed.rbegin(), kControlCount - 1);
    // Slot ranges by kind.
    for (int32_t i = 0; i < kKnobCount; ++i) EXPECT_EQ(kKnobLayout[i].slot, i);
    for (int32_t i = 0; i < kButtonCount; ++i) EXPECT_EQ(kButtonLayout[i].slot, kFirstButtonSlot + i);
    for (int32_t i = 0; i < kIndicatorCount; ++i)
        EXPECT_EQ(kIndicatorLayout[i].slot, kFirstIndicatorSlot + i);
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
            const bool overlap = a.left < b.left + b.width && b.left < a.left + a.width &&
                                 a.top < b.top + b.height && b.top < a.top + a.height;
            EXPECT_FALSE(overlap) << "slots " << a.slot << " and " << b.slot;
        }
    }
}

TEST(Layout, RefreshTablesAgreeWithThePlacements) {
    std::set<int32_t> knobSlots, knobParameters;
    for (const KnobBinding& k : kKnobTable) {
        ASSERT_GE(k.slot, 0);
        ASSERT_LT(k.slot, kKnobCount);
        EXPECT_EQ(kKnobLayout[k.slot].parameter, k.parameter) << k.slot;
        knobSlots.insert(k.slot);
        knobParameters.insert(k.parameter);
    }
    EXPECT_EQ(knobSlots.size(), static_cast<size_t>(kKnobCount));
    EXPECT_EQ(knobParameters.size(), static_cast<size_t>(kKnobCount));
    // Each switch drives the button whose command sets that same parameter.
    struct Command {
        int32_t commandId, parameter;
    };
    const Command commands[] = {{17, 0}, {18, 14}, {20, 13}, {21, 12}, {22, 11}, {23, 16}, {25, 18}};
    for (const SwitchBinding& s : kSwitchTable) {
        const ButtonLayout& b = kButtonLayout[s.slot - kFirstButtonSlot];
        bool found = false;
        for (const Command& c : commands)
            if (c.commandId == b.commandId) {
                found = true;
                EXPECT_EQ(c.parameter, s.parameter) << "slot " << s.slot;
            }
        EXPECT_TRUE(found) << "slot " << s.slot;
        EXPECT_TRUE(knobParameters.count(s.parameter) == 0) << s.parameter;
    }
    EXPECT_EQ(kButtonLayout[kLearnSlot - kFirstButtonSlot].commandId, 24);
    EXPECT_EQ(kButtonLayout[kAboutSlot - kFirstButtonSlot].commandId, 19);
    for (int32_t b = 0; b < 3; ++b)
        EXPECT_EQ(kButtonLayout[kFirstOversamplingSlot + b - kFirstButtonSlot].commandId, 26 + b);
    EXPECT_EQ(kDisplayLayout[0].slot, kResponseDisplaySlot);
    EXPECT_EQ(kDisplayLayout[1].slot, kLevelDisplaySlot);
}

TEST(Layout, ReadoutDigitsTouchAndTheOddCentreIsTheNearestFloat) {
    EXPECT_EQ(kDigitLayout[0].x + kDigitWidth, kDigitLayout[1].x);
    EXPECT_EQ(kDigitLayout[1].x + kDigitWidth, kDigitLayout[2].x);
    EXPECT_EQ(kKnobLayout[12].centreX, static_cast<float>(665.6));
}

}  // namespace
