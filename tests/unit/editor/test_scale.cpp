// The editor at 1.5x and 2x: device rectangles from the 1x layout by one
// edge rule, pointers mapped back to 1x, and the pointer, dots and lines
// drawn larger at the device resolution, which a box filter takes back to
// their 1x pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "editor/core/FacePainter.h"
#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/graphics/KnobGeometry.h"
#include "editor/graphics/ScopeRaster.h"

namespace {

// Every control's 1x rectangle.
std::vector<PixelArea> controlAreas() {
    std::vector<PixelArea> areas;
    for (int32_t slot = 0; slot < kControlCount; ++slot) areas.push_back(controlArea(slot));
    return areas;
}

bool inside(const PixelArea& a, int32_t x, int32_t y) {
    return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

TEST(Scale, EdgesAndSizes) {
    struct Case {
        UiScale scale;
        int32_t edge, device;
    };
    const Case cases[] = {
        {kUiScale1x, 853, 853},   {kUiScale1_5x, 853, 1280}, {kUiScale2x, 853, 1706}, {kUiScale1x, 380, 380},
        {kUiScale1_5x, 380, 570}, {kUiScale2x, 380, 760},    {kUiScale1_5x, 1, 2},     {kUiScale1_5x, 2, 3},
        {kUiScale1_5x, 0, 0},     {kUiScale1_5x, -1, -1},    {kUiScale1_5x, -2, -3},   {kUiScale2x, -3, -6},
    };
    for (const Case& c : cases) EXPECT_EQ(deviceEdge(c.edge, c.scale), c.device) << c.edge << " at " << c.scale;
    EXPECT_EQ(editorWidthAt(kUiScale1_5x), 1280);
    EXPECT_EQ(editorHeightAt(kUiScale2x), 760);
    EXPECT_EQ(scaledImageId(kBackgroundImageId, kUiScale1x), 123);
    EXPECT_EQ(scaledImageId(152, kUiScale1_5x), 1152);
    EXPECT_EQ(scaledImageId(145, kUiScale2x), 2145);
}

// A device pointer is over a control's device rectangle exactly when its 1x
// point is over the 1x rectangle: no control grows, shrinks or moves by a
// pixel at any scale, and neighbours that touch at 1x touch at the scale.
TEST(Scale, DeviceRectanglesAndPointsAgreeWithTheLayout) {
    const std::vector<PixelArea> areas = controlAreas();
    for (UiScale scale : kUiScales) {
        SCOPED_TRACE(scale);
        for (int32_t d = -8; d < editorWidthAt(scale) + 8; ++d) {
            const int32_t v = editorPoint(d, scale);
            EXPECT_LE(deviceEdge(v, scale), d);
            EXPECT_GT(deviceEdge(v + 1, scale), d);
        }
        for (int32_t slot = 0; slot < kControlCount; ++slot) {
            const PixelArea one = areas[slot];
            const PixelArea dev = controlArea(slot, scale);
            EXPECT_GE(dev.width, one.width) << slot;
            EXPECT_LE(dev.x + dev.width, editorWidthAt(scale)) << slot;
            EXPECT_LE(dev.y + dev.height, editorHeightAt(scale)) << slot;
            for (int32_t y = dev.y - 2; y < dev.y + dev.height + 2; ++y)
                for (int32_t x = dev.x - 2; x < dev.x + dev.width + 2; ++x)
                    ASSERT_EQ(inside(dev, x, y), inside(one, editorPoint(x, scale), editorPoint(y, scale)))
                        << "slot " << slot << " device (" << x << ", " << y << ")";
        }
        // Two rectangles side by side, and the face split in two.
        const PixelArea left = deviceArea({100, 7, 37, 11}, scale), right = deviceArea({137, 7, 5, 11}, scale);
        EXPECT_EQ(left.x + left.width, right.x);
        const PixelArea top = deviceArea({0, 0, kEditorWidth, 137}, scale);
        const PixelArea bottom = deviceArea({0, 137, kEditorWidth, kEditorHeight - 137}, scale);
        EXPECT_EQ(top.height + bottom.height, editorHeightAt(scale));
    }
}

// A drag of N device pixels at 2x is a drag of N / 2 at 1x: the knob's
// value follows the 1x point, one step per two 1x rows.
TEST(Scale, KnobDragsCountEditorPixels) {
    struct Case {
        UiScale scale;
        int32_t deviceRows;  // upward
        int32_t steps;
    };
    const Case cases[] = {
        {kUiScale1x, 40, 20}, {kUiScale2x, 40, 10}, {kUiScale2x, 80, 20}, {kUiScale1_5x, 60, 20},
        {kUiScale1x, 1, 1},   {kUiScale2x, 2, 1},
    };
    for (const Case& c : cases) {
        KnobState k;
        k.value = 50;
        const int32_t start = deviceEdge(200, c.scale);
        knobPress(k, 40, editorPoint(start, c.scale), false);
        knobMove(k, editorPoint(start - c.deviceRows, c.scale), false);
        EXPECT_EQ(k.value, 50 + c.steps) << c.deviceRows << " device rows at " << c.scale;
    }
}

// A w x h picture of 0x00RRGGBB pixels reduced by an s x s box (whole s).
std::vector<uint32_t> reduce(const std::vector<uint32_t>& big, int32_t w, int32_t h, int32_t s) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = 0;
            for (int k = 0; k < 3; ++k) {
                int32_t sum = 0;
                for (int32_t j = 0; j < s; ++j)
                    for (int32_t i = 0; i < s; ++i)
                        sum += (big[static_cast<size_t>(y * s + j) * w * s + x * s + i] >> (8 * k)) & 0xFF;
                p |= static_cast<uint32_t>((sum + s * s / 2) / (s * s)) << (8 * k);
            }
            out[static_cast<size_t>(y) * w + x] = p;
        }
    return out;
}

double meanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k)
            total += std::abs(static_cast<int>((a[i] >> (8 * k)) & 0xFF) - static_cast<int>((b[i] >> (8 * k)) & 0xFF));
    return total / (3.0 * a.size());
}

// Ink drawn on white, the 1x picture and the 2x one reduced: the same amount
// of ink (a pointer of twice the radii and twice the stroke, not a 1x one).
TEST(Scale, PointerAt2xIsThe1xPointerTwiceAsLarge) {
    const KnobLayout& l = kKnobLayout[knobSlotOf(kPreamp)];
    const ScaledKnob one = scaledKnob(l.centreX, l.centreY, l.innerRadius, l.outerRadius, kUiScale1x);
    const ScaledKnob two = scaledKnob(l.centreX, l.centreY, l.innerRadius, l.outerRadius, kUiScale2x);
    ASSERT_EQ(two.width, 2 * one.width);
    ASSERT_EQ(two.height, 2 * one.height);
    for (int32_t value : {0, 13, 40, 50, 77, 100}) {
        std::vector<uint32_t> small(static_cast<size_t>(one.width) * one.height, 0xFFFFFF);
        std::vector<uint32_t> large(static_cast<size_t>(two.width) * two.height, 0xFFFFFF);
        paintKnobPointer(small.data(), one.width, one.height, one.centreX, one.centreY, one.innerRadius,
                         one.outerRadius, value, 0, one.scale);
        paintKnobPointer(large.data(), two.width, two.height, two.centreX, two.centreY, two.innerRadius,
                         two.outerRadius, value, 0, two.scale);
        const std::vector<uint32_t> reduced = reduce(large, one.width, one.height, 2);
        auto ink = [](const std::vector<uint32_t>& p) {
            double sum = 0;
            for (uint32_t v : p) sum += 255 - (v & 0xFF);
            return sum;
        };
        EXPECT_NEAR(ink(reduced) / ink(small), 1.0, 0.1) << value;
        // In place: what differs is the edge of the stroke, under half a
        // level over the window (0.2 at most); one 1x pixel off is 0.7 to 1.3.
        EXPECT_LT(meanDifference(reduced, small), 0.5) << value;
    }
}

// Every pointer stays inside its knob's window at every scale: nothing is
// clipped off the end of a stroke.
TEST(Scale, PointersStayInsideTheirWindows) {
    for (UiScale scale : kUiScales) {
        for (const KnobLayout& l : kKnobLayout) {
            const ScaledKnob k = scaledKnob(l.centreX, l.centreY, l.innerRadius, l.outerRadius, scale);
            for (int32_t v = kKnobMin; v <= kKnobMax; ++v) {
                int32_t outside = 0;
                forEachPointerPixel(
                    k.centreX, k.centreY, k.innerRadius, k.outerRadius, v,
                    [&](int32_t c, int32_t r, int32_t w) {
                        outside += w > 0 && (c < 0 || c >= k.width || r < 0 || r >= k.height);
                    },
                    k.scale);
                ASSERT_EQ(outside, 0) << "knob at " << l.centreX << ", value " << v << ", scale " << scale;
            }
        }
    }
}

// The response curves and the level trail at 2x, reduced, are their 1x
// pictures: twice the points, twice the thickness, in the same places.
TEST(Scale, DisplaysAt2xReduceToTheir1xPictures) {
    float pre[kMaxCurvePoints], post[kMaxCurvePoints];
    auto curve = [](float f, float level) { return level + 9.0f * std::sin(6.0f * f) - 14.0f * f * f; };
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        pre[i] = curve(static_cast<float>(i) / (kCurvePoints - 1), 0.0f);
        post[i] = curve(static_cast<float>(i) / (kCurvePoints - 1), 20.0f) * 0.5f;
    }
    float pre2[kMaxCurvePoints], post2[kMaxCurvePoints];
    for (int32_t i = 0; i < kMaxCurvePoints; ++i) {
        pre2[i] = curve(static_cast<float>(i) / (kMaxCurvePoints - 1), 0.0f);
        post2[i] = curve(static_cast<float>(i) / (kMaxCurvePoints - 1), 20.0f) * 0.5f;
    }
    const DisplayLayout& r = kDisplayLayout[0];
    std::vector<uint32_t> black1(static_cast<size_t>(r.width) * r.height, 0), black2(black1.size() * 4, 0);
    ScopeRaster one, two;
    one.reset(black1.data(), r.width, r.height, r.innerWidth, r.innerHeight, r.fade);
    two.reset(black2.data(), 2 * r.width, 2 * r.height, 2 * r.innerWidth, 2 * r.innerHeight, r.fade, 2.0f);
    drawResponseCurves(one, pre, post);
    drawResponseCurves(two, pre2, post2, kMaxCurvePoints);
    std::vector<uint32_t> a(one.work(), one.work() + black1.size()), b(two.work(), two.work() + black2.size());
    // 0.5 in place; the 1x curves one column to the side are 1.0 away.
    EXPECT_LT(meanDifference(reduce(b, r.width, r.height, 2), a), 0.8);

    const DisplayLayout& l = kDisplayLayout[1];
    std::vector<uint32_t> level1(static_cast<size_t>(l.width) * l.height, 0), level2(level1.size() * 4, 0);
    one.reset(level1.data(), l.width, l.height, l.innerWidth, l.innerHeight, kFadeClear);
    two.reset(level2.data(), 2 * l.width, 2 * l.height, 2 * l.innerWidth, 2 * l.innerHeight, kFadeClear, 2.0f);
    const float trail[][2] = {{-1.0f, 1.0f}, {-0.3f, 0.2f}, {0.2f, -0.4f}, {0.6f, -0.5f}, {0.9f, -0.95f}};
    for (size_t i = 1; i < std::size(trail); ++i) {
        one.drawLineNormalised(trail[i - 1][0], trail[i - 1][1], trail[i][0], trail[i][1]);
        two.drawLineNormalised(trail[i - 1][0], trail[i - 1][1], trail[i][0], trail[i][1]);
    }
    a.assign(one.work(), one.work() + level1.size());
    b.assign(two.work(), two.work() + level2.size());
    // 1.1 in place; the 1x trail one column to the side is 2.9 away.
    EXPECT_LT(meanDifference(reduce(b, l.width, l.height, 2), a), 1.6);
}

// Side pixels of a line at the picture's left or right edge are left out
// rather than drawn at the other end of the row above or below.
TEST(Scale, LineSidesStayInTheirRow) {
    std::vector<uint32_t> black(20 * 20, 0);
    for (float scale : {1.0f, 2.0f}) {
        ScopeRaster scope;
        scope.reset(black.data(), 20, 20, 16, 16, kFadeClear, scale);
        scope.drawLine(0, 2, 0, 17);
        for (int32_t r = 0; r < 20; ++r)
            for (int32_t c = 10; c < 20; ++c) EXPECT_EQ(scope.work()[r * 20 + c] & 0xFFFFFF, 0u) << c << "," << r;
    }
}

}  // namespace
