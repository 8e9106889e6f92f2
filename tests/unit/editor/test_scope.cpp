// The raster display: dots, anti-aliased lines, commits with clearing and fading.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/graphics/ChannelBlend.h"
#include "editor/graphics/ScopeRaster.h"

namespace {

// Drives a ScopeRaster through its cycle: reset with a backdrop picture, draw dots or lines into
// the work buffer, then commit that buffer to a caller's output. The fixture owns the backdrop and
// the output; tests read work pixels to check drawing and output pixels to check commits. A commit
// shows the work buffer as it stood, then moves it back toward the backdrop, fully on the response
// display and by a quarter on the level display. Drawing accumulates between commits, so cases
// that judge a whole buffer reset it first.
constexpr uint32_t kYellow = 0xFFFF1E;
// Weight 255 falls just short of the target: floor(255 * 255 / 256) = 254 and floor(30 * 255 /
// 256) = 29.
constexpr uint32_t kLineCentre = 0xFEFE1D;  // yellow at weight 255 over black

// Both displays of the editor over a plain backdrop colour.
class Scope : public ::testing::Test {
protected:
    void response(uint32_t backdrop = 0) { make(168, 80, 168, 80, 255, backdrop); }
    void level(uint32_t backdrop = 0, uint8_t fade = 31) { make(90, 90, 88, 88, fade, backdrop); }
    void make(int32_t w, int32_t h, int32_t iw, int32_t ih, uint8_t fade, uint32_t backdrop) {
        picture.assign(static_cast<size_t>(w) * h, backdrop);
        // The filler differs from the backdrops used here, so output that no commit has written
        // stays recognisable.
        shown.assign(picture.size(), 0xDEADBEEF);
        scope.reset(picture.data(), w, h, iw, ih, fade);
    }
    uint32_t at(int32_t c, int32_t r) const { return scope.work()[r * scope.width() + c] & 0xFFFFFF; }
    uint32_t shownAt(int32_t c, int32_t r) const { return shown[r * scope.width() + c] & 0xFFFFFF; }
    bool untouched() const {
        for (size_t i = 0; i < picture.size(); ++i)
            if (scope.work()[i] != picture[i]) return false;
        return true;
    }

    ScopeRaster scope;
    std::vector<uint32_t> picture, shown;
};

// The margin is split evenly: 88 plotting columns in a width of 90 leave 1 on each side, so they
// run from 1 to 88.
TEST_F(Scope, PlottingBoundsAreCentred) {
    response();
    EXPECT_EQ(scope.plotLeft(), 0);
    EXPECT_EQ(scope.plotRight(), 167);
    EXPECT_EQ(scope.plotTop(), 0);
    EXPECT_EQ(scope.plotBottom(), 79);
    level();
    EXPECT_EQ(scope.plotLeft(), 1);
    EXPECT_EQ(scope.plotRight(), 88);
    EXPECT_EQ(scope.plotTop(), 1);
    EXPECT_EQ(scope.plotBottom(), 88);
}

// The weight falls by 128 per row of distance: 256 on row 40, 128 on rows 39 and 41, 0 on rows 38
// and 42.
TEST_F(Scope, DotOnAWholeRowIsFullWithHalfNeighbours) {
    response();
    scope.plotDot(10.0f, 40.0f, kYellow);
    EXPECT_EQ(at(10, 40), kYellow);
    EXPECT_EQ(at(10, 39), 0x7F7F0Fu);  // floor(c * 128 / 256) per channel
    EXPECT_EQ(at(10, 41), 0x7F7F0Fu);
    EXPECT_EQ(at(10, 38), 0u);  // visited with weight 0
    EXPECT_EQ(at(10, 42), 0u);
    EXPECT_EQ(at(9, 40), 0u);
    EXPECT_EQ(at(11, 40), 0u);
}

// The vertical limits leave room for the dot's reach of two rows: y = 77 reaches row 79, the last
// one. NaN and infinities are dropped too, as they give no usable row or column.
TEST_F(Scope, DotsOutsideThePlottingAreaAreDropped) {
    struct Case {
        float x, y;
        bool drawn;
    };
    const Case cases[] = {
        {10.0f, 1.0f, false},    // above plotTop + 1.001
        {10.0f, 1.01f, true},
        {10.0f, 77.0f, true},
        {10.0f, 77.01f, false},  // below plotBottom - 1.999
        {-0.6f, 40.0f, false},   // rounds to column -1
        {-0.5f, 40.0f, true},    // ties to even: column 0
        {167.4f, 40.0f, true},
        {167.5f, 40.0f, false},  // ties to even: column 168
        {NAN, 40.0f, false},
        {10.0f, NAN, false},
        {INFINITY, 40.0f, false},
        {10.0f, -INFINITY, false},
    };
    for (const Case& c : cases) {
        response();
        scope.plotDot(c.x, c.y, kYellow);
        EXPECT_EQ(!untouched(), c.drawn) << c.x << ", " << c.y;
    }
}

// Axis-aligned lines in all four directions and a diagonal: centre pixels
// from the start up to (not including) the end, side pixels one step across.
TEST_F(Scope, LinesCentreAndSideWeights) {
    struct Case {
        int32_t c0, r0, c1, r1;
        int32_t sideColumns, sideRows;  // offset of the side pixels
        int32_t sideWeight;
    };
    const Case cases[] = {
        {1, 45, 88, 45, 0, 1, 28},  // trunc((1 - 0.6666667)^2 * 255)
        {88, 45, 1, 45, 0, 1, 28},
        {45, 1, 45, 88, 1, 0, 28},
        {45, 88, 45, 1, 1, 0, 28},
        {1, 1, 88, 88, 1, 0, 71},   // side distance 1/sqrt(2)
    };
    for (const Case& c : cases) {
        level();
        scope.drawLine(c.c0, c.r0, c.c1, c.r1);
        const int32_t steps = std::max(std::abs(c.c1 - c.c0), std::abs(c.r1 - c.r0));
        const int32_t sc = (c.c1 > c.c0) - (c.c1 < c.c0), sr = (c.r1 > c.r0) - (c.r1 < c.r0);
        const uint32_t side = channelBlend(0, kYellow, c.sideWeight) & 0xFFFFFF;
        int32_t lit = 0;
        for (int32_t k = 0; k < steps; ++k) {
            const int32_t col = c.c0 + k * sc, row = c.r0 + k * sr;
            EXPECT_EQ(at(col, row), kLineCentre) << c.c0 << "," << c.r0 << " step " << k;
            EXPECT_EQ(at(col + c.sideColumns, row + c.sideRows), side) << k;
            EXPECT_EQ(at(col - c.sideColumns, row - c.sideRows), side) << k;
            // The centre and its two side pixels are distinct at every step, so 87 steps must
            // light 261 pixels; the count below catches any stray one.
            lit += 3;
        }
        EXPECT_EQ(at(c.c1, c.r1), 0u) << "end pixel is left to the next segment";
        int32_t nonBlack = 0;
        for (int32_t r = 0; r < 90; ++r)
            for (int32_t col = 0; col < 90; ++col) nonBlack += at(col, r) != 0;
        EXPECT_EQ(nonBlack, lit) << c.c0 << "," << c.r0 << " -> " << c.c1 << "," << c.r1;
    }
}

// One endpoint outside the bitmap drops the whole line; it is not clipped to the visible part.
TEST_F(Scope, DegenerateLinesDrawNothing) {
    struct Case {
        int32_t c0, r0, c1, r1;
    };
    const Case cases[] = {
        {10, 10, 10, 10},   // zero length
        {-1, 45, 50, 45},   // start left of the bitmap
        {10, 10, 90, 10},   // end right of it (width 90)
        {10, 10, 10, 90},   // end below it
        {10, -3, 10, 50},
    };
    for (const Case& c : cases) {
        level();
        scope.drawLine(c.c0, c.r0, c.c1, c.r1);
        EXPECT_TRUE(untouched()) << c.c0 << "," << c.r0 << " -> " << c.c1 << "," << c.r1;
    }
}

// Normalised y grows downward like the rows: x = -1 maps to column 1 and y = 1 to row 88. The last
// pixel drawn is (87, 2), as the end (88, 1) is left out.
TEST_F(Scope, NormalisedCornersMapOntoThePlottingArea) {
    level();
    scope.drawLineNormalised(-1.0f, 1.0f, 1.0f, -1.0f);  // bottom-left to top-right
    EXPECT_EQ(at(1, 88), kLineCentre);
    EXPECT_EQ(at(87, 2), kLineCentre);
    EXPECT_EQ(at(88, 1), 0u);
    level();
    // Neither NaN nor 1e30 converts to a valid int32_t, so such an endpoint has to cancel the
    // line.
    scope.drawLineNormalised(-1.0f, 0.0f, NAN, 0.0f);
    scope.drawLineNormalised(-1.0f, 0.0f, 1.0e30f, 0.0f);
    EXPECT_TRUE(untouched());
}

// Within 1.5 pixels the weight is trunc((1 - |d| / 1.5)^2 * 255): at 1.4 that is 0.0667^2 * 255 =
// 1.13, so 1.
TEST_F(Scope, LinePixelWeightFallsOffWithDistance) {
    struct Case {
        float distance;
        int32_t weight;  // -1: not drawn
    };
    const Case cases[] = {
        {0.0f, 255}, {1.0f, 28}, {-1.0f, 28}, {1.4f, 1},
        {1.45f, -1},  // squared weight below 1/255
        {1.5f, -1}, {3.0f, -1}, {NAN, -1},
    };
    for (const Case& c : cases) {
        level();
        scope.plotLinePixel(45 * 90 + 45, c.distance);
        const uint32_t expected = c.weight < 0 ? 0 : channelBlend(0, kYellow, c.weight) & 0xFFFFFF;
        EXPECT_EQ(at(45, 45), expected) << c.distance;
    }
    level();
    scope.plotLinePixel(-1, 0.0f);  // guarded indices
    scope.plotLinePixel(90 * 90, 0.0f);
    EXPECT_TRUE(untouched());
}

// Each channel moves by floor((backdrop - value) / 4), which treats the two sides differently: 53
// over 50 gives floor(-3/4) = -1 and creeps down to the backdrop, while 47 gives floor(3/4) = 0
// and stays.
TEST_F(Scope, FadeMovesAQuarterBackPerCommit) {
    level(0x323232);  // backdrop 50 in every channel
    uint32_t* work = scope.work();
    work[45 * 90 + 45] = 0x969696;  // 100 above
    work[46 * 90 + 45] = 0x0A0A0A;  // 40 below
    work[47 * 90 + 45] = 0x2F3235;  // 3 below, equal, 3 above
    struct Expect {
        uint32_t shownAbove, workAbove, workBelow, workNear;
    };
    const Expect after[] = {
        {0x969696, 0x7D7D7D, 0x141414, 0x2F3234},  // 75 above, 30 below
        {0x7D7D7D, 0x6A6A6A, 0x1B1B1B, 0x2F3233},  // 56 above (floor(-75/4) = -19)
    };
    for (const Expect& e : after) {
        ASSERT_TRUE(scope.commitFrame(shown.data()));
        EXPECT_EQ(shownAt(45, 45), e.shownAbove);
        EXPECT_EQ(at(45, 45), e.workAbove);
        EXPECT_EQ(at(45, 46), e.workBelow);
        EXPECT_EQ(at(45, 47), e.workNear);  // less than 4 below stays
    }
}

// A line along the first or last plotting row lights the rows beyond it:
// every pixel fades, the corners and the outer rows too.
TEST_F(Scope, FadeCoversEveryPixel) {
    level(0);
    uint32_t* work = scope.work();
    const int32_t pixels[] = {0, 1 * 90 + 1, 2 * 90 + 0, 89 * 90 + 1, 89 * 90 + 89};
    for (int32_t i : pixels) work[i] = 0x808080;
    scope.commitFrame(shown.data());
    // Read through the pointer taken before the commit, so commitFrame must fade in place: 128 -
    // 32 = 96, or 0x60.
    for (int32_t i : pixels) EXPECT_EQ(work[i] & 0xFFFFFF, 0x606060u) << i;
    // A horizontal line on the last plotting row, faded out completely.
    scope.drawLine(1, 88, 40, 88);
    // A channel at 254 over black reaches 0 after 17 commits, so 40 leave a margin. The line's
    // lower side pixels lie on row 89, outside the plotting area, and must fade as well.
    for (int i = 0; i < 40; ++i) scope.commitFrame(shown.data());
    EXPECT_TRUE(untouched());
}

// With fade 255 one commit restores the work buffer to the backdrop completely, so the second
// commit shows only the picture.
TEST_F(Scope, ClearingDisplayShowsTheDrawingOnce) {
    response(0x102030);
    scope.plotDot(10.0f, 40.0f, kYellow);
    ASSERT_TRUE(scope.commitFrame(shown.data()));
    EXPECT_EQ(shownAt(10, 40), kYellow);
    EXPECT_TRUE(untouched());
    ASSERT_TRUE(scope.commitFrame(shown.data()));
    EXPECT_EQ(shown, picture);
}

TEST_F(Scope, CommitsEveryRefreshPeriodCalls) {
    response(0x102030);
    // Skipped calls neither write the output nor lose the drawing: a dot placed before the first
    // call appears on the third, and the count then starts again.
    scope.refreshPeriod = 3;
    scope.plotDot(10.0f, 40.0f, kYellow);
    const std::vector<uint32_t> before = shown;
    EXPECT_FALSE(scope.commitFrame(shown.data()));
    EXPECT_FALSE(scope.commitFrame(shown.data()));
    EXPECT_EQ(shown, before);
    EXPECT_TRUE(scope.commitFrame(shown.data()));
    EXPECT_EQ(shownAt(10, 40), kYellow);
    EXPECT_FALSE(scope.commitFrame(shown.data()));
}

TEST(ScopeEmpty, WithoutPictureEverythingIsANoOp) {
    ScopeRaster scope;
    scope.reset(nullptr, 168, 80, 168, 80, 255);
    EXPECT_TRUE(scope.empty());
    scope.plotDot(10.0f, 40.0f, kYellow);
    scope.drawLine(1, 1, 20, 20);
    scope.plotLinePixel(0, 0.0f);
    // One word is enough as output, because an empty scope must return without writing.
    uint32_t shown = 7;
    EXPECT_FALSE(scope.commitFrame(&shown));
    EXPECT_EQ(shown, 7u);
    const std::vector<uint32_t> picture(4, 1);
    scope.reset(picture.data(), 2, 2, 2, 2, 255);
    EXPECT_FALSE(scope.empty());
    scope.clear();
    EXPECT_TRUE(scope.empty());
    EXPECT_EQ(scope.work(), nullptr);
}

}  // namespace
