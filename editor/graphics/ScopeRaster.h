#pragma once
// The pixel side of a raster display: a working array that dots and
// anti-aliased lines are drawn into, the composed empty display it returns
// to, and the commit that hands the working array to the shown bitmap.
// Pixels are 0x00RRGGBB, rows top-down, stride = width. Only reset()
// allocates; drawing and committing touch preallocated arrays.
// A raster at a scale has the display's device pixels: its dots and lines
// are as many device pixels thick as the 1x ones are editor pixels times
// the scale, drawn at the device resolution.
#include <cstdint>
#include <vector>

constexpr uint32_t kLineColour = 0xFFFF1E;  // yellow, the colour of every line
constexpr uint8_t kFadeClear = 255;         // clear after each commit instead of fading

class ScopeRaster {
public:
    // Copies the composed empty display (width x height pixels) into both
    // arrays and centres an innerWidth x innerHeight plotting area in it;
    // `scale` is device pixels per editor pixel (1 to 4). A null picture or
    // an empty size leaves the raster empty.
    void reset(const uint32_t* composed, int32_t width, int32_t height, int32_t innerWidth,
               int32_t innerHeight, uint8_t fade, float scale = 1.0f);
    // Frees both arrays; every drawing operation then does nothing.
    void clear();
    bool empty() const { return work_.empty(); }

    // A dot smoothed over three or four rows (times the scale) of column
    // round(x); dropped unless it lies inside the plotting area with a row
    // (times the scale) of margin.
    void plotDot(float x, float y, uint32_t colour);
    // End points in -1..1 across the plotting area, rounded to pixels.
    void drawLineNormalised(float x0, float y0, float x1, float y1);
    // A three-pixel-wide (times the scale) anti-aliased line in kLineColour;
    // the end pixel is not drawn as a centre pixel. Dropped whole when an
    // end lies outside the bitmap; side pixels beyond its left or right edge
    // are left out.
    void drawLine(int32_t c0, int32_t r0, int32_t c1, int32_t r1);
    // One pixel of a line at the given distance (in pixels of the raster)
    // from its centre.
    void plotLinePixel(int32_t index, float distance);
    // Every refreshPeriod-th call: copies work into shown (width x height,
    // may be null), then clears or fades work. Answers whether it committed.
    bool commitFrame(uint32_t* shown);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t innerWidth() const { return innerWidth_; }
    int32_t innerHeight() const { return innerHeight_; }
    int32_t plotLeft() const { return plotLeft_; }
    int32_t plotRight() const { return plotRight_; }
    int32_t plotTop() const { return plotTop_; }
    int32_t plotBottom() const { return plotBottom_; }
    uint8_t fade() const { return fade_; }
    float scale() const { return scale_; }
    const uint32_t* work() const { return work_.empty() ? nullptr : work_.data(); }
    const uint32_t* backdrop() const { return backdrop_.empty() ? nullptr : backdrop_.data(); }
    uint32_t* work() { return work_.empty() ? nullptr : work_.data(); }

    int32_t refreshPeriod = 1;  // commits actually performed every this many calls
    int32_t refreshCount = 0;   // calls since the last performed commit

private:
    void fadeTowardBackdrop();

    std::vector<uint32_t> work_;
    std::vector<uint32_t> backdrop_;
    int32_t width_ = 0, height_ = 0;
    int32_t innerWidth_ = 0, innerHeight_ = 0;
    int32_t plotLeft_ = 0, plotRight_ = -1, plotTop_ = 0, plotBottom_ = -1;
    uint8_t fade_ = kFadeClear;
    float scale_ = 1.0f;
    int32_t lineReach_ = 1;    // side pixels on each side of a line's centre
    float dotSlope_ = 0.5f;    // a dot's weight falls to zero two editor rows out
    float lineSlope_ = 0.6666667f;  // a line's weight falls to zero 1.5 editor pixels out
};
