#pragma once
// Pictures drawn at a larger scale against their 1x counterparts: a box
// filter down to 1x (each 1x pixel the area-weighted mean of the device
// pixels it covers, s x s of them), the mean difference over an area, the
// editor's face reduced against its 1x face with the bounds every picture of
// it is held to, and (natively) a PNG of a picture to look at. The Windows
// suites use all but the PNG, which they write through the imaging
// component.
#if !defined(_WIN32)
#include <png.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contract/Parameters.h"
#include "editor/core/FacePainter.h"
#include "editor/graphics/EditorLayout.h"

namespace scaled {

inline std::string scaleName(UiScale s) { return s == kUiScale1x ? "1x" : s == kUiScale1_5x ? "1.5x" : "2x"; }

// The states the editor's pictures are taken in, at every scale.
struct PictureSetting {
    ParamIndex parameter;
    float value;
};
struct PictureState {
    const char* name;
    std::vector<PictureSetting> settings;
    bool loud;   // a sine loud enough to clip the stages, lighting the lamps and the level plot
    bool turn;   // the user turns LEVEL, which the readout shows
    bool about;  // the About panel over the face
};
inline const std::vector<PictureState>& pictureStates() {
    static const std::vector<PictureState> states = {
        {"defaults", {}, false, false, false},
        {"moved",
         {{kDrive, 0.6f}, {kLow, 0.3f}, {kHigh, 0.85f}, {kLevel, 1.0f}, {kStereo, 1.0f}, {kLimiter, 1.0f}},
         false, false, false},
        {"oversampled",
         {{kOverSmp, 1.0f}, {kSoftClip, 1.0f}, {kAsymm, 1.0f}, {kPreamp, 0.1f}, {kSpkReso, 0.2f}, {kSpkRoll, 0.4f}},
         false, false, false},
        {"playing",
         {{kEnable, 1.0f}, {kPreamp, 0.9f}, {kBuzz, 0.8f}, {kCrunch, 0.7f}, {kDrive, 0.9f}, {kLevel, 0.8f}},
         true, true, false},
        {"about", {}, false, false, true},
    };
    return states;
}

// 0xAARRGGBB pixels, rows top-down.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// How much of device pixel [d, d + 1) lies in 1x pixel v, which covers
// [v * s + offset, (v + 1) * s + offset), in device pixels.
inline double overlap(int32_t v, int32_t d, double s, double offset) {
    const double lo = std::max(v * s + offset, static_cast<double>(d)), hi = std::min((v + 1) * s + offset, d + 1.0);
    return hi > lo ? hi - lo : 0.0;
}

// `big` (drawn at scale s) reduced to width x height by area; every channel,
// alpha too, is averaged and rounded. Device pixels past big's edges count
// as missing (the 1.5x face's last half column is outside the 1x face). A
// picture whose device origin is not where its 1x origin falls (a piece cut
// from the face at a rounded edge) gives the difference as (offsetX, offsetY):
// 1x pixel 0 starts at that device position.
inline Picture boxReduce(const Picture& big, int32_t width, int32_t height, double s, double offsetX = 0.0,
                         double offsetY = 0.0) {
    Picture out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double sum[4] = {}, area = 0.0;
            const auto first = [&](int32_t v, double offset) {
                return std::max(0, static_cast<int32_t>(std::floor(v * s + offset)));
            };
            const auto last = [&](int32_t v, double offset) {
                return static_cast<int32_t>(std::ceil((v + 1) * s + offset));
            };
            for (int32_t e = first(y, offsetY); e < last(y, offsetY) && e < big.height; ++e) {
                const double wy = overlap(y, e, s, offsetY);
                for (int32_t d = first(x, offsetX); d < last(x, offsetX) && d < big.width; ++d) {
                    const double w = wy * overlap(x, d, s, offsetX);
                    const uint32_t p = big.at(d, e);
                    for (int k = 0; k < 4; ++k) sum[k] += w * ((p >> (8 * k)) & 0xFF);
                    area += w;
                }
            }
            uint32_t p = 0;
            for (int k = 0; k < 4; ++k)
                p |= static_cast<uint32_t>(std::lround(area > 0 ? sum[k] / area : 0.0)) << (8 * k);
            out.pixels[static_cast<size_t>(y) * width + x] = p;
        }
    }
    return out;
}

// Mean absolute difference per channel (colour channels, and alpha when
// `withAlpha`) over the area (x, y, w, h) of two pictures of one size,
// shifted by (dx, dy) in the second (pixels shifted off it are skipped).
inline double meanDifference(const Picture& a, const Picture& b, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t dx = 0, int32_t dy = 0, bool withAlpha = false) {
    double total = 0.0;
    size_t count = 0;
    const int channels = withAlpha ? 4 : 3;
    for (int32_t r = y; r < y + h; ++r) {
        for (int32_t c = x; c < x + w; ++c) {
            if (r < 0 || r >= a.height || c < 0 || c >= a.width) continue;
            if (r + dy < 0 || r + dy >= b.height || c + dx < 0 || c + dx >= b.width) continue;
            const uint32_t p = a.at(c, r), q = b.at(c + dx, r + dy);
            for (int k = 0; k < channels; ++k)
                total += std::abs(static_cast<int>((p >> (8 * k)) & 0xFF) - static_cast<int>((q >> (8 * k)) & 0xFF));
            count += channels;
        }
    }
    return count ? total / static_cast<double>(count) : 0.0;
}

inline double meanDifference(const Picture& a, const Picture& b, bool withAlpha = false) {
    return meanDifference(a, b, 0, 0, a.width, a.height, 0, 0, withAlpha);
}

// Bounds, in levels of a colour channel averaged over an area. Reduced, a
// larger scale differs from 1x where an edge falls inside a device pixel,
// in text hinted at its own size (a pixel wider or narrower over a word),
// and in the panel's brushed grain drawn by area.
// - The whole face: 3.5. Measured on the composed face 1.6 at 2x and 3.0 to
//   3.1 at 1.5x, where every other 1x edge lies inside a device pixel; the
//   About panel, mostly text, 2.9 at both.
// - Each control's rectangle: 4 at 2x (measured at most 2.4, the response
//   display), 10 at 1.5x (at most 8.1: the LED buttons' sharp bezels, see
//   the skin test).
// - In place: no shift of a control by one or two 1x pixels brings its
//   reduced picture closer to the 1x one than where it is (the closest
//   shift is 1.2 times further at 1.5x, 2.5 times at 2x).
constexpr double kFaceBound = 3.5;
inline double controlBound(UiScale s) { return s == kUiScale2x ? 4.0 : 10.0; }

// A face at a larger scale, reduced to 1x, against the 1x face.
struct FaceComparison {
    double whole = 0.0;            // mean difference over the face
    double worstControl = 0.0;     // the largest over a control's rectangle
    int32_t worstSlot = -1;
    std::vector<int32_t> outOfBound;  // controls over controlBound
    std::vector<int32_t> misplaced;   // controls that fit better one or two pixels off
};

// `big` is the face at `scale` (editorWidthAt x editorHeightAt), `one` the
// 1x face. Without `controls` (a panel over them) only the whole face is
// compared.
inline FaceComparison compareFace(const Picture& big, const Picture& one, UiScale scale, bool controls = true) {
    FaceComparison c;
    const Picture reduced = boxReduce(big, kEditorWidth, kEditorHeight, uiScaleFactor(scale));
    c.whole = meanDifference(reduced, one);
    if (!controls) return c;
    for (int32_t slot = 0; slot < kControlCount; ++slot) {
        const PixelArea a = controlArea(slot);
        const double here = meanDifference(reduced, one, a.x, a.y, a.width, a.height);
        if (here > c.worstControl) {
            c.worstControl = here;
            c.worstSlot = slot;
        }
        if (!(here < controlBound(scale))) c.outOfBound.push_back(slot);
        double nearest = 1e9;
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                if (dx || dy)
                    nearest = std::min(nearest, meanDifference(one, reduced, a.x, a.y, a.width, a.height, dx, dy));
        if (here > nearest) c.misplaced.push_back(slot);
    }
    return c;
}

// Checks `big`, the editor at `scale` in `state`, against `one`, at 1x, and
// prints the figures.
inline void expectThe1xFace(const Picture& big, const Picture& one, UiScale scale, const PictureState& state) {
    // Under the About panel's text only the whole face is compared.
    const FaceComparison c = compareFace(big, one, scale, !state.about);
    std::printf("    %s at %s: %.2f over the face, at most %.2f over a control\n", state.name,
                scaleName(scale).c_str(), c.whole, c.worstControl);
    EXPECT_LT(c.whole, kFaceBound);
    EXPECT_TRUE(c.outOfBound.empty()) << "slot " << c.outOfBound.front() << " over the bound";
    EXPECT_TRUE(c.misplaced.empty()) << "slot " << c.misplaced.front() << " fits better beside its place";
}

#if !defined(_WIN32)
// Writes the picture (opaque) as `dir`/`name`.png, making `dir`.
inline bool savePng(const Picture& p, const std::string& dir, const std::string& name) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        mkdir(dir.substr(0, slash).c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    std::vector<uint32_t> opaque(p.pixels);
    for (uint32_t& px : opaque) px |= 0xFF000000u;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, (dir + "/" + name + ".png").c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

#endif

}  // namespace scaled
