/*
 * Turns the control states in an EditorCore into pixels of one face buffer. Loading fixes the
 * scale, takes in the pictures and works out the areas; it has to succeed before painting has any
 * effect. A control is then redrawn alone: its area is found by slot, clipped to the face and
 * rebuilt from the background and its pictures, so earlier drawing does not build up. The displays
 * differ: their curves are drawn in a raster, committed to a stored picture, and reach the face
 * only when their slot is painted.
 */
#include "editor/core/FacePainter.h"

#include <algorithm>

namespace {

// Divides by 255 to the nearest integer, so a = 255 returns c unchanged: c = 200, a = 128 gives
// 25727 / 255 = 100.
uint32_t scale255(uint32_t c, uint32_t a) { return (c * a + 127u) / 255u; }

size_t bytesOf(const SkinPicture& p) { return p.pixels.size() * sizeof(uint32_t); }

// The response display has a curve point per device column at every scale.
static_assert(deviceEdge(kDisplayLayout[0].innerWidth, kUiScales[kUiScaleCount - 1]) <= kMaxCurvePoints,
              "more device columns than curve points");

}  // namespace

uint32_t blendOver(uint32_t dst, uint32_t src, uint32_t alpha) {
    // Nothing over dst leaves it; an opaque source unscaled replaces it.
    if (src == 0) return dst;
    // Valid only unscaled: a smaller constant alpha lowers the source's own alpha, and part of dst
    // must then show through.
    if (alpha == 255 && (src >> 24) == 255) return src;
    uint32_t s[4], d[4];
    for (int k = 0; k < 4; ++k) {
        s[k] = (src >> (8 * k)) & 0xFFu;
        d[k] = (dst >> (8 * k)) & 0xFFu;
        if (alpha != 255) s[k] = scale255(s[k], alpha);
    }
    // Taken after scaling, so the constant alpha also decides how much of dst stays: an opaque
    // source at alpha 192 has s[3] = 192 and keeps 63/255 of dst.
    const uint32_t keep = 255u - s[3];
    uint32_t out = 0;
    // The clamp matters for a source whose colour exceeds its alpha; without it the sum would
    // carry into the next channel.
    for (int k = 0; k < 4; ++k) out |= std::min(255u, s[k] + scale255(d[k], keep)) << (8 * k);
    return out;
}

PixelArea controlArea(int32_t slot) {
    if (slot >= 0 && slot < kKnobCount) {
        const KnobLayout& k = kKnobLayout[slot];
        const KnobWindow w = knobWindow(k.centreX, k.centreY, k.outerRadius, kEditorWidth, kEditorHeight);
        return {w.left, w.top, w.width, w.height};
    }
    if (slot >= kFirstDigitSlot && slot < kFirstDigitSlot + kDigitCount)
        return {kDigitLayout[slot - kFirstDigitSlot].x, kDigitTop, kDigitWidth, kDigitHeight};
    if (slot >= kFirstButtonSlot && slot < kFirstButtonSlot + kButtonCount) {
        const ButtonLayout& b = kButtonLayout[slot - kFirstButtonSlot];
        return {b.x, b.y, kButtonWidth, kButtonHeight};
    }
    // The two display slots must be neighbours, response first, since the difference indexes
    // kDisplayLayout.
    if (slot == kResponseDisplaySlot || slot == kLevelDisplaySlot) {
        const DisplayLayout& d = kDisplayLayout[slot - kResponseDisplaySlot];
        return {d.x, d.y, d.width, d.height};
    }
    if (slot >= kFirstIndicatorSlot && slot < kControlCount)
        return {kIndicatorLayout[slot - kFirstIndicatorSlot].x, kIndicatorTop, kIndicatorSize, kIndicatorSize};
    // An unknown slot gets an empty rectangle, not an error.
    return {0, 0, 0, 0};
}

// Knobs are worked out again from their layout at the scale rather than by scaling the 1x
// rectangle, so the area agrees with the geometry that load keeps for the pointer.
PixelArea controlArea(int32_t slot, UiScale scale) {
    if (slot >= 0 && slot < kKnobCount) {
        const KnobLayout& k = kKnobLayout[slot];
        const ScaledKnob w = scaledKnob(k.centreX, k.centreY, k.innerRadius, k.outerRadius, scale);
        return {w.left, w.top, w.width, w.height};
    }
    return deviceArea(controlArea(slot), scale);
}

// A failed load leaves the background empty, which makes loaded() false and turns painting off.
// Any other missing picture does not fail the load: blendPicture passes over an empty one.
bool FacePainter::load(PictureSource source, UiScale scale) {
    auto picture = [&](int32_t id) { return source(scaledImageId(id, scale)); };
    scale_ = scale;
    background = picture(kBackgroundImageId);
    if (background.width != editorWidthAt(scale) || background.height != editorHeightAt(scale)) {
        background = SkinPicture{};  // a face of another size would not hold the controls
        return false;
    }
    for (int32_t slot = 0; slot < kControlCount; ++slot) areas[slot] = controlArea(slot, scale);
    for (int32_t k = 0; k < kKnobCount; ++k) {
        const KnobLayout& l = kKnobLayout[k];
        knobs[k] = scaledKnob(l.centreX, l.centreY, l.innerRadius, l.outerRadius, scale);
    }
    for (int32_t i = 0; i < kButtonCount; ++i) buttonStrips[i] = picture(kButtonLayout[i].imageId);
    for (int32_t i = 0; i < kDigitCount; ++i) outlines[i] = picture(kDigitLayout[i].imageId);
    for (int32_t i = 0; i < kSegmentCount; ++i) segments[i] = picture(kFirstSegmentImageId + i);
    for (int32_t i = 0; i < kIndicatorCount; ++i) lamps[i] = picture(kIndicatorLayout[i].imageId);
    // Must come before the first paintBackground, which copies as many pixels as the background
    // has into the face without resizing it.
    face.assign(static_cast<size_t>(background.width) * background.height, 0);
    paintBackground();
    // The face serves as scratch space here: each display's background and overlay are blended on
    // it and read back as the display's empty picture.
    for (int32_t d = 0; d < 2; ++d) {
        const DisplayLayout& l = kDisplayLayout[d];
        const PixelArea a = areas[kResponseDisplaySlot + d];
        copyBackground(a);
        const SkinPicture overlay = picture(l.imageId);
        blendPicture(a, overlay, 0, 255);
        // The composed empty display, as 0x00RRGGBB.
        std::vector<uint32_t> composed(static_cast<size_t>(a.width) * a.height);
        // Reads without clipping, so a display's area must lie wholly on the face.
        for (int32_t r = 0; r < a.height; ++r)
            for (int32_t c = 0; c < a.width; ++c)
                composed[static_cast<size_t>(r) * a.width + c] =
                    face[static_cast<size_t>(a.y + r) * background.width + a.x + c] & 0xFFFFFFu;
        // Until the first commit the display shows its empty picture.
        shown[d] = composed;
        rasters[d].reset(composed.data(), a.width, a.height, deviceEdge(l.innerWidth, scale),
                         deviceEdge(l.innerHeight, scale), l.fade, uiScaleFactor(scale));
    }
    // Removes the overlays composed above, leaving the bare background.
    paintBackground();
    return true;
}

size_t FacePainter::pictureBytes() const {
    size_t n = bytesOf(background) + face.size() * sizeof(uint32_t);
    for (const SkinPicture& p : buttonStrips) n += bytesOf(p);
    for (const SkinPicture& p : outlines) n += bytesOf(p);
    for (const SkinPicture& p : segments) n += bytesOf(p);
    for (const SkinPicture& p : lamps) n += bytesOf(p);
    for (int32_t d = 0; d < 2; ++d)
        n += (shown[d].size() + 2 * static_cast<size_t>(rasters[d].width()) * rasters[d].height()) * sizeof(uint32_t);
    return n;
}

// Changes only the stored picture; the face follows when paintControl runs for that display's
// slot.
bool FacePainter::commitRaster(int32_t display) {
    const int32_t d = display != 0 ? 1 : 0;
    return rasters[d].commitFrame(shown[d].empty() ? nullptr : shown[d].data());
}

void FacePainter::paintBackground() {
    if (!loaded()) return;
    std::copy(background.pixels.begin(), background.pixels.end(), face.begin());
}

// An area at x = -3 of width 10 becomes x = 0, width 7; one wholly outside gets width or height 0,
// so loops over it do nothing.
PixelArea FacePainter::onFace(const PixelArea& a) const {
    const int32_t left = std::max(a.x, 0), top = std::max(a.y, 0);
    const int32_t right = std::min(a.x + a.width, background.width);
    const int32_t bottom = std::min(a.y + a.height, background.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

void FacePainter::copyBackground(const PixelArea& a) {
    const PixelArea c = onFace(a);
    for (int32_t y = c.y; y < c.y + c.height; ++y) {
        const size_t i = static_cast<size_t>(y) * background.width + c.x;
        std::copy_n(background.pixels.begin() + i, c.width, face.begin() + i);
    }
}

// `sourceTop` is the picture row that meets the top of the area, which lets one frame be cut from
// a taller strip; the area's height keeps the next frame out.
void FacePainter::blendPicture(const PixelArea& area, const SkinPicture& p, int32_t sourceTop, uint32_t alpha) {
    if (p.empty()) return;
    const PixelArea a = area;  // a copy: the pixel loop need not read it again
    const PixelArea c = onFace(a);
    const int32_t right = std::min(c.x + c.width, a.x + p.width);  // the picture's columns only
    for (int32_t y = c.y; y < c.y + c.height; ++y) {
        // Counted from the unclipped top, so a clipped picture stays aligned: with a.y = -2, face
        // row 0 takes picture row 2.
        const int32_t row = sourceTop + y - a.y;
        if (row < 0 || row >= p.height) continue;
        uint32_t* d = &face[static_cast<size_t>(y) * background.width];
        const uint32_t* s = &p.pixels[static_cast<size_t>(row) * p.width];
        for (int32_t x = c.x; x < right; ++x) d[x] = blendOver(d[x], s[x - a.x], alpha);
    }
}

void FacePainter::paintAll(EditorCore& core) {
    paintBackground();
    for (int32_t slot = 0; slot < kControlCount; ++slot) paintControl(core, slot);
}

// The branches test upper bounds only, so they rely on the slots running in the order knobs,
// digits, buttons, displays, indicators.
void FacePainter::paintControl(EditorCore& core, int32_t slot) {
    if (!loaded() || slot < 0 || slot >= kControlCount) return;
    const PixelArea a = areas[slot];  // a copy: the pixel loops below need not read it again
    if (slot < kKnobCount) {
        KnobState& knob = core.knobs[slot];
        copyBackground(a);
        const ScaledKnob& w = knobs[slot];
        // The pointer in black over the knob's piece of the face, clipped to
        // the knob's window as the window of a knob control clips it.
        const PixelArea c = onFace(a);
        uint32_t* const origin = face.data() + static_cast<ptrdiff_t>(a.y) * background.width + a.x;
        forEachPointerPixel(
            w.centreX, w.centreY, w.innerRadius, w.outerRadius, knob.value,
            [&](int32_t column, int32_t row, int32_t weight) {
                // Columns and rows count from the unclipped window: with a.x = -3, columns 0 to 2
                // fall off the face and are dropped.
                if (column < c.x - a.x || column >= c.x - a.x + c.width || row < c.y - a.y ||
                    row >= c.y - a.y + c.height)
                    return;
                uint32_t& p = origin[static_cast<ptrdiff_t>(row) * background.width + column];
                // channelBlend leaves the top byte undefined, so the alpha is set again. Weight
                // 128 takes a channel of 200 to 100.
                p = channelBlend(p, 0, weight) | 0xFF000000u;
            },
            w.scale);
        // Recorded in the core once the pointer is drawn, so the core can tell which value is on
        // the face.
        knob.paintedValue = knob.value;
    } else if (slot < kFirstDigitSlot + kDigitCount) {
        const int32_t i = slot - kFirstDigitSlot;
        copyBackground(a);
        blendPicture(a, outlines[i], 0, 255);
        // Bit s of the mask lights segment s: a mask of 5 blends segments 0 and 2 over the
        // outline.
        for (int32_t s = 0; s < kSegmentCount; ++s)
            if (core.segmentMasks[i] & (1 << s)) blendPicture(a, segments[s], 0, 255);
    } else if (slot < kFirstButtonSlot + kButtonCount) {
        const int32_t i = slot - kFirstButtonSlot;
        copyBackground(a);
        // The low two state bits choose one of four frames stacked in the strip; state 2 starts
        // two button heights down.
        blendPicture(a, buttonStrips[i], (core.buttonStates[i] & 3) * deviceEdge(kButtonHeight, scale_), 255);
    } else if (slot == kResponseDisplaySlot || slot == kLevelDisplaySlot) {
        const std::vector<uint32_t>& picture = shown[slot - kResponseDisplaySlot];
        if (picture.size() < static_cast<size_t>(a.width) * a.height) return;
        const PixelArea c = onFace(a);
        for (int32_t y = c.y; y < c.y + c.height; ++y) {
            uint32_t* d = &face[static_cast<size_t>(y) * background.width];
            const uint32_t* s = &picture[static_cast<size_t>(y - a.y) * a.width];
            for (int32_t x = c.x; x < c.x + c.width; ++x) d[x] = s[x - a.x] | 0xFF000000u;
        }
    } else if (slot < kControlCount) {
        const int32_t i = slot - kFirstIndicatorSlot;
        copyBackground(a);
        // Brightness serves as the constant alpha, which must stay within 0..255; a negative value
        // would turn huge in the unsigned cast.
        const int32_t b = std::clamp(core.brightness[i], 0, 255);
        if (b > 0) blendPicture(a, lamps[i], 0, static_cast<uint32_t>(b));
    }
}

// Keeps 63/255 of each channel, so 200 becomes 49. The effect adds up: a second call gives 12, so
// the face must be painted afresh before it is dimmed again.
void FacePainter::dim() {
    for (uint32_t& p : face) p = blendOver(p, 0xFF000000u, 192);
}
