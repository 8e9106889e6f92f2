#pragma once
// Device-context holders for all drawing code of the editor.
// Threads: the user-interface thread only.
#include <cstdint>

#include "base/Win32.h"

// A memory device context that gives back what it was made with: on release,
// whatever is still selected in it (bitmap, brush, pen) is deleted with it.
// A user that wants to keep a bitmap selects it out first (selectInitial).
class CMemDC {
public:
    CMemDC() = default;
    virtual ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // A memory context compatible with `compatible` (the screen when null).
    bool attach(HDC compatible);
    // Compatible with the window's context, which is held only meanwhile.
    bool attachToWindow(HWND window);
    void release();

    // Selects the bitmap the context was made with back in.
    void selectInitial();

    HDC dc = nullptr;

private:
    HGDIOBJ initialBitmap = nullptr;
    HGDIOBJ initialBrush = nullptr;
    HGDIOBJ initialPen = nullptr;
};

// Flicker-free painting: draw into `dc` between begin and end; end copies the
// target's clip box in one block transfer. The buffer is a 32-bit top-down
// DIB section covering (0, 0) to the far corner of the clip box, so pixel
// code can work on `pixels` (0x00RRGGBB, stride bufferWidth) directly.
class COffscreenPaint : public CMemDC {
public:
    ~COffscreenPaint() override;

    // Nothing happens while a target is already set.
    bool begin(HDC target);
    void end();

    HBITMAP buffer = nullptr;
    RECT clip = {0, 0, 0, 0};
    HDC target = nullptr;
    uint32_t* pixels = nullptr;
    int32_t bufferWidth = 0;
    int32_t bufferHeight = 0;
};

// A 32-bit top-down DIB section of w x h; bits receives its pixel array.
HBITMAP createPixelBitmap(int32_t width, int32_t height, uint32_t** bits);
