// The editor window's damaged region: areas merged as they come, each pixel
// sent once, never more areas than its places, every added pixel covered.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "editor/linux/X11Window.h"

namespace {

// Each test feeds rectangles to a fresh DamageRegion and checks what it then holds, through
// count() and areas() or by draining it with takeBand(). The fixed cases compare exact rectangles
// in the region's order, while the random one compares the region pixel by pixel with a plain
// bitmap of what was added. Rectangles are half-open: x 0, width 50 holds columns 0 to 49, so one
// starting at x 50 touches it without sharing a pixel.
bool inside(const PixelRect& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

// How many of the region's areas hold (x, y).
int coverCount(const DamageRegion& region, int x, int y) {
    int n = 0;
    for (size_t i = 0; i < region.count(); ++i) n += inside(region.areas()[i], x, y);
    return n;
}

struct MergeCase {
    const char* what;
    std::vector<PixelRect> added;
    std::vector<PixelRect> expected;  // in the region's order
};

TEST(DamageRegion, MergesAsItGoes) {
    // Expected areas may hold pixels nobody added: the crossing bars share only a 10 by 10 square,
    // yet their 100 by 100 bounds replace both, corners included.
    const MergeCase cases[] = {
        {"empty areas add nothing", {{5, 5, 0, 10}, {5, 5, 10, -1}}, {}},
        {"the same area twice is one", {{10, 10, 40, 20}, {10, 10, 40, 20}}, {{10, 10, 40, 20}}},
        {"an area inside another adds nothing", {{0, 0, 100, 100}, {10, 10, 5, 5}}, {{0, 0, 100, 100}}},
        {"an area holding others takes their place", {{10, 10, 5, 5}, {50, 50, 5, 5}, {0, 0, 100, 100}},
         {{0, 0, 100, 100}}},
        {"two halves make the whole", {{0, 0, 50, 20}, {50, 0, 50, 20}}, {{0, 0, 100, 20}}},
        {"crossing bars become their bounds: no pixel twice", {{0, 40, 100, 10}, {40, 0, 10, 100}}, {{0, 0, 100, 100}}},
        {"areas far apart stay apart", {{0, 0, 10, 10}, {200, 200, 10, 10}}, {{0, 0, 10, 10}, {200, 200, 10, 10}}},
        {"a strip that joins two others makes one of the three",
         {{0, 0, 10, 10}, {20, 0, 10, 10}, {10, 0, 10, 10}},
         {{0, 0, 30, 10}}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        DamageRegion region;
        for (const PixelRect& r : c.added) region.add(r);
        // Must stop here on a mismatch, since the loop below indexes areas() by the expected
        // count.
        ASSERT_EQ(region.count(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(region.areas()[i].x, c.expected[i].x) << i;
            EXPECT_EQ(region.areas()[i].y, c.expected[i].y) << i;
            EXPECT_EQ(region.areas()[i].width, c.expected[i].width) << i;
            EXPECT_EQ(region.areas()[i].height, c.expected[i].height) << i;
        }
    }
}

TEST(DamageRegion, AnAreaBeyondTheLastPlaceJoinsAllInOne) {
    DamageRegion region;
    // Gaps of 90 columns keep these from merging, so every place is taken.
    for (size_t i = 0; i < DamageRegion::kMaxAreas; ++i) region.add({static_cast<int32_t>(i) * 100, 0, 10, 10});
    EXPECT_EQ(region.count(), DamageRegion::kMaxAreas);
    // One more, far below the row, leaves a single area bounding everything: y 0 to 310, and x up
    // to the last area's right edge.
    region.add({0, 300, 10, 10});
    ASSERT_EQ(region.count(), 1u);
    EXPECT_EQ(region.areas()[0].x, 0);
    EXPECT_EQ(region.areas()[0].y, 0);
    EXPECT_EQ(region.areas()[0].width, static_cast<int32_t>(DamageRegion::kMaxAreas - 1) * 100 + 10);
    EXPECT_EQ(region.areas()[0].height, 310);
    EXPECT_TRUE(region.covers({0, 0, 10, 10}));
    // Rows 305 to 314 reach past the bottom edge at 310; being partly inside is not being covered.
    EXPECT_FALSE(region.covers({0, 305, 10, 10}));
    region.clear();
    EXPECT_TRUE(region.empty());
}

// Bands come off the top of the first area, as many whole rows as the
// pixels allow but never less than one, until nothing is left.
TEST(DamageRegion, BandsAreTakenTopDownUntilNothingIsLeft) {
    DamageRegion region;
    region.add({5, 10, 10, 25});
    region.add({100, 0, 4, 2});
    std::vector<PixelRect> bands;
    PixelRect band;
    while (region.takeBand(bands.empty() ? 3 : 30, band)) bands.push_back(band);
    // 3 pixels are less than a row of 10, so one row comes first; 30 pixels then give 3 rows at a
    // time, 8 bands for the remaining 24; the 4 by 2 area fits in one.
    ASSERT_EQ(bands.size(), 1u + 8u + 1u);
    EXPECT_EQ(bands[0].y, 10);
    EXPECT_EQ(bands[0].height, 1) << "fewer pixels than a row: one row";
    int rows = 0;
    for (size_t i = 0; i + 1 < bands.size(); ++i) {
        EXPECT_EQ(bands[i].x, 5);
        EXPECT_EQ(bands[i].y, 10 + rows);
        EXPECT_LE(bands[i].height, 3);
        rows += bands[i].height;
    }
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(bands.back().x, 100);
    EXPECT_EQ(bands.back().height, 2);
    EXPECT_TRUE(region.empty());
}

// Thousands of random areas, as a flood of exposes brings them: never more
// areas than places, no pixel sent twice, and every pixel asked for sent.
TEST(DamageRegion, RandomFloodsStayWithinItsPlacesAndCoverEverything) {
    constexpr int kWidth = 120, kHeight = 60;
    // A fixed seed makes every run draw the same areas.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        DamageRegion region;
        std::vector<bool> asked(kWidth * kHeight);
        // The first 20 rounds add at most 12 areas, the later ones up to 3000.
        const int count = 1 + static_cast<int>(rng() % (round < 20 ? 12u : 3000u));
        for (int i = 0; i < count; ++i) {
            const int x = static_cast<int>(rng() % kWidth), y = static_cast<int>(rng() % kHeight);
            // Sizes run from 1 to what is left before the edge, so no area is empty and the writes
            // to asked stay within its bounds.
            const PixelRect r{x, y, 1 + static_cast<int>(rng() % (kWidth - x)), 1 + static_cast<int>(rng() % (kHeight - y))};
            region.add(r);
            for (int yy = r.y; yy < r.y + r.height; ++yy)
                for (int xx = r.x; xx < r.x + r.width; ++xx) asked[yy * kWidth + xx] = true;
        }
        ASSERT_LE(region.count(), DamageRegion::kMaxAreas);
        int missed = 0, twice = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int n = coverCount(region, x, y);
                // Covered pixels that were not asked for are no failure, as merging into bounds
                // brings them.
                missed += asked[y * kWidth + x] && n == 0;
                twice += n > 1;
            }
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(twice, 0);
    }
}

}  // namespace
