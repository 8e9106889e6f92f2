/*
 * Compares the shared lookup tables with reference entries, then checks how they are read between
 * entries, at the ends and beyond them. The tests only read the one PsiSharedTables instance. The
 * read functions differ outside the domain: lookupClamped holds the end entries, evaluate
 * continues past the top along a slope but holds the first entry below the bottom, and the
 * two-dimensional lookup clamps each axis. NaN selects the first entry in the clamped forms but
 * stays NaN through evaluate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "denoiser/PsiSharedTables.h"

namespace {

const PsiSharedTables& tables() { return PsiSharedTables::instance(); }

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Entry {
    const char* table;
    int index;
    double value;
};

// Any name other than the four tested here gives T4, so a further table needs its own branch
// before the last return.
const LookupTable& table1D(const std::string& name) {
    if (name == "fine") return tables().converterFine;
    if (name == "coarse") return tables().converterCoarse;
    if (name == "gain") return tables().gainLaw;
    if (name == "T3") return tables().t3;
    return tables().t4;
}

// Reference entries, to the digits they are known to.
const Entry kEntries[] = {
    {"fine", 0, 0.0}, {"fine", 1, -0.15064}, {"fine", 2, -0.183683}, {"fine", 4, -0.216123},
    {"fine", 8, -0.248145}, {"fine", 16, -0.279904}, {"fine", 32, -0.311505},
    {"fine", 64, -0.343015}, {"fine", 128, -0.374472}, {"fine", 255, -0.405723},
    {"coarse", 0, -0.405723}, {"coarse", 32, -0.460965}, {"coarse", 64, -0.485123},
    {"coarse", 128, -0.512412}, {"coarse", 192, -0.529321}, {"coarse", 255, -0.541437},
    {"gain", 0, 1.81207e-08}, {"gain", 32, 7.62872e-08}, {"gain", 64, 5.30386e-07},
    {"gain", 96, 2.52166e-06}, {"gain", 128, 1.35358e-05}, {"gain", 160, 0.000578015},
    {"gain", 176, 0.004319849}, {"gain", 192, 0.031905794}, {"gain", 208, 0.217313557},
    {"gain", 216, 0.524195968}, {"gain", 224, 1.063618117}, {"gain", 232, 1.413238245},
    {"gain", 240, 1.446133259}, {"gain", 243, 1.447374115}, {"gain", 255, 1.446871899},
    {"T3", 0, 0.0}, {"T3", 16, -2.22641813e-05}, {"T3", 32, -0.0002783022662},
    {"T3", 64, -0.004174533994}, {"T3", 96, -0.01031944803}, {"T3", 127, -0.01675379643},
    {"T4", 0, -2.52e-09}, {"T4", 64, -2.01432e-09}, {"T4", 80, 6.58259e-09},
    {"T4", 96, 1.25802e-07}, {"T4", 128, 1.61297e-06}, {"T4", 192, 6.26626e-06},
    {"T4", 255, 1.11886e-05},
};

TEST(PsiTables, OneDimensionalReferenceEntries) {
    for (const Entry& e : kEntries) {
        const LookupTable& t = table1D(e.table);
        // The tolerance is relative, so it shrinks to nothing for a reference of 0.0: the first
        // entries of fine and T3 must be exactly zero.
        EXPECT_NEAR(t.data()[e.index], e.value, std::fabs(e.value) * 1e-12)
            << e.table << "[" << e.index << "]";
    }
}

TEST(PsiTables, DomainsAndScales) {
    struct Case {
        const char* table;
        double min, max, scale;
        int n;
    } cases[] = {
        {"fine", 0.0, 0.1, 2550, 256},
        {"coarse", 0.1, 2.0, 134.21052631578948, 256},
        {"gain", -3.5, 0.5, 63.75, 256},
        {"T3", 0.4, 1.0, 211.66666666666669, 128},
        {"T4", -0.6, 1.5, 121.42857142857142, 256},
    };
    for (const Case& c : cases) {
        const LookupTable& t = table1D(c.table);
        EXPECT_EQ(t.min(), c.min) << c.table;
        EXPECT_EQ(t.max(), c.max) << c.table;
        // The scale is (n - 1) / (max - min), which puts the last entry exactly at max: 255 / 0.1
        // = 2550 for fine, and 127 / 0.6 = 211.67 for T3 with its 128 entries.
        EXPECT_NEAR(t.scale(), c.scale, c.scale * 1e-15) << c.table;
        EXPECT_EQ(t.size(), c.n) << c.table;
    }
    // The same rule holds on each axis: 255 / 24.5 for the first, from -5.5 to 19, and 255 / 10
    // for the second, from -5 to 5.
    EXPECT_NEAR(tables().ta.scale1(), 10.408163265306122, 1e-14);
    EXPECT_NEAR(tables().ta.scale2(), 25.5, 1e-14);
    EXPECT_EQ(tables().ta.size1(), 256);
    EXPECT_EQ(tables().tb.size2(), 256);
}

TEST(PsiTables, ClampedLookupNeverLeavesTheTable) {
    for (const char* name : {"fine", "coarse", "gain"}) {
        const LookupTable& t = table1D(name);
        const double first = t.data()[0];
        const double last = t.data()[t.size() - 1];
        struct Case {
            double x, expected;
        } cases[] = {
            {t.max(), last},
            {std::nextafter(t.max(), inf), last},
            {t.max() + 1.0, last},
            {1e300, last},
            {inf, last},
            {t.min(), first},
            {t.min() - 1.0, first},
            {-inf, first},
            {nan, first},
        };
        // Results must equal the end entries exactly, not nearly. Huge, infinite and NaN arguments
        // have to be caught before any conversion to an integer index, since C++ leaves such a
        // conversion undefined; NaN also fails every ordered comparison, so a range test has to be
        // written to send it to the first entry.
        for (const Case& c : cases) EXPECT_EQ(lookupClamped(t, c.x), c.expected) << name << " at " << c.x;
        // Just below the top interpolates towards the last entry.
        const double below = lookupClamped(t, std::nextafter(t.max(), -inf));
        // The allowance is one whole step between the last two entries; the tiny addend keeps it
        // above zero if they are equal.
        EXPECT_NEAR(below, last, std::fabs(last - t.data()[t.size() - 2]) + 1e-300) << name;
    }
}

TEST(PsiTables, ConverterIsContinuousAtTheJoinAndLogarithmic) {
    const LookupTable& fine = tables().converterFine;
    const LookupTable& coarse = tables().converterCoarse;
    // 0.1 is the top of fine and the bottom of coarse, so both sides return an end entry,
    // -0.405723. A caller may therefore switch tables at this point without a jump in the result.
    EXPECT_EQ(lookupClamped(fine, 0.1), lookupClamped(coarse, 0.1));
    EXPECT_NEAR(lookupClamped(fine, std::nextafter(0.1, 0.0)),
                lookupClamped(coarse, std::nextafter(0.1, 1.0)), 1e-12);
    for (const LookupTable* t : {&fine, &coarse})
        for (int j = 1; j < 256; ++j) EXPECT_LT(t->data()[j], t->data()[j - 1]) << j;
    // About -0.031 per doubling of the argument above the knee.
    for (double x = 0.01; x <= 1.0; x *= 2) {
        // Arguments up to and including 0.1 read fine, larger ones coarse. At x = 0.08 the first
        // value comes from fine and the second, at 0.16, from coarse, so that step also tests the
        // doubling rule across the join.
        const double c1 = x > 0.1 ? lookupClamped(coarse, x) : lookupClamped(fine, x);
        const double c2 = 2 * x > 0.1 ? lookupClamped(coarse, 2 * x) : lookupClamped(fine, 2 * x);
        EXPECT_NEAR(c2 - c1, -0.031, 0.0015) << x;
    }
}

TEST(PsiTables, GainLawRisesThenSaturates) {
    const double* g = tables().gainLaw.data();
    for (int j = 1; j <= 243; ++j) EXPECT_GT(g[j], g[j - 1]) << j;
    // From 0.25 on (index 240) the gain stays between 1.446 and 1.448.
    for (int j = 240; j < 256; ++j) {
        EXPECT_GE(g[j], 1.446) << j;
        EXPECT_LE(g[j], 1.448) << j;
        // The law peaks at index 243 with 1.447374 and ends slightly lower, at 1.446872, so the
        // rising test stops there and the plateau is held between bounds instead.
        EXPECT_LE(g[j], g[243]) << j;
    }
}

TEST(PsiTables, OneDimensionalExtrapolation) {
    const LookupTable& t3 = tables().t3;
    const LookupTable& t4 = tables().t4;
    struct Case {
        const LookupTable* t;
        double x, expected;
    } cases[] = {
        {&t3, 1.0, -0.01675379643},
        {&t3, 1.5, -0.01675379643 + 0.5 * -0.04317867313},
        {&t3, 0.4, 0.0},
        {&t3, 0.0, 0.0},
        {&t3, -100.0, 0.0},
        {&t4, 1.5, 1.11886e-05},
        {&t4, 2.5, 1.11886e-05 + 9.77194277e-06},
        {&t4, -0.6, -2.52e-09},
        {&t4, -3.0, -2.52e-09},
    };
    // Above the top the result grows with the distance: T3 at 1.5 is 0.5 past its end and adds 0.5
    // times the slope, T4 at 2.5 is 1.0 past and adds its slope once. Below the bottom the first
    // entry is returned at any distance.
    for (const Case& c : cases) EXPECT_NEAR(c.t->evaluate(c.x), c.expected, 1e-15) << c.x;
    EXPECT_TRUE(std::isnan(t3.evaluate(nan)));  // read of the first entry, never beyond
}

struct Grid2D {
    double a, b;
    double ta, tb;
};

// Rows: first argument; columns: second argument -5, -2.49, 0.0196, 2.529, 5.
const Grid2D kGrid[] = {
    {-5.5, -5, 7.75e-16, 7.868e-16},       {-5.5, 5, 7.75e-16, 7.868e-16},
    {0.649, -5, 0.000145, -6.795e-07},     {0.649, -2.49, 0.000145, -6.795e-07},
    {0.649, 0.0196, -3.234e-05, -1.215e-05}, {0.649, 2.529, -0.002059, -0.0004855},
    {0.649, 5, -0.004098, -0.0009665},     {3.724, -5, 0.05019, -0.0002352},
    {3.724, 0.0196, -0.0009886, -0.0005953}, {3.724, 2.529, -0.004597, -0.001084},
    {6.798, -5, 0.1025, -0.0004803},       {6.798, -2.49, 0.06873, -0.0007083},
    {6.798, 0.0196, -0.001663, -0.001195}, {6.798, 5, -0.009193, -0.002168},
    {12.95, -5, 0.141, -0.001418},         {12.95, -2.49, 0.06854, -0.001907},
    {12.95, 2.529, -0.01224, -0.002888},   {19, -5, 0.1405, -0.0026},
    {19, -2.49, 0.06774, -0.003091},       {19, 0.0196, -0.004113, -0.003582},
    {19, 2.529, -0.01727, -0.004073},      {19, 5, -0.01932, -0.004557},
};

// The grid arguments are rounded, so the index is rounded too: 0.0196 on the second axis gives
// 5.0196 * 25.5 = 127.9998, which truncation would turn into 127 instead of 128.
int nearestIndex(double x, double min, double scale) { return static_cast<int>(std::lround((x - min) * scale)); }

TEST(PsiTables, TwoDimensionalReferenceEntries) {
    for (const Grid2D& g : kGrid) {
        const int ia = nearestIndex(g.a, -5.5, 10.408163265306122);
        const int ib = nearestIndex(g.b, -5.0, 25.5);
        EXPECT_NEAR(tables().ta.at(ia, ib), g.ta, std::fabs(g.ta) * 1e-12) << g.a << ", " << g.b;
        EXPECT_NEAR(tables().tb.at(ia, ib), g.tb, std::fabs(g.tb) * 1e-12) << g.a << ", " << g.b;
    }
}

TEST(PsiTables, TwoDimensionalRangesAndLimits) {
    double loA = 1, hiA = -1, loB = 1, hiB = -1;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            loA = std::min(loA, tables().ta.at(i, j));
            hiA = std::max(hiA, tables().ta.at(i, j));
            loB = std::min(loB, tables().tb.at(i, j));
            hiB = std::max(hiB, tables().tb.at(i, j));
        }
    // The lower bounds are the entries at the (19, 5) corner. The last upper bound is not zero
    // because the row at -5.5 holds tiny positive values, near 7.9e-16.
    EXPECT_GE(loA, -0.01932);
    EXPECT_LE(hiA, 0.14103);
    EXPECT_GE(loB, -0.004557);
    EXPECT_LE(hiB, 1e-15);

    const LookupTable2D& ta = tables().ta;
    struct Case {
        double a, b;
        int ia, ib;
    } cases[] = {
        {19, 5, 255, 255},
        {std::nextafter(19.0, inf), std::nextafter(5.0, inf), 255, 255},
        {1e300, inf, 255, 255},
        {-5.5, -5, 0, 0},
        {-100, -100, 0, 0},
        {-inf, 5, 0, 255},
        {nan, nan, 0, 0},
        {nan, 5, 0, 255},
        {19, nan, 255, 0},
    };
    // The axes clamp independently: a NaN or -inf first argument selects row 0 while a second
    // argument of 5 still selects column 255.
    for (const Case& c : cases) EXPECT_EQ(ta.lookup(c.a, c.b), ta.at(c.ia, c.ib)) << c.a << ", " << c.b;
    // Bilinear inside a cell.
    const double a = -5.5 + 100.25 / 10.408163265306122, b = -5.0 + 30.5 / 25.5;
    // The point lies a quarter of the way from row 100 to 101 and halfway from column 30 to 31.
    // Each column is interpolated along the first axis with weight 0.25, then the two results are
    // averaged.
    const double lo = ta.at(100, 30) + (ta.at(101, 30) - ta.at(100, 30)) * 0.25;
    const double hi = ta.at(100, 31) + (ta.at(101, 31) - ta.at(100, 31)) * 0.25;
    EXPECT_NEAR(ta.lookup(a, b), lo + (hi - lo) * 0.5, 1e-15);
}

}  // namespace
