#pragma once
// One seven-segment digit of the readout: the faint outline over the
// background with the lit segments of `segmentMask` blended on top.
// Threads: the user-interface thread only.
#include "editor/controls/CSkinControl.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/win32/GdiMemDC.h"

class CLed7Seg : public CSkinControl {
public:
    CLed7Seg() = default;
    ~CLed7Seg() override;

    // In `area` of the editor's window (device pixels), from the outline and
    // segments of `scale`, the scale the face picture `editorBackground` is at.
    void create(HINSTANCE module, HWND parentWindow, HBITMAP editorBackground, int outlineId, const PixelArea& area,
                UiScale scale);
    void destroyWindow() override;
    const char* windowClassSuffix() const override { return "CLed7SegWindowClass"; }
    int32_t& liveWindowCount() const override { return liveWindows; }
    WNDPROC windowProcedure() const override { return paintOnlyWindowProc<CLed7Seg, &CLed7Seg::paint>; }

    // Bit i lights segment i (bits 0 .. kSegmentCount - 1 count): the editor
    // core's, which has the digit repainted on a change.
    void bind(const int32_t& shared) noexcept { segmentMask = &shared; }

private:
    void paint(HDC target);
    void deletePictures();

    COffscreenPaint paintBuffer;
    CMemDC imageDC;
    HBITMAP segments[kSegmentCount] = {};
    HBITMAP digitBase = nullptr;

    int32_t unbound = 0;
    const int32_t* segmentMask = &unbound;

    static int32_t liveWindows;
};
