/*
 * Gives drawing code an owned GDI memory context and, on top of it, buffered painting. attach
 * records the objects a new context starts with, and release compares against that record to
 * decide what to delete. Painting runs begin, drawing, end, and end must copy before release
 * destroys the buffer.
 */
#include "editor/win32/GdiMemDC.h"

CMemDC::~CMemDC() { release(); }

bool CMemDC::attach(HDC compatible) {
    release();
    dc = CreateCompatibleDC(compatible);
    if (!dc) return false;
    initialBitmap = GetCurrentObject(dc, OBJ_BITMAP);
    initialBrush = GetCurrentObject(dc, OBJ_BRUSH);
    initialPen = GetCurrentObject(dc, OBJ_PEN);
    return true;
}

bool CMemDC::attachToWindow(HWND window) {
    HDC windowDC = GetDC(window);
    const bool ok = attach(windowDC);
    if (windowDC) ReleaseDC(window, windowDC);
    return ok;
}

void CMemDC::selectInitial() {
    // Afterwards release finds the original bitmap selected and deletes none, so the bitmap taken
    // out is the caller's to delete.
    if (dc && initialBitmap) SelectObject(dc, initialBitmap);
}

void CMemDC::release() {
    if (!dc) return;
    const struct {
        UINT type;
        HGDIOBJ initial;
    } kinds[] = {{OBJ_BITMAP, initialBitmap}, {OBJ_BRUSH, initialBrush}, {OBJ_PEN, initialPen}};
    for (const auto& k : kinds) {
        HGDIOBJ now = GetCurrentObject(dc, k.type);
        if (now && now != k.initial && k.initial) {
            // GDI does not delete a bitmap still selected into a context, so the original goes
            // back first.
            SelectObject(dc, k.initial);
            DeleteObject(now);
        }
    }
    DeleteDC(dc);
    dc = nullptr;
    initialBitmap = initialBrush = initialPen = nullptr;
}

HBITMAP createPixelBitmap(int32_t width, int32_t height, uint32_t** bits) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    if (bits) *bits = bitmap ? static_cast<uint32_t*>(p) : nullptr;
    return bitmap;
}

COffscreenPaint::~COffscreenPaint() { end(); }

bool COffscreenPaint::begin(HDC newTarget) {
    if (target || !newTarget) return false;
    if (!attach(newTarget)) return false;
    if (GetClipBox(newTarget, &clip) == ERROR) SetRectEmpty(&clip);
    // The buffer starts at (0, 0), so drawing uses the target's own coordinates. A clip box from
    // (10, 20) to (110, 70) gives a 110 x 70 buffer, of which end copies 100 x 50.
    bufferWidth = clip.right > 0 ? clip.right : 0;
    bufferHeight = clip.bottom > 0 ? clip.bottom : 0;
    buffer = nullptr;
    pixels = nullptr;
    if (bufferWidth > 0 && bufferHeight > 0) {
        buffer = createPixelBitmap(bufferWidth, bufferHeight, &pixels);
        if (buffer) SelectObject(dc, buffer);
    }
    // Reached even with an empty clip box or a failed bitmap: begin then returns true while pixels
    // is null.
    target = newTarget;
    return true;
}

void COffscreenPaint::end() {
    if (!target) return;
    if (buffer)
        BitBlt(target, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, dc, clip.left,
               clip.top, SRCCOPY);
    target = nullptr;
    release();  // deletes the buffer still selected
    buffer = nullptr;
    pixels = nullptr;
    bufferWidth = bufferHeight = 0;
}
