// The refresh's numbers: frequency axis, response and level plots, knob and
// switch values, clip brightness, the PARAMETER readout and the learn readout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/graphics/ChannelBlend.h"
#include "editor/graphics/DisplayMath.h"

namespace {

TEST(FrequencyTable, LogSpacedFromTwentyHertzToTwentyTwoKilohertz) {
    struct Case {
        double rate;
    };
    for (const Case c : {Case{44100.0}, Case{48000.0 * 4}, Case{96000.0 * 16}}) {
        const float period = static_cast<float>(1.0 / c.rate);
        FrequencyPoint table[kCurvePoints];
        buildFrequencyTable(period, table);
        for (int32_t i : {0, 1, 84, 166, 167}) {
            const double hz = 20.0 * std::pow(1100.0, i / 167.0);
            const double omega = 2.0 * M_PI * hz / c.rate;
            EXPECT_NEAR(std::atan2(table[i].sine, table[i].cosine), omega, omega * 2e-5)
                << c.rate << " point " << i;
            EXPECT_NEAR(std::hypot(table[i].cosine, table[i].sine), 1.0, 1e-6);
        }
    }
}

TEST(ResponseLevel, DecibelsOfTheMagnitude) {
    struct Case {
        float squared, level;
    };
    const Case cases[] = {{1.0f, 0.0f},   {100.0f, 20.0f}, {0.01f, -20.0f},
                          {0.0f, -50.0f}, {-1.0f, -50.0f}, {NAN, -50.0f}};
    for (const Case& c : cases) EXPECT_NEAR(responseLevel(c.squared), c.level, 1e-5) << c.squared;
}

// The response display over black, with the POST curve kept off the plot
// (alternating +-50 dB around its own mean) so that only PRE dots show.
class ResponseCurves : public ::testing::Test {
protected:
    ResponseCurves() : picture(168 * 80, 0) {
        scope.reset(picture.data(), 168, 80, 168, 80, 255);
        for (int32_t i = 0; i < kCurvePoints; ++i) {
            pre[i] = -7.3f;
            post[i] = (i % 2) ? 50.0f : -50.0f;
        }
    }
    uint32_t at(int32_t c, int32_t r) const { return scope.work()[r * 168 + c] & 0xFFFFFF; }
    bool columnDrawn(int32_t c) const {
        for (int32_t r = 0; r < 80; ++r)
            if (at(c, r) != 0) return true;
        return false;
    }

    std::vector<uint32_t> picture;
    ScopeRaster scope;
    float pre[kCurvePoints], post[kCurvePoints];
};

TEST_F(ResponseCurves, FlatResponseIsAHorizontalLineThroughTheMiddle) {
    drawResponseCurves(scope, pre, post);
    const uint32_t strong = channelBlend(0, kPreCurveColour, 192) & 0xFFFFFF;
    const uint32_t weak = channelBlend(0, kPreCurveColour, 64) & 0xFFFFFF;
    for (int32_t c = 0; c < 168; ++c) {  // one point per column, 20 Hz to 22 kHz
        EXPECT_EQ(at(c, 39), strong) << c;
        EXPECT_EQ(at(c, 40), strong) << c;
        EXPECT_EQ(at(c, 38), weak) << c;
        EXPECT_EQ(at(c, 41), weak) << c;
        EXPECT_EQ(at(c, 37), 0u) << c;
        EXPECT_EQ(at(c, 42), 0u) << c;
    }
}

TEST_F(ResponseCurves, PostDotsFollowPreDotsInTheirOwnColour) {
    for (int32_t i = 0; i < kCurvePoints; ++i) post[i] = 12.0f;
    drawResponseCurves(scope, pre, post);
    const uint32_t expected =
        channelBlend(channelBlend(0, kPreCurveColour, 192), kPostCurveColour, 192) & 0xFFFFFF;
    EXPECT_EQ(at(0, 39), expected);
    EXPECT_EQ(at(167, 40), expected);
}

TEST_F(ResponseCurves, PointsTooFarFromTheMeanAreDropped) {
    // Column 50 lies `offset` dB above the mean, column 120 as far below it,
    // so the mean stays where it was. Drawn: up to about 39 dB above, 38 below.
    struct Case {
        float offset;
        bool aboveDrawn, belowDrawn;
    };
    const Case cases[] = {{38.9f, true, false},  {39.1f, false, false}, {40.0f, false, false},
                          {37.9f, true, true},   {-38.1f, false, true}, {-40.0f, false, false},
                          {-100.0f, false, false}};
    for (const Case& c : cases) {
        std::vector<uint32_t> blank(168 * 80, 0);
        scope.reset(blank.data(), 168, 80, 168, 80, 255);
        pre[50] = -7.3f + c.offset;
        pre[120] = -7.3f - c.offset;
        drawResponseCurves(scope, pre, post);
        EXPECT_EQ(columnDrawn(50), c.aboveDrawn) << c.offset;
        EXPECT_EQ(columnDrawn(120), c.belowDrawn) << c.offset;
        EXPECT_TRUE(columnDrawn(51));
    }
}

struct Pair {
    float in, out;
};

class LevelPlot : public ::testing::Test {
protected:
    LevelPlot() : picture(90 * 90, 0) { scope.reset(picture.data(), 90, 90, 88, 88, 31); }
    uint32_t at(int32_t c, int32_t r) const { return scope.work()[r * 90 + c] & 0xFFFFFF; }
    std::vector<uint32_t> draw(const std::vector<Pair>& pairs) {
        scope.reset(picture.data(), 90, 90, 88, 88, 31);
        drawLevelPlot(scope, pairs.data(), static_cast<int32_t>(pairs.size()));
        return std::vector<uint32_t>(scope.work(), scope.work() + 90 * 90);
    }
    std::vector<uint32_t> picture;
    ScopeRaster scope;
};

TEST_F(LevelPlot, UnityAtFullScaleIsTheTopRightCorner) {
    draw({{1.0f, 1.0f}, {0.1f, 1.0f}});
    // The first line runs from the bottom-left corner to (88, 1); the second,
    // to -20 dB in at 0 dB out (66, 1), starts there, so the corner is a
    // centre pixel of the second.
    EXPECT_EQ(at(1, 88), 0xFEFE1Du);
    EXPECT_EQ(at(88, 1), 0xFEFE1Du);
    EXPECT_EQ(at(67, 1), 0xFEFE1Du);
    EXPECT_EQ(at(66, 1), 0u);  // end of the trail
}

TEST_F(LevelPlot, PairsOffThePlotAreSkipped) {
    const std::vector<uint32_t> reference = draw({{1.0f, 1.0f}, {0.1f, 0.1f}});
    const std::vector<Pair> skipped[] = {
        {{1.0f, 1.0f}, {0.0f, 0.5f}, {0.1f, 0.1f}},      // input 0
        {{1.0f, 1.0f}, {0.5f, -1.0f}, {0.1f, 0.1f}},     // negative output
        {{1.0f, 1.0f}, {2.0f, 0.5f}, {0.1f, 0.1f}},      // above 0 dB
        {{1.0f, 1.0f}, {0.5f, 1e-5f}, {0.1f, 0.1f}},     // output below -80 dB
        {{1.0f, 1.0f}, {NAN, 0.5f}, {0.1f, 0.1f}},
        {{1.0f, 1.0f}, {INFINITY, 0.5f}, {0.1f, 0.1f}},
    };
    for (const auto& pairs : skipped) EXPECT_EQ(draw(pairs), reference) << pairs[1].in;
    // -80 dB on both is the starting corner itself: a line of length zero.
    EXPECT_EQ(draw({{1e-4f, 1e-4f}}), picture);
}

TEST(KnobValues, ParameterToKnobAndBack) {
    struct Case {
        float parameter;
        int32_t value;
    };
    const Case cases[] = {
        {0.125f, 12}, {0.375f, 38},  // halves go to the even integer
        {0.37f, 37},  {0.0f, 0},     {1.0f, 100},  {-0.3f, 0},
        {1.7f, 100},  {NAN, 0},      {INFINITY, 100}, {-INFINITY, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(knobValueFromParameter(c.parameter), c.value) << c.parameter;
    // A value sent to the host reads back unchanged, so a turned knob does not creep.
    for (int32_t v = 0; v <= 100; ++v) EXPECT_EQ(knobValueFromParameter(parameterFromKnobValue(v)), v);
    EXPECT_EQ(parameterFromKnobValue(37), 0.37f);
}

TEST(ClipBrightness, ScaledTruncatedAndLimited) {
    struct Case {
        double peak, scale;
        int32_t brightness;
    };
    const Case cases[] = {
        {0.5e-7, 1e7, 127},     {1.0, 0.2, 51},     {0.1, 10.0, 255},
        {-3.0, 10.0, 0},        {1e300, 1e7, 255},  {NAN, 1e7, 0},
        {INFINITY, 0.2, 255},   {0.0, 10.0, 0},     {0.999 / 255, 1.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(clipBrightness(c.peak, c.scale), c.brightness) << c.peak;
    EXPECT_EQ(kIndicatorScales[0], 1e7);
    EXPECT_EQ(kIndicatorScales[3], 0.2);
    EXPECT_EQ(kIndicatorScales[5], 10.0);
}

TEST(Switches, LitFromHalfAndOversamplingThirds) {
    struct LitCase {
        float v;
        bool lit;
    };
    const LitCase lits[] = {{0.5f, true}, {0.49f, false}, {1.0f, true}, {0.0f, false},
                            {-1.0f, false}, {7.0f, true}, {NAN, false}};
    for (const LitCase& c : lits) EXPECT_EQ(switchLit(c.v), c.lit) << c.v;

    struct OsCase {
        float v;
        int32_t choice;
    };
    const OsCase choices[] = {{0.0f, 0},        {0.3333333f, 0}, {0.33333334f, 1}, {0.66f, 1},
                              {0.67f, 2},       {1.0f, 2},       {5.0f, 2},        {-0.2f, 0},
                              {NAN, 0}};
    for (const OsCase& c : choices) EXPECT_EQ(oversamplingChoice(c.v), c.choice) << c.v;
}

TEST(Readout, DigitsOfTheValue) {
    struct Case {
        int32_t value;
        ReadoutMasks masks;
    };
    const Case cases[] = {
        {7, {0, 0x3F, 0x38}},      // "07": the tens digit shows its zero
        {42, {0, 0x74, 0x5B}},
        {100, {0x30, 0x3F, 0x3F}}, // the hundreds digit only ever shows a 1
        {0, {0, 0x3F, 0x3F}},
        {99, {0, 0x7D, 0x7D}},
        {-5, {0, 0x3F, 0x3F}},     // limited to 0..100
        {250, {0x30, 0x3F, 0x3F}},
    };
    for (const Case& c : cases) {
        const ReadoutMasks m = readoutMasks(c.value);
        EXPECT_EQ(m.hundreds, c.masks.hundreds) << c.value;
        EXPECT_EQ(m.tens, c.masks.tens) << c.value;
        EXPECT_EQ(m.units, c.masks.units) << c.value;
    }
}

TEST(Readout, StartupChase) {
    // Two ticks per segment: bottom, lower left, upper left, top, upper right,
    // lower right, middle, none; the hundreds digit has only the right-hand pair.
    const int32_t digit[16] = {0x01, 0x01, 0x02, 0x02, 0x04, 0x04, 0x08, 0x08,
                               0x10, 0x10, 0x20, 0x20, 0x40, 0x40, 0x80, 0x80};
    const int32_t hundreds[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x10, 0x20, 0x20, 0, 0, 0, 0};
    for (int32_t tick = 0; tick < 32; ++tick) {
        ReadoutMasks m{-1, -1, -1};
        ASSERT_TRUE(startupChaseMasks(tick, m)) << tick;
        EXPECT_EQ(m.hundreds, hundreds[tick % 16]) << tick;
        EXPECT_EQ(m.tens, digit[tick % 16]) << tick;
        EXPECT_EQ(m.units, digit[tick % 16]) << tick;
    }
    for (int32_t tick : {32, 33, -1}) {
        ReadoutMasks m{5, 6, 7};
        EXPECT_FALSE(startupChaseMasks(tick, m)) << tick;
        EXPECT_EQ(m.tens, 6);
    }
}

TEST(LearnReadout, ThresholdOnTheParameterScale) {
    struct Case {
        double threshold, t;
        int32_t value;
    };
    const Case cases[] = {
        {-2.1, 0.0, 0},
        {-2.1 + 3.347 * 0.5, 0.5, 50},
        {-2.1 + 3.347, 1.0, 100},
        {-5.0, 0.0, 0},
        {10.0, 1.0, 100},
        {NAN, 0.0, 0},
        {-2.1 + 3.347 * 0.29, 0.29, 29},  // single precision: 0.29f * 100 reads 29
        {-2.1 + 3.347 * 0.375, 0.375, 37},  // truncated, not rounded
    };
    for (const Case& c : cases) {
        const double t = learnReadout(c.threshold);
        EXPECT_NEAR(t, c.t, 1e-12) << c.threshold;
        EXPECT_EQ(learnReadoutValue(c.t), c.value) << c.t;
    }
    EXPECT_EQ(learnReadoutValue(NAN), 0);
}

}  // namespace
