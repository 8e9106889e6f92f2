#pragma once
// Rotary knob: the body is part of the background; the control draws only
// the anti-aliased pointer at an angle that follows `value` 0..100. Vertical
// drag, the wheel and a control-click (default) change the value held in the
// editor's core; its refresh notices the change and sends it on. At a larger
// scale the window, pivot, radii and stroke are the scale's, and pointer
// rows are taken back to editor pixels for the drag.
// Threads: the user-interface thread only.
#include "editor/controls/CSkinControl.h"
#include "editor/core/EditorCore.h"
#include "editor/graphics/KnobGeometry.h"
#include "editor/win32/GdiMemDC.h"

class CDashKnob : public CSkinControl {
public:
    CDashKnob();
    ~CDashKnob() override;

    // The knob's window and pointer at `scale` in the editor's window, whose
    // face picture `background` is at that scale.
    void create(HINSTANCE module, HWND parentWindow, HBITMAP background, const ScaledKnob& knob, UiScale scale,
                int32_t defaultSetting);
    void destroyWindow() override;
    const char* windowClassSuffix() const override { return "CDashKnobWindowClass"; }
    int32_t& liveWindowCount() const override { return liveWindows; }
    WNDPROC windowProcedure() const override { return windowProc; }
    // Paints into target, or between BeginPaint and EndPaint when it is null.
    virtual void paint(HDC target);

    // Blends pixel `index` (row-major over the knob's width) of dc toward
    // colour (0x00RRGGBB) with weight 0..256, through the context's pixel
    // access. Painting itself works on the buffer's pixels directly.
    void blendPixel(HDC dc, int32_t index, int32_t weight, uint32_t colour) const;

    // The state this knob shows and changes: the core's.
    void bind(KnobState& shared) noexcept { state = &shared; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void releaseBackground();
    // A pointer row of the window, in editor pixels from the window's top at 1x.
    int32_t editorRow(int32_t row) const { return editorPoint(y + row, scale) - editorTop; }

    CMemDC backgroundDC;
    float centreX = 0.0f, centreY = 0.0f;
    float innerRadius = 0.0f, outerRadius = 0.0f;
    float pointerScale = 1.0f;
    UiScale scale = kUiScale1x;
    int32_t editorTop = 0;
    KnobState unbound;
    KnobState* state = &unbound;
    int32_t defaultValue = 50;
    uint32_t pointerColour = 0;

    static int32_t liveWindows;
};
