/*
 * Builds one digit's base picture from the face and the outline, then at each paint blends the
 * segments chosen by the shared mask over it in an offscreen buffer. The pictures exist before the
 * window does and are freed after it, so a paint finds them complete.
 */
#include "editor/controls/CLed7Seg.h"

#include "editor/win32/PngResource.h"

int32_t CLed7Seg::liveWindows = 0;

CLed7Seg::~CLed7Seg() {
    destroyWindow();
    deletePictures();
    paintBuffer.end();
    imageDC.release();
}

void CLed7Seg::deletePictures() {
    // GDI does not delete a bitmap that is still selected into a context, so the initial one goes
    // back first.
    imageDC.selectInitial();
    for (HBITMAP& s : segments) {
        if (s) DeleteObject(s);
        s = nullptr;
    }
    if (digitBase) DeleteObject(digitBase);
    digitBase = nullptr;
}

void CLed7Seg::create(HINSTANCE module, HWND parentWindow, HBITMAP editorBackground, int outlineId,
                      const PixelArea& area, UiScale scale) {
    if (window) return;
    parent = parentWindow;
    instance = module;
    deletePictures();
    HBITMAP outline = LoadPngResource(module, scaledImageId(outlineId, scale));
    int w = 0, h = 0;
    // An outline smaller than the area leaves digitBase null, and then no window is made.
    if (bitmapSize(outline, w, h) && w >= area.width && h >= area.height) {
        width = area.width;
        height = area.height;
        if (width > 0 && height > 0)
            digitBase = ComposeOverBackground(editorBackground, outline, area.x, area.y, 1, 255);
    }
    if (outline) DeleteObject(outline);
    if (!digitBase) return;
    for (int i = 0; i < kSegmentCount; ++i)
        segments[i] = LoadPngResource(module, scaledImageId(kFirstSegmentImageId + i, scale));
    if (createWindow(area)) {
        // Must precede the first paint, since paint returns at once without this context.
        imageDC.attachToWindow(window);
        showFirstPaint();
    } else {
        deletePictures();
    }
}

void CLed7Seg::destroyWindow() {
    if (!window) return;
    destroyBaseWindow();
    deletePictures();
    imageDC.release();
}

void CLed7Seg::paint(HDC target) {
    if (!imageDC.dc || !paintBuffer.begin(target)) return;
    SelectObject(imageDC.dc, digitBase);
    BitBlt(paintBuffer.dc, 0, 0, width, height, imageDC.dc, 0, 0, SRCCOPY);
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (int i = 0; i < kSegmentCount; ++i) {
        // A mask of 5 lights segments 0 and 2; a segment whose picture failed to load is skipped.
        if (!(*segmentMask & (1 << i)) || !segments[i]) continue;
        SelectObject(imageDC.dc, segments[i]);
        AlphaBlend(paintBuffer.dc, 0, 0, width, height, imageDC.dc, 0, 0, width, height, blend);
    }
    imageDC.selectInitial();
    paintBuffer.end();
}
