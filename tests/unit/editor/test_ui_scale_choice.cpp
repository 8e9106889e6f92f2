// The scale the editor opens at, from the user's setting, the host's word and
// the screen, against the size of the window it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "editor/core/UiScaleChoice.h"

namespace {

// Two uses: a factor that must be refused, and the mark for "no value" in the tables below. NaN
// compares unequal to itself, so the loops have to test for it with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Size {
    int32_t width, height;
};
// The pixel sizes are written out so that a change in rounding shows up: 853 * 1.5 is 1279.5, and
// the 1.5x window is expected at 1280, not 1279.
constexpr Size k1x{853, 380}, k1_5x{1280, 570}, k2x{1706, 760};

// Turns a scale into pixels, so the table checks both the choice of the scale and the size the
// editor derives from it.
Size sizeOf(UiScale s) { return {editorWidthAt(s), editorHeightAt(s)}; }

struct Case {
    const char* what;
    UiScaleSources sources;
    Size size;
};

// A host's factor (a PreS value), or the factor of the screen an Xft.dpi gives.
UiScaleSources host(double factor) { return {nullptr, factor, std::nullopt}; }
// Sends the text through the real parser, so these rows cover the whole way from resource text to
// window size. The factor is the dpi over 96: 192 gives 2.0.
UiScaleSources xft(const char* resources) { return {nullptr, std::nullopt, xftDpiFactor(resources)}; }

// Fixes the order of the sources (setting, host, screen) and the rule that an unusable value hands
// over to the next source instead of forcing 1x.
TEST(UiScaleChoice, EachSourceAndItsOrderGiveTheEditorSize) {
    // The braces give the user's text, the host's factor and the screen's factor, in that order.
    // Usable factors run from 0.5 to 4 inclusive: 0.5 and 4 snap to the ends of the scales, while
    // 0.49 and 4.01 count as not given. The ties are 1.25, halfway between 1x and 1.5x, and 1.75,
    // halfway between 1.5x and 2x.
    const Case cases[] = {
        {"nothing known", {}, k1x},
        // The host's factor, snapped to the nearest scale, a tie to the larger.
        {"host 1", host(1.0), k1x},
        {"host 1.25", host(1.25), k1_5x},
        {"host 1.5", host(1.5), k1_5x},
        {"host 1.74", host(1.74), k1_5x},
        {"host 1.75", host(1.75), k2x},
        {"host 2", host(2.0), k2x},
        {"host 3", host(3.0), k2x},
        {"host 0.5", host(0.5), k1x},
        {"host 4", host(4.0), k2x},
        // Unusable factors are passed over: to the screen, else 1x.
        {"host 0", host(0.0), k1x},
        {"host 0.49", host(0.49), k1x},
        {"host 4.01", host(4.01), k1x},
        {"host NaN", host(kNaN), k1x},
        {"host infinite", host(kInf), k1x},
        {"host negative", host(-2.0), k1x},
        {"host 0, screen 192", {nullptr, 0.0, 2.0}, k2x},
        {"host NaN, screen 144", {nullptr, kNaN, 1.5}, k1_5x},
        {"host negative, screen 96", {nullptr, -1.5, 1.0}, k1x},
        {"host 1 over screen 192", {nullptr, 1.0, 2.0}, k1x},
        {"host 2 over screen 96", {nullptr, 2.0, 1.0}, k2x},
        // Xft.dpi from the root window's resources.
        {"Xft.dpi 96", xft("Xft.dpi:\t96\n"), k1x},
        {"Xft.dpi 120", xft("Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n"), k1_5x},
        {"Xft.dpi 144", xft("Xft.dpi:\t144\n"), k1_5x},
        {"Xft.dpi 192", xft("*background:\t#000\nXft.dpi:\t192"), k2x},
        {"Xft.dpi absent", xft("Xft.antialias:\t1\nXft.hinting:\t1\n"), k1x},
        {"Xft.dpi garbage", xft("Xft.dpi:\tlarge\n"), k1x},
        {"Xft.dpi 0", xft("Xft.dpi:\t0\n"), k1x},
        {"no resources at all", xft(nullptr), k1x},
        // The user's setting overrides the host and the screen; an unusable
        // one is passed over like any other.
        {"user 2 over host 1", {"2", 1.0, std::nullopt}, k2x},
        {"user 1 over host 2 and screen 192", {"1", 2.0, 2.0}, k1x},
        {"user 1.5 over nothing", {"1.5", std::nullopt, std::nullopt}, k1_5x},
        {"user garbage, host 1.5", {"big", 1.5, std::nullopt}, k1_5x},
        {"user 0, screen 192", {"0", std::nullopt, 2.0}, k2x},
        {"user empty, host 2", {"", 2.0, std::nullopt}, k2x},
        {"user unset, host 2", {nullptr, 2.0, std::nullopt}, k2x},
    };
    for (const Case& c : cases) {
        const Size got = sizeOf(chooseUiScale(c.sources));
        EXPECT_EQ(got.width, c.size.width) << c.what;
        EXPECT_EQ(got.height, c.size.height) << c.what;
    }
}

TEST(UiScaleChoice, UserSettingIsAPlainNumberInEveryLocale) {
    struct Setting {
        const char* text;
        double factor;  // NaN: not a setting
    };
    // An x or X may follow the number directly, and spaces may surround the whole, but signs,
    // exponents and a decimal comma are refused. "0" does parse, to 0.0: the range is judged later
    // by chooseUiScale, which is why "user 0, screen 192" above ends at the screen's 2x.
    const Setting settings[] = {
        {"1", 1.0},      {"1.5", 1.5},  {"2", 2.0},   {" 2 ", 2.0},    {"2x", 2.0},   {"1.5X", 1.5},
        {"1.", 1.0},     {".5", 0.5},   {"0", 0.0},   {"1,5", kNaN},   {"1.5.0", kNaN}, {"-1", kNaN},
        {"+2", kNaN},    {"2e0", kNaN}, {"nan", kNaN}, {"inf", kNaN},  {"", kNaN},    {"x", kNaN},
        {"150%", kNaN},  {"2 x", kNaN},
    };
    for (const Setting& s : settings) {
        const std::optional<double> f = parseUiScaleSetting(s.text);
        if (std::isnan(s.factor)) {
            EXPECT_FALSE(f.has_value()) << '"' << s.text << '"';
        } else {
            // Has to be an ASSERT: the next line dereferences the optional, which is undefined
            // when it is empty.
            ASSERT_TRUE(f.has_value()) << '"' << s.text << '"';
            EXPECT_DOUBLE_EQ(*f, s.factor) << '"' << s.text << '"';
        }
    }
    // A null setting, as from an unset variable, gives the same result as the empty text in the
    // table.
    EXPECT_FALSE(parseUiScaleSetting(nullptr).has_value());
}

TEST(UiScaleChoice, XftDpiIsTheLastEntryOfThatName) {
    struct Resources {
        const char* text;
        double factor;  // NaN: none
    };
    // The last entry decides even when it is unusable: 192 followed by "big" gives nothing, not
    // 2.0. The name must match in full and be followed by a colon, so "Xft.dpix", "Xft.dp" and the
    // wildcard "*dpi" give nothing.
    const Resources resources[] = {
        {"Xft.dpi:\t192\n", 2.0},
        {"Xft.dpi: 144.0\r\n", 1.5},
        {"  Xft.dpi :\t120", 1.25},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},
        {"Xft.dpi:\t192\nXft.dpi:\tbig\n", kNaN},
        {"Xft.dpix:\t192\n", kNaN},
        {"Xft.dp:\t192\n", kNaN},
        {"Xft.dpi\t192\n", kNaN},
        {"*dpi:\t192\n", kNaN},
        {"Xft.dpi:\n", kNaN},
        {"", kNaN},
    };
    for (const Resources& r : resources) {
        const std::optional<double> f = xftDpiFactor(r.text);
        if (std::isnan(r.factor)) {
            EXPECT_FALSE(f.has_value()) << r.text;
        } else {
            ASSERT_TRUE(f.has_value()) << r.text;
            EXPECT_DOUBLE_EQ(*f, r.factor) << r.text;
        }
    }
}

// A host that refuses the size it is asked for: the editor takes the
// largest scale, up to the one it wanted, whose window fits the host's.
TEST(UiScaleChoice, ARefusedSizeGetsTheScaleTheHostWindowAllows) {
    struct Room {
        int32_t width, height;
    };
    // The taken and room fields are what the two callbacks will answer; an empty room stands for a
    // host window whose size can't be learned.
    struct FitCase {
        const char* what;
        UiScale wanted;
        bool taken;
        std::optional<Room> room;
        UiScale shown;
    };
    // Both dimensions must fit: 4000x759 is wide enough for 2x but one pixel short of its 760, so
    // 1.5x is shown. A size that was taken stands whatever the room says, and 1x is the floor even
    // for a 100x100 window.
    const FitCase cases[] = {
        {"taken", kUiScale2x, true, Room{853, 380}, kUiScale2x},
        {"refused, 1x window", kUiScale2x, false, Room{853, 380}, kUiScale1x},
        {"refused, a pixel short of 1.5x", kUiScale2x, false, Room{1279, 570}, kUiScale1x},
        {"refused, 1.5x window", kUiScale2x, false, Room{1280, 570}, kUiScale1_5x},
        {"refused, a window wider than 2x but short", kUiScale2x, false, Room{4000, 759}, kUiScale1_5x},
        {"refused, 2x window", kUiScale2x, false, Room{1706, 760}, kUiScale2x},
        {"refused, a larger window than wanted", kUiScale1_5x, false, Room{4000, 4000}, kUiScale1_5x},
        {"refused smaller, the window stays large", kUiScale1x, false, Room{1706, 760}, kUiScale1x},
        {"refused, a window smaller than 1x", kUiScale2x, false, Room{100, 100}, kUiScale1x},
        {"refused, the window unknown", kUiScale2x, false, std::nullopt, kUiScale1x},
    };
    for (const FitCase& c : cases) {
        // Starts empty, so the comparison after the call also fails if the host was never asked.
        std::optional<UiScale> asked;
        const UiScale shown = settleUiScale(
            c.wanted,
            [&](UiScale s) {
                // Keeps the last scale asked for. A further request for the smaller scale after a
                // refusal would overwrite it and fail the check below.
                asked = s;
                return c.taken;
            },
            [&] { return c.room; });
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(asked, std::optional<UiScale>(c.wanted)) << c.what;
    }
}

}  // namespace
