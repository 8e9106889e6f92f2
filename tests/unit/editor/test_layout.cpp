// The shared layout: every control inside the face and clear of the others,
// every parameter reachable through the control the refresh moves, the
// readout's digits side by side.
#include <gtest/gtest.h>

#include <vector>

#include "editor/core/FacePainter.h"
#include "editor/graphics/EditorLayout.h"

namespace {

TEST(Layout, ControlsInsideTheFaceAndClearOfEachOther) {
    for (int32_t a = 0; a < kControlCount; ++a) {
        const PixelArea r = controlArea(a);
        EXPECT_GT(r.width, 0) << "slot " << a;
        EXPECT_GT(r.height, 0) << "slot " << a;
        EXPECT_GE(r.x, 0) << "slot " << a;
        EXPECT_GE(r.y, 0) << "slot " << a;
        EXPECT_LE(r.x + r.width, kEditorWidth) << "slot " << a;
        EXPECT_LE(r.y + r.height, kEditorHeight) << "slot " << a;
        for (int32_t b = a + 1; b < kControlCount; ++b) {
            const PixelArea s = controlArea(b);
            const bool overlap = r.x < s.x + s.width && s.x < r.x + r.width && r.y < s.y + s.height && s.y < r.y + r.height;
            EXPECT_FALSE(overlap) << "slots " << a << " and " << b;
        }
    }
}

// What the refresh reads: each knob slot with its parameter, each switch
// button with its parameter, the oversampling row for the factor. Every
// parameter comes up exactly once, on the control the layout gives it.
TEST(Layout, EveryParameterReachesItsControlThroughTheRefresh) {
    std::vector<int> reached(kNumParams, 0);
    std::vector<int> knobSlots(kKnobCount, 0);
    for (const KnobBinding& k : kKnobTable) {
        ASSERT_TRUE(k.slot >= 0 && k.slot < kKnobCount);
        EXPECT_EQ(kKnobLayout[k.slot].parameter, k.parameter) << "knob slot " << k.slot;
        ++knobSlots[static_cast<size_t>(k.slot)];
        ++reached[static_cast<size_t>(k.parameter)];
    }
    for (const SwitchBinding& s : kSwitchTable) {
        const int32_t b = s.slot - kFirstButtonSlot;
        ASSERT_TRUE(b >= 0 && b < kButtonCount);
        EXPECT_EQ(kButtonLayout[b].parameter, s.parameter) << "button slot " << s.slot;
        ++reached[static_cast<size_t>(s.parameter)];
    }
    ++reached[kOversamplingParameter];
    EXPECT_EQ(knobSlots, std::vector<int>(kKnobCount, 1)) << "each knob refreshed once";
    for (int32_t p = 0; p < kNumParams; ++p) EXPECT_EQ(reached[static_cast<size_t>(p)], 1) << kParamTable[p].name;
}

// The refresh goes through the parameters in order, knobs and switches alike.
TEST(Layout, RefreshTablesInParameterOrder) {
    for (size_t i = 1; i < kKnobTable.size(); ++i) EXPECT_LT(kKnobTable[i - 1].parameter, kKnobTable[i].parameter);
    for (size_t i = 1; i < kSwitchTable.size(); ++i)
        EXPECT_LT(kSwitchTable[i - 1].parameter, kSwitchTable[i].parameter);
}

TEST(Layout, ReadoutDigitsSideBySide) {
    for (int32_t i = 1; i < kDigitCount; ++i) EXPECT_EQ(kDigitLayout[i - 1].x + kDigitWidth, kDigitLayout[i].x) << i;
}

}  // namespace
