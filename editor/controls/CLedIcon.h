#pragma once
// Lamp of variable brightness: crossfades the background piece and the
// picture of the lit lamp with constant alpha `brightness`.
// Threads: the user-interface thread only.
#include "editor/controls/CSkinControl.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/win32/GdiMemDC.h"

class CLedIcon : public CSkinControl {
public:
    CLedIcon() = default;
    ~CLedIcon() override;

    // In `area` of the editor's window (device pixels), the lamp `imageId`
    // of the scale the face picture `editorBackground` is at.
    void create(HINSTANCE module, HWND parentWindow, HBITMAP editorBackground, int imageId, const PixelArea& area);
    void destroyWindow() override;
    const char* windowClassSuffix() const override { return "CLedIconWindowClass"; }
    int32_t& liveWindowCount() const override { return liveWindows; }
    WNDPROC windowProcedure() const override { return paintOnlyWindowProc<CLedIcon, &CLedIcon::paint>; }

    // 0..255: the editor core's, which has the lamp repainted on a change.
    void bind(const int32_t& shared) noexcept { brightness = &shared; }

private:
    void paint(HDC target);
    void deletePictures();

    COffscreenPaint paintBuffer;
    CMemDC imageDC;
    HBITMAP ledImage = nullptr;
    HBITMAP background = nullptr;

    int32_t unbound = 0;
    const int32_t* brightness = &unbound;

    static int32_t liveWindows;
};
