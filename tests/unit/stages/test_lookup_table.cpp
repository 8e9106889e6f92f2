// LookupTable.evaluate at its edges, and the clip curve's port-equation roots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stages/ClipCurve.h"
#include "stages/LookupTable.h"

namespace {

// Table of y = x² on [0, 10], 11 points, grid step 1, slopes 3 (above) and -2 (below).
struct SquareTable : testing::Test {
    void SetUp() override {
        table.init(0.0, 10.0, 11);
        for (int j = 0; j < 11; ++j) table.data()[j] = double(j * j);
        table.slopeHigh = 3.0;
        table.slopeLow = -2.0;
    }
    LookupTable table;
};

}  // namespace

TEST_F(SquareTable, EvaluateEdges) {
    const struct {
        const char* what;
        double x, expected;
    } cases[] = {
        {"x = max exactly reads the last entry", 10.0, 100.0},
        {"x = min exactly reads the first entry", 0.0, 0.0},
        {"a grid point", 4.0, 16.0},
        {"1e-11 steps above a grid point is that grid value", 4.0 + 1e-11, 16.0},
        {"interpolates between neighbours", 4.5, 20.5},
        {"extrapolates along slopeHigh", 12.0, 100.0 + 2.0 * 3.0},
        {"extrapolates along slopeLow", -1.5, 0.0 + (-1.5) * -2.0},
    };
    for (const auto& c : cases) EXPECT_EQ(table.evaluate(c.x), c.expected) << c.what;
}

TEST_F(SquareTable, NanTakesTheBelowMinBranch) {
    EXPECT_TRUE(std::isnan(table.evaluate(std::numeric_limits<double>::quiet_NaN())));
    table.slopeLow = 0.0;  // (NaN - min)·0 is still NaN: no element is read out of range
    EXPECT_TRUE(std::isnan(table.evaluate(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ClipPortRoot, ReferenceRoots) {
    const struct {
        double k, x, w;
    } cases[] = {
        {28000, -50, -3.636006}, {28000, -20, -3.540249}, {28000, -10, -3.454977},
        {28000, -5, -3.328751},  {28000, -3, -2.966695},  {28000, -2, -1.999999},
        {28000, 2, 2.000000},    {28000, 3, 3.000000},    {28000, 5, 4.597187},
        {28000, 10, 4.833115},   {28000, 20, 4.932080},   {28000, 50, 5.033177},
        {13000, -20, -3.610796}, {13000, 5, 4.654058},    {13000, 20, 5.002590},
    };
    for (const auto& c : cases) {
        const double w = clipPortRoot(c.x, c.k);
        EXPECT_NEAR(w, c.w, 5e-7) << "k " << c.k << " x " << c.x;
        // It is the settled voltage: w = x + k·I(w).
        EXPECT_NEAR(w, c.x + c.k * clipDeviceCurrent(w), 1e-6) << "k " << c.k << " x " << c.x;
    }
}

TEST(ClipPortRoot, CurrentOpposesVoltage) {
    for (double v : {-5.0, -1.0, -1e-3, 1e-3, 1.0, 5.0}) {
        EXPECT_LT(clipDeviceCurrent(v) * v, 0.0) << v;
    }
    // The negative side conducts at a lower magnitude.
    EXPECT_GT(std::fabs(clipDeviceCurrent(-4.0)), std::fabs(clipDeviceCurrent(4.0)));
}

TEST(ClipCurveFill, EntriesSlopesAndCounter) {
    ClipCurve curve;
    EXPECT_EQ(curve.size(), 2048);
    EXPECT_EQ(curve.fillCount(), 0u);
    const double k = 28000;
    curve.fill(k);
    EXPECT_EQ(curve.fillCount(), 1u);
    for (int j : {0, 1, 500, 1023, 1024, 2046, 2047}) {
        const double x = 20.0 * (2.0 * j - 2047.0) / 2047.0;
        EXPECT_EQ(curve.entry(j), clipPortRoot(x, k)) << j;
        EXPECT_NEAR(curve.evaluate(x), curve.entry(j), 1e-12) << j;
    }
    // Halfway between entries reads their mean: each segment's slope leads to
    // the next entry, the first and the last segment included.
    for (int j : {0, 500, 1023, 2046}) {
        const double x = 20.0 * (2.0 * j + 1.0 - 2047.0) / 2047.0;
        EXPECT_NEAR(curve.evaluate(x), (curve.entry(j) + curve.entry(j + 1)) / 2, 1e-12) << j;
    }
    // Both slopes come from the positive side, so x = 50 lands on its root.
    EXPECT_EQ(curve.slopeHigh, curve.slopeLow);
    EXPECT_NEAR(curve.evaluate(50.0), clipPortRoot(50.0, k), 1e-12);
    EXPECT_NEAR(curve.evaluate(20.0), 4.932080, 5e-7);
    EXPECT_NEAR(curve.evaluate(-20.0), -3.540249, 5e-7);
    curve.fill(13000);
    EXPECT_EQ(curve.fillCount(), 2u);
    EXPECT_NEAR(curve.evaluate(20.0), 5.002590, 5e-7);
}
