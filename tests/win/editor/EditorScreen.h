#pragma once
// Where the editor's controls sit and how to read their state back from the
// screen: LED frames, knob pointer angles, lamp brightness, readout digits.
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "tests/host/EditorHost.h"

namespace edscreen {

using edhost::Image;
using edhost::Picture;

struct KnobSpec {
    const char* name;
    int param;
    float cx, cy, rIn, rOut;
    int defaultValue;
    // Window rectangle: three columns and two rows beyond the outer radius.
    RECT rect() const {
        return RECT{static_cast<LONG>(std::trunc(cx - rOut)) - 3, static_cast<LONG>(std::trunc(cy - rOut)) - 2,
                    static_cast<LONG>(std::trunc(cx + rOut)) + 3, static_cast<LONG>(std::trunc(cy + rOut)) + 2};
    }
};

// Each knob by its parameter's name, in control slot order.
template <size_t... I>
std::array<KnobSpec, kKnobCount> knobSpecs(std::index_sequence<I...>) {
    return {KnobSpec{kParamTable[kKnobLayout[I].parameter].name, kKnobLayout[I].parameter, kKnobLayout[I].centreX,
                     kKnobLayout[I].centreY, kKnobLayout[I].innerRadius, kKnobLayout[I].outerRadius,
                     kKnobLayout[I].defaultValue}...};
}
const std::array<KnobSpec, kKnobCount> kKnobs = knobSpecs(std::make_index_sequence<kKnobCount>{});

struct ButtonSpec {
    const char* name;
    int x, y;
    int image;
    int param;  // the switch's parameter, or -1
    int centreX() const { return x + 15; }
    int centreY() const { return y + 12; }
};

enum ButtonIndex {
    ENABLE = kButtonEnable,
    LIMITER = kButtonLimiter,
    ABOUT = kButtonAbout,
    STEREO = kButtonStereo,
    SOFTCLIP = kButtonSoftClip,
    ASYMMETRIC = kButtonAsymmetric,
    PSI_ENABLE = kButtonPsiEnable,
    LEARN = kButtonLearn,
    OS_ENABLE = kButtonSqueezoEnable,
    X1 = kButton1x,
    X4 = kButton4x,
    X16 = kButton16x,
};

inline ButtonSpec buttonSpec(const char* name, ButtonId id) {
    const ButtonLayout& b = kButtonLayout[id];
    return {name, b.x, b.y, b.imageId, b.parameter == kNoParameter ? -1 : static_cast<int>(b.parameter)};
}

// In control slot order.
const ButtonSpec kButtons[kButtonCount] = {
    buttonSpec("ENABLE", kButtonEnable),         buttonSpec("LIMITER", kButtonLimiter),
    buttonSpec("ABOUT", kButtonAbout),           buttonSpec("STEREO", kButtonStereo),
    buttonSpec("SOFT-CLIP", kButtonSoftClip),    buttonSpec("ASYMMETRIC", kButtonAsymmetric),
    buttonSpec("PSI ENABLE", kButtonPsiEnable),  buttonSpec("LEARN", kButtonLearn),
    buttonSpec("SQUEEZO ENABLE", kButtonSqueezoEnable), buttonSpec("1x", kButton1x),
    buttonSpec("4x", kButton4x),                 buttonSpec("16x", kButton16x),
};

const int kLampX[kIndicatorCount] = {kIndicatorLayout[0].x, kIndicatorLayout[1].x, kIndicatorLayout[2].x,
                                     kIndicatorLayout[3].x, kIndicatorLayout[4].x, kIndicatorLayout[5].x};
const int kLampY = kIndicatorTop;
const int kDigitX[kDigitCount] = {kDigitLayout[0].x, kDigitLayout[1].x, kDigitLayout[2].x};
const int kDigitY = kDigitTop;
constexpr RECT displayRect(const DisplayLayout& d) { return {d.x, d.y, d.x + d.width, d.y + d.height}; }
const RECT kResponse = displayRect(kDisplayLayout[0]);
const RECT kLevelBox = displayRect(kDisplayLayout[1]);
static_assert(kIndicatorCount == 6 && kDigitCount == 3, "the copies above name each entry");

// The skin pictures of one module, decoded once.
class Skin {
public:
    explicit Skin(HMODULE module) {
        face = edhost::decodeResource(module, 123);
        for (int id = 124; id <= 152; ++id) pictures[id - 124] = edhost::decodeResource(module, id);
    }
    const Picture& picture(int id) const { return pictures[id - 124]; }
    bool has(int id) const { return id == 123 ? face.colour.width > 0 : picture(id).colour.width > 0; }

    // Which of the four button frames the screen shows (0 dark, 1 dark held,
    // 2 lit, 3 lit held); -1 when none comes close.
    int buttonFrame(const Image& shot, const ButtonSpec& b) const {
        const Picture& strip = picture(b.image);
        if (strip.colour.height < 96) return -1;
        const Image seen = shot.crop(b.x, b.y, 30, 24);
        int best = -1;
        long bestDiff = std::numeric_limits<long>::max();
        for (int f = 0; f < 4; ++f) {
            long d = seen.difference(strip.colour.crop(0, f * 24, 30, 24));
            if (d < bestDiff) bestDiff = d, best = f;
        }
        // Frames are opaque and copied as they are: allow a little noise only.
        return bestDiff <= 30 * 24 * 6 ? best : -1;
    }
    bool lit(const Image& shot, const ButtonSpec& b) const { return buttonFrame(shot, b) >= 2; }

    // The knob value 0..100 that the pointer on the screen shows, from the
    // direction of the pixels darker than the face; NaN without a pointer.
    double knobValue(const Image& shot, const KnobSpec& k) const {
        const RECT r = k.rect();
        auto darkness = [&](int x, int y, double& dx, double& dy) {
            dx = x + 0.5 - k.cx;
            dy = y + 0.5 - k.cy;
            const double dist = std::sqrt(dx * dx + dy * dy);
            if (dist < k.rIn - 1.5 || dist > k.rOut + 2.5) return 0.0;
            dx /= dist;
            dy /= dist;
            return Image::luma(face.colour.at(x, y)) - Image::luma(shot.at(x, y));
        };
        double darkest = 0, dx, dy;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) darkest = std::max(darkest, darkness(x, y, dx, dy));
        if (darkest < 20) return std::numeric_limits<double>::quiet_NaN();
        // The core of the stroke only: its soft edges lean on the cap's shading.
        double sx = 0, sy = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const double d = darkness(x, y, dx, dy);
                if (d < 0.5 * darkest) continue;
                sx += d * dx;
                sy += d * dy;
            }
        double a = std::atan2(sy, sx) * 180.0 / 3.141592653589793;
        if (a > 60) a -= 360;
        // -240 degrees at 0, +60 at 100.
        return (a + 240.0) / 3.0;
    }

    // Pixels of a knob's window that differ from the face beyond its pointer's reach.
    int knobStrayPixels(const Image& shot, const KnobSpec& k) const {
        int n = 0;
        const RECT r = k.rect();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const double dx = x + 0.5 - k.cx, dy = y + 0.5 - k.cy;
                const double dist = std::sqrt(dx * dx + dy * dy);
                // Each pointer point spreads up to two pixels either way.
                if (dist >= k.rIn - 3.0 && dist <= k.rOut + 3.0) continue;
                if (shot.at(x, y) != face.colour.at(x, y)) ++n;
            }
        return n;
    }

    // A lamp's brightness 0..255 from the screen: the blend factor that best
    // explains the screen as a mix of the lit lamp and the face.
    double lampBrightness(const Image& shot, int j) const {
        const Picture& lamp = picture(136 + j);
        double num = 0, den = 0;
        for (int y = 0; y < lamp.colour.height; ++y)
            for (int x = 0; x < lamp.colour.width; ++x) {
                const uint32_t f = face.colour.at(kLampX[j] + x, kLampY + y), l = lamp.colour.at(x, y),
                               s = shot.at(kLampX[j] + x, kLampY + y);
                const int fc[3] = {Image::red(f), Image::green(f), Image::blue(f)};
                const int lc[3] = {Image::red(l), Image::green(l), Image::blue(l)};
                const int sc[3] = {Image::red(s), Image::green(s), Image::blue(s)};
                for (int c = 0; c < 3; ++c) {
                    num += double(sc[c] - fc[c]) * (lc[c] - fc[c]);
                    den += double(lc[c] - fc[c]) * (lc[c] - fc[c]);
                }
            }
        return den > 0 ? num / den * 255.0 : std::numeric_limits<double>::quiet_NaN();
    }

    // The segment mask a digit shows: each segment lit when its pixels lie
    // nearer the lit picture than the bare outline.
    int digitMask(const Image& shot, int digit) const {
        const Picture& outline = picture(digit == 0 ? 152 : 144);
        int mask = 0;
        for (int i = 0; i < 7; ++i) {
            const Picture& seg = picture(145 + i);
            if (seg.colour.width == 0 || outline.colour.width == 0) return -1;
            double toLit = 0, toDark = 0;
            for (int y = 0; y < 51; ++y)
                for (int x = 0; x < 39; ++x) {
                    const int a = seg.alphaAt(x, y);
                    if (a < 200) continue;
                    // Premultiplied over: picture + under * (255 - alpha) / 255.
                    const uint32_t f = face.colour.at(kDigitX[digit] + x, kDigitY + y);
                    const int oa = outline.alphaAt(x, y);
                    const uint32_t o = outline.colour.at(x, y), sp = seg.colour.at(x, y);
                    const double darkR = Image::red(o) + Image::red(f) * (255 - oa) / 255.0;
                    const double litR = Image::red(sp) + darkR * (255 - a) / 255.0;
                    const double seen = Image::red(shot.at(kDigitX[digit] + x, kDigitY + y));
                    toLit += std::abs(seen - litR);
                    toDark += std::abs(seen - darkR);
                }
            if (toLit < toDark) mask |= 1 << i;
        }
        return mask;
    }

    // The number the PARAMETER readout shows; -1 when blank, -2 when unreadable.
    int readout(const Image& shot) const {
        static const int kPatterns[10] = {0x3F, 0x30, 0x5B, 0x79, 0x74, 0x6D, 0x6F, 0x38, 0x7F, 0x7D};
        int masks[3];
        for (int d = 0; d < 3; ++d) masks[d] = digitMask(shot, d);
        if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) return -1;
        auto digitOf = [&](int m) {
            for (int v = 0; v < 10; ++v)
                if (kPatterns[v] == m) return v;
            return -1;
        };
        const int tens = digitOf(masks[1]), units = digitOf(masks[2]);
        if (tens < 0 || units < 0) return -2;
        if (masks[0] == 0x30) return tens == 0 && units == 0 ? 100 : -2;
        return masks[0] == 0 ? tens * 10 + units : -2;
    }

    Picture face;
    Picture pictures[152 - 124 + 1];
};

// Pixels of a display that show a curve colour: yellow (PRE-EQ, level) or red (POST-EQ).
inline bool yellowish(uint32_t p) { return Image::red(p) > 110 && Image::green(p) > 110 && Image::blue(p) < 110; }
inline bool reddish(uint32_t p) { return Image::red(p) > 110 && Image::green(p) < 90 && Image::blue(p) < 90; }

inline std::vector<int> pixelsWhere(const Image& shot, const RECT& r, bool (*pred)(uint32_t)) {
    std::vector<int> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (pred(shot.at(x, y))) out.push_back(y * shot.width + x);
    return out;
}

// Summed luma above the given picture inside a rectangle: how much is drawn there.
inline double brightnessAbove(const Image& shot, const Image& under, const RECT& r) {
    double sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            sum += std::max(0.0, Image::luma(shot.at(x, y)) - Image::luma(under.at(x, y)));
    return sum;
}

}  // namespace edscreen

// Waits out the readout's start-up chase. Its refreshes are also given at
// once, since a loaded machine delivers the editor's timer messages late.
inline void passStartupChase(HWND editor) {
    using edhost::pumpFor;
    pumpFor(static_cast<int>(kChaseTicks * kEditorTimerPeriodMs));
    for (int32_t i = 0; i < kChaseTicks; ++i) SendMessageA(editor, WM_TIMER, kEditorTimerId, 0);
    pumpFor(20);
}
