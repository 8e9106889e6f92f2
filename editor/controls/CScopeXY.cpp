/*
 * Keeps the display's picture in a 32-bit bitmap whose pixels are reached both by GDI and through
 * a plain pointer. create composes the empty display, copies its pixels in and hands them to the
 * raster; the plotting calls then go to the raster alone. commitFrame passes it the shown pixels
 * to update, and paint only copies the bitmap to the window, so a commit needs a repaint to become
 * visible.
 */
#include "editor/controls/CScopeXY.h"

#include <cstring>
#include <vector>

#include "editor/win32/PngResource.h"

int32_t CScopeXY::liveWindows = 0;

CScopeXY::~CScopeXY() {
    destroyWindow();
    releasePictures();
}

void CScopeXY::releasePictures() {
    imageDC.release();  // deletes the displayed bitmap with it
    // This pointed into the memory of the bitmap just deleted.
    shown = nullptr;
    raster.clear();
}

void CScopeXY::create(HINSTANCE module, HWND parentWindow, HBITMAP editorBackground, int imageId,
                      const PixelArea& area, int32_t plotWidth, int32_t plotHeight, uint8_t fadeSetting,
                      float displayScale) {
    if (window) return;
    parent = parentWindow;
    innerWidth = plotWidth;
    innerHeight = plotHeight;
    instance = module;
    fade = fadeSetting;
    scale = displayScale;
    releasePictures();

    HBITMAP image = LoadPngResource(module, imageId);
    int w = 0, h = 0;
    if (bitmapSize(image, w, h) && w >= area.width && h >= area.height && area.width > 0 && area.height > 0) {
        width = area.width;
        height = area.height;
        HBITMAP composed = ComposeOverBackground(editorBackground, image, area.x, area.y, 1, 255);
        uint32_t* bits = nullptr;
        HBITMAP displayed = composed ? createPixelBitmap(width, height, &bits) : nullptr;
        // The control's own window is created last, so the context is made for the parent.
        if (displayed && imageDC.attachToWindow(parent)) {
            // The composed picture's pixels, read as 0x00RRGGBB rows top-down.
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = -height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            HDC screen = GetDC(nullptr);
            const int rows = GetDIBits(screen, composed, 0, static_cast<UINT>(height), bits, &info, DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            // GetDIBits returns the number of rows it copied; with fewer than all of them the
            // bitmap is not put to use and is deleted below.
            if (rows == height) {
                SelectObject(imageDC.dc, displayed);
                shown = bits;
                raster.reset(bits, width, height, innerWidth, innerHeight, fade, scale);
                // The bitmap now belongs to imageDC, so the cleanup below must not delete it.
                displayed = nullptr;
            } else {
                imageDC.release();
            }
        }
        if (displayed) DeleteObject(displayed);
        if (composed) DeleteObject(composed);
    }
    if (image) DeleteObject(image);

    // A set pointer means every picture step succeeded; if the window then fails, the pictures go
    // too.
    if (shown && createWindow(area)) {
        showFirstPaint();
    } else {
        releasePictures();
    }
}

void CScopeXY::destroyWindow() {
    if (!window) return;
    destroyBaseWindow();
    releasePictures();
}

bool CScopeXY::commitFrame() {
    if (!shown) return raster.commitFrame(nullptr);
    GdiFlush();  // no block transfer from the bitmap is still pending
    return raster.commitFrame(shown);
}

void CScopeXY::paint(HDC target) {
    if (!target || !imageDC.dc) return;
    BitBlt(target, 0, 0, width, height, imageDC.dc, 0, 0, SRCCOPY);
}
