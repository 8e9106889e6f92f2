/*
 * Works out where a knob's window and pointer lie and blends the pointer into a pixel array. The
 * angle tables are built once and shared by every pointer drawn through forEachPointerPixel.
 * scaledKnob starts from the 1x rectangle of knobWindow and maps it to device pixels, giving the
 * pivot, radii and scale in the units paintKnobPointer takes.
 */
#include "editor/graphics/KnobGeometry.h"

namespace {

KnobTables buildKnobTables() {
    KnobTables tables{};
    for (int32_t v = 0; v <= kKnobMax; ++v) {
        const float t = static_cast<float>(v) * 0.01f;
        // Linear between the two end angles: value 75 gives 45 - 60 = -15 degrees.
        const float degrees = t * 60.0f - (1.0f - t) * 240.0f;
        const float radians = degrees * 0.017453292f;
        tables.cosine[v] = std::cos(radians);
        tables.sine[v] = std::sin(radians);
    }
    return tables;
}

}  // namespace

const KnobTables& knobTables() {
    // Built on the first call; later calls return the same tables.
    static const KnobTables tables = buildKnobTables();
    return tables;
}

KnobWindow knobWindow(float cx, float cy, float outerRadius, int32_t parentWidth,
                      int32_t parentHeight) {
    // The cast drops the fraction before the margin is added: cx 189.5 with radius 12 gives 177 -
    // 3 = 174, so centreX is 15.5.
    int32_t left = static_cast<int32_t>(cx - outerRadius) - 3;
    int32_t right = static_cast<int32_t>(cx + outerRadius) + 3;
    int32_t top = static_cast<int32_t>(cy - outerRadius) - 2;
    int32_t bottom = static_cast<int32_t>(cy + outerRadius) + 2;
    KnobWindow w{};
    // The centre is taken before the rectangle is limited to the parent.
    w.centreX = cx - static_cast<float>(left);
    w.centreY = cy - static_cast<float>(top);
    auto limit = [](int32_t v, int32_t hi) {
        v = v > hi ? hi : v;
        return v < 0 ? 0 : v;
    };
    left = limit(left, parentWidth - 1);
    right = limit(right, parentWidth - 1);
    top = limit(top, parentHeight - 1);
    bottom = limit(bottom, parentHeight - 1);
    w.left = left;
    w.top = top;
    w.width = right - left;
    w.height = bottom - top;
    return w;
}

void paintKnobPointer(uint32_t* pixels, int32_t width, int32_t height, float centreX,
                      float centreY, float innerRadius, float outerRadius, int32_t value,
                      uint32_t colour, float scale) {
    if (pixels == nullptr) return;
    forEachPointerPixel(
        centreX, centreY, innerRadius, outerRadius, value,
        [&](int32_t column, int32_t row, int32_t weight) {
            // Without the column test, a pixel past the right edge would land at the start of the
            // next row.
            if (column < 0 || column >= width || row < 0 || row >= height) return;
            uint32_t& p = pixels[row * width + column];
            p = channelBlend(p, colour, weight);
        },
        scale);
}

ScaledKnob scaledKnob(float cx, float cy, float innerRadius, float outerRadius, UiScale scale) {
    const KnobWindow w = knobWindow(cx, cy, outerRadius, kEditorWidth, kEditorHeight);
    if (scale == kUiScale1x)
        return {w.left, w.top, w.width, w.height, w.centreX, w.centreY, innerRadius, outerRadius, 1.0f};
    const float s = uiScaleFactor(scale);
    const PixelArea a = deviceArea({w.left, w.top, w.width, w.height}, scale);
    return {a.x,
            a.y,
            a.width,
            a.height,
            (cx + 0.5f) * s - 0.5f - static_cast<float>(a.x),
            (cy + 0.5f) * s - 0.5f - static_cast<float>(a.y),
            innerRadius * s,
            outerRadius * s,
            s};
}
