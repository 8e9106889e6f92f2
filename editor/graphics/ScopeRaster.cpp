#include "editor/graphics/ScopeRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/graphics/ChannelBlend.h"

void ScopeRaster::reset(const uint32_t* composed, int32_t width, int32_t height,
                        int32_t innerWidth, int32_t innerHeight, uint8_t fade, float scale) {
    clear();
    innerWidth_ = innerWidth;
    innerHeight_ = innerHeight;
    fade_ = fade;
    scale_ = scale >= 1.0f && scale <= 4.0f ? scale : 1.0f;
    dotSlope_ = 0.5f / scale_;
    lineSlope_ = 0.6666667f / scale_;
    lineReach_ = static_cast<int32_t>(1.5f * scale_);  // 1, 2, 3 at 1x, 1.5x, 2x
    if (composed == nullptr || width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    work_.assign(composed, composed + count);
    backdrop_.assign(composed, composed + count);
    // Centred plotting area, inclusive bounds.
    plotLeft_ = (width - innerWidth) / 2;
    plotRight_ = (width + innerWidth) / 2 - 1;
    plotTop_ = (height - innerHeight) / 2;
    plotBottom_ = (height + innerHeight) / 2 - 1;
}

void ScopeRaster::clear() {
    // Swapping with a temporary gives the memory back, whereas vector's own clear would keep the
    // capacity.
    std::vector<uint32_t>().swap(work_);
    std::vector<uint32_t>().swap(backdrop_);
    width_ = height_ = 0;
    plotLeft_ = plotTop_ = 0;
    plotRight_ = plotBottom_ = -1;
    refreshCount = 0;
}

void ScopeRaster::plotDot(float x, float y, uint32_t colour) {
    if (work_.empty()) return;
    // Written as "inside" tests so that NaN coordinates are dropped too.
    if (!(x >= static_cast<float>(plotLeft_) - 0.5f && x <= static_cast<float>(plotRight_) + 0.5f))
        return;
    const int32_t c = static_cast<int32_t>(std::lrint(x));  // nearest, ties to even
    if (c < plotLeft_ || c > plotRight_) return;
    const double above = 1.001 * scale_, below = 1.999 * scale_;
    if (!(y >= plotTop_ + above && y <= plotBottom_ - below)) return;
    const int32_t firstRow = static_cast<int32_t>(y - above);
    const int32_t lastRow = static_cast<int32_t>(y + below);
    for (int32_t j = firstRow; j <= lastRow; ++j) {
        if (j < 0 || j >= height_ || c < 0 || c >= width_) continue;  // guard: area beyond bitmap
        const float w = (1.0f - std::fabs(y - static_cast<float>(j)) * dotSlope_) * 256.0f;
        uint32_t& p = work_[static_cast<size_t>(j) * width_ + c];
        p = channelBlend(p, colour, static_cast<int32_t>(std::lrint(w)));
    }
}

void ScopeRaster::drawLineNormalised(float x0, float y0, float x1, float y1) {
    const float columnScale = static_cast<float>(innerWidth_ - 1);
    const float columnOffset = static_cast<float>(width_ - 1);
    const float rowScale = static_cast<float>(innerHeight_ - 1);
    const float rowOffset = static_cast<float>(height_ - 1);
    auto pixel = [](float scale, float offset, float v) {
        // Maps -1 and 1 onto the first and last plotting pixel: with width 100 and inner width 80,
        // (-79 + 99) / 2 = 10 and (79 + 99) / 2 = 89.
        const float p = (scale * v + offset) * 0.5f;
        // Far outside (or NaN) becomes -1: outside the bitmap, so drawLine drops it.
        if (!(p > -2.0f && p < 1.0e6f)) return int32_t{-1};
        return static_cast<int32_t>(std::lrint(p));
    };
    drawLine(pixel(columnScale, columnOffset, x0), pixel(rowScale, rowOffset, y0),
             pixel(columnScale, columnOffset, x1), pixel(rowScale, rowOffset, y1));
}

void ScopeRaster::drawLine(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
    if (work_.empty()) return;
    auto inside = [this](int32_t c, int32_t r) {
        return c >= 0 && c < width_ && r >= 0 && r < height_;
    };
    if (!inside(c0, r0) || !inside(c1, r1)) return;
    const int32_t dx = c1 - c0;
    const int32_t dy = r1 - r0;
    int32_t index = r0 * width_ + c0;
    int32_t column = c0;  // of the centre pixel, when side pixels go across
    const bool sidesAcross = std::abs(dx) <= std::abs(dy);
    int32_t major, minor, majorStep, minorStep;
    if (std::abs(dx) > std::abs(dy)) {
        major = std::abs(dx);
        minor = std::abs(dy);
        majorStep = dx < 0 ? -1 : 1;
        minorStep = dy < 0 ? -width_ : width_;
    } else {
        major = std::abs(dy);
        minor = std::abs(dx);
        majorStep = dy < 0 ? -width_ : width_;
        minorStep = dx < 0 ? -1 : 1;
    }
    if (major == 0) return;  // zero length: nothing to draw
    const float majorF = static_cast<float>(major);
    const float minorF = static_cast<float>(minor);
    const float invDenom = 1.0f / (2.0f * std::sqrt(majorF * majorF + minorF * minorF));
    const float twoMajor = 2.0f * majorF * invDenom;
    int32_t d = 2 * minor - major;
    int32_t twoVdx = 0;
    for (int32_t step = 0; step < major; ++step) {
        const float t = static_cast<float>(twoVdx) * invDenom;
        plotLinePixel(index, t);
        for (int32_t m = 1; m <= lineReach_; ++m) {
            const float across = static_cast<float>(m) * twoMajor;
            const int32_t side = m * minorStep;  // in columns when the sides go across
            if (!sidesAcross || (column + side >= 0 && column + side < width_))
                plotLinePixel(index + m * minorStep, across - t);
            if (!sidesAcross || (column - side >= 0 && column - side < width_))
                plotLinePixel(index - m * minorStep, across + t);
        }
        if (d < 0) {
            twoVdx = d + major;
            d += 2 * minor;
        } else {
            twoVdx = d - major;
            d += 2 * (minor - major);
            index += minorStep;
            if (sidesAcross) column += minorStep;
        }
        index += majorStep;
    }
}

void ScopeRaster::plotLinePixel(int32_t index, float distance) {
    if (index < 0 || static_cast<size_t>(index) >= work_.size()) return;
    float w = 1.0f - std::fabs(distance) * lineSlope_;
    if (!(w >= 0.0f)) return;  // also drops NaN
    w = w * w;
    if (w < 0.003921569f) return;  // below 1/255
    uint32_t& p = work_[static_cast<size_t>(index)];
    p = channelBlend(p, kLineColour, static_cast<int32_t>(w * 255.0f));
}

bool ScopeRaster::commitFrame(uint32_t* shown) {
    // With a period of 3, two calls return false and the third commits. The count restarts even
    // when the raster is empty.
    if (++refreshCount < refreshPeriod) return false;
    refreshCount = 0;
    if (work_.empty()) return false;
    // The copy comes before the clear or fade, so the shown picture has the full strokes. shown
    // must hold width * height pixels.
    if (shown != nullptr) std::memcpy(shown, work_.data(), work_.size() * sizeof(uint32_t));
    if (fade_ == kFadeClear)
        std::memcpy(work_.data(), backdrop_.data(), work_.size() * sizeof(uint32_t));
    else
        fadeTowardBackdrop();
    return true;
}

// A quarter of the way back to the backdrop per channel, c + floor((b - c) / 4),
// which is the channel blend toward the backdrop with weight 64. It covers the
// whole picture: a line along the first or last row of the plotting area puts
// its side pixels on the rows beyond it. Untouched pixels equal the backdrop
// and stay as they are.
void ScopeRaster::fadeTowardBackdrop() {
    uint32_t* work = work_.data();
    const uint32_t* backdrop = backdrop_.data();
    const size_t count = work_.size();
    for (size_t i = 0; i < count; ++i) work[i] = channelBlend(work[i], backdrop[i], 64);
}
