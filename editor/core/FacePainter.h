#pragma once
// The editor's face as one picture: the background with every control
// painted over its piece of it from the control's state, in 0xAARRGGBB
// premultiplied pixels (alpha ignored when shown). Pictures blend as the
// Windows build's alpha blending does: source over destination, the source
// scaled first by a constant alpha.
// A painter draws at one scale: its pictures are the skin images of that
// scale, its face and control areas are in device pixels (deviceArea of the
// layout's), its pointers and displays are drawn at the device resolution.
// Threads: the editor's thread only. Only load and the display setup
// allocate.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/core/EditorCore.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/graphics/KnobGeometry.h"
#include "editor/graphics/ScopeRaster.h"

// A picture of premultiplied 0xAARRGGBB pixels, rows top-down.
struct SkinPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    bool empty() const { return pixels.empty() || width <= 0 || height <= 0; }
};

// src over dst, src first scaled by `alpha` (255: unscaled).
uint32_t blendOver(uint32_t dst, uint32_t src, uint32_t alpha);

// A control's rectangle on the face, in editor pixels, and in device pixels
// at a scale.
PixelArea controlArea(int32_t slot);
PixelArea controlArea(int32_t slot, UiScale scale);

class FacePainter {
public:
    // Looks pictures up by resource id; answers an empty picture for a missing one.
    using PictureSource = SkinPicture (*)(int id);

    // Loads the background and every control's pictures at `scale`, asking
    // the source for that scale's ids only; false without a background of
    // the scale's size.
    bool load(PictureSource source, UiScale scale = kUiScale1x);
    bool loaded() const { return !background.empty(); }
    UiScale scale() const { return scale_; }
    int32_t width() const { return background.width; }
    int32_t height() const { return background.height; }

    // The displays' working rasters and the commit into what they show.
    ScopeRaster& raster(int32_t display) { return rasters[display != 0 ? 1 : 0]; }
    bool commitRaster(int32_t display);

    // Paints the background, every control or one control from `core`.
    void paintBackground();
    void paintAll(EditorCore& core);
    void paintControl(EditorCore& core, int32_t slot);
    // Darkens the whole face as the About panel does (black at alpha 192).
    void dim();

    uint32_t* pixels() { return face.data(); }
    const uint32_t* pixels() const { return face.data(); }
    // Device area of control `slot` at the painter's scale.
    const PixelArea& area(int32_t slot) const { return areas[slot >= 0 && slot < kControlCount ? slot : 0]; }
    // Bytes of every picture and raster the painter holds.
    size_t pictureBytes() const;

private:
    PixelArea onFace(const PixelArea& a) const;  // the part of `a` on the face
    void copyBackground(const PixelArea& a);
    void blendPicture(const PixelArea& a, const SkinPicture& p, int32_t sourceTop, uint32_t alpha);

    UiScale scale_ = kUiScale1x;
    SkinPicture background;
    SkinPicture buttonStrips[kButtonCount];
    SkinPicture outlines[kDigitCount];
    SkinPicture segments[kSegmentCount];
    SkinPicture lamps[kIndicatorCount];
    PixelArea areas[kControlCount] = {};
    ScaledKnob knobs[kKnobCount] = {};
    std::vector<uint32_t> shown[2];  // what each display shows
    ScopeRaster rasters[2];
    std::vector<uint32_t> face;
};
