#pragma once
// Raster display: the composed empty display (background piece plus its
// overlay) as pixels, dots and anti-aliased lines drawn into a working copy,
// and a commit that shows the working copy and then clears or fades it.
// Threads: the user-interface thread only.
#include "editor/controls/CSkinControl.h"
#include "editor/win32/GdiMemDC.h"
#include "editor/graphics/ScopeRaster.h"

class CScopeXY : public CSkinControl {
public:
    CScopeXY() = default;
    ~CScopeXY() override;

    // In `area` of the editor's window (device pixels), the overlay `imageId`
    // over the face picture `editorBackground`, both at the display's scale
    // (`scale` device pixels per editor pixel); the plotting area in device
    // pixels.
    void create(HINSTANCE module, HWND parentWindow, HBITMAP editorBackground, int imageId, const PixelArea& area,
                int32_t plotWidth, int32_t plotHeight, uint8_t fadeSetting, float scale);
    void destroyWindow() override;
    const char* windowClassSuffix() const override { return "CScopeXYWindowClass"; }
    int32_t& liveWindowCount() const override { return liveWindows; }
    WNDPROC windowProcedure() const override { return paintOnlyWindowProc<CScopeXY, &CScopeXY::paint>; }

    void plotDot(float px, float py, uint32_t colour) { raster.plotDot(px, py, colour); }
    void drawLineNormalised(float x0, float y0, float x1, float y1) { raster.drawLineNormalised(x0, y0, x1, y1); }
    void drawLine(int32_t c0, int32_t r0, int32_t c1, int32_t r1) { raster.drawLine(c0, r0, c1, r1); }
    void plotLinePixel(int32_t index, float distance) { raster.plotLinePixel(index, distance); }
    // Shows the working copy in the displayed bitmap; answers whether it did.
    bool commitFrame();

    ScopeRaster raster;

private:
    void paint(HDC target);
    void releasePictures();

    CMemDC imageDC;         // holds the displayed bitmap, a DIB section
    uint32_t* shown = nullptr;  // its pixels
    int32_t innerWidth = 0, innerHeight = 0;
    uint8_t fade = 255;
    float scale = 1.0f;

    static int32_t liveWindows;
};
