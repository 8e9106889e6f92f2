/*
 * Draws a lamp by blending its lit picture over a copy of the background piece it covers. create
 * prepares both bitmaps before it makes the window, paint mixes them afresh from the bound
 * brightness, and destroyWindow frees them so that create can run again.
 */
#include "editor/controls/CLedIcon.h"

#include "editor/win32/PngResource.h"

int32_t CLedIcon::liveWindows = 0;

CLedIcon::~CLedIcon() {
    destroyWindow();
    deletePictures();
    paintBuffer.end();
    imageDC.release();
}

void CLedIcon::deletePictures() {
    // GDI does not delete a bitmap while a context still holds it.
    imageDC.selectInitial();
    if (ledImage) DeleteObject(ledImage);
    if (background) DeleteObject(background);
    ledImage = background = nullptr;
}

void CLedIcon::create(HINSTANCE module, HWND parentWindow, HBITMAP editorBackground, int imageId,
                      const PixelArea& area) {
    if (window) return;
    parent = parentWindow;
    instance = module;
    // A create that stopped at the size check leaves ledImage loaded without a window, so it is
    // freed here.
    deletePictures();
    ledImage = LoadPngResource(module, imageId);
    int w = 0, h = 0;
    if (!bitmapSize(ledImage, w, h) || w < area.width || h < area.height) return;
    width = area.width;
    height = area.height;
    background = ComposeOverBackground(editorBackground, ledImage, area.x, area.y, 1, 0);
    if (width > 0 && height > 0 && background && createWindow(area)) {
        imageDC.attachToWindow(window);
        showFirstPaint();
    } else {
        deletePictures();
    }
}

void CLedIcon::destroyWindow() {
    if (!window) return;
    destroyBaseWindow();
    deletePictures();
    imageDC.release();
}

void CLedIcon::paint(HDC target) {
    const int32_t b = *brightness < 0 ? 0 : (*brightness > 255 ? 255 : *brightness);
    if (!imageDC.dc || !paintBuffer.begin(target)) return;
    SelectObject(imageDC.dc, background);
    BitBlt(paintBuffer.dc, 0, 0, width, height, imageDC.dc, 0, 0, SRCCOPY);
    if (b > 0) {
        SelectObject(imageDC.dc, ledImage);
        // With b = 51, an opaque lamp pixel counts for 51/255, one fifth, and the background for
        // four fifths.
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(b), AC_SRC_ALPHA};
        AlphaBlend(paintBuffer.dc, 0, 0, width, height, imageDC.dc, 0, 0, width, height, blend);
    }
    imageDC.selectInitial();
    paintBuffer.end();
}
