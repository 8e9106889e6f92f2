/*
 * Shows a knob by copying a kept piece of the face picture into an offscreen buffer, drawing the
 * pointer over it and sending the result to the window in one go. Mouse messages go through the
 * knob functions of the editor core, which change the bound KnobState; nothing here asks for a
 * repaint after such a change. Creation resets that state, so the binding has to come first if the
 * shared state is to start clean.
 */
#include "editor/controls/CDashKnob.h"

#include "editor/graphics/KnobGeometry.h"

int32_t CDashKnob::liveWindows = 0;

CDashKnob::CDashKnob() {
    if (liveWindows == 0) knobTables();  // built before any knob paints
}

CDashKnob::~CDashKnob() {
    destroyWindow();
    backgroundDC.release();
}

void CDashKnob::create(HINSTANCE module, HWND parentWindow, HBITMAP background, const ScaledKnob& k,
                       UiScale knobScale, int32_t defaultSetting) {
    if (window) return;
    instance = module;
    parent = parentWindow;
    innerRadius = k.innerRadius;
    outerRadius = k.outerRadius;
    pointerScale = k.scale;
    scale = knobScale;
    defaultValue = defaultSetting;
    *state = KnobState{};
    pointerColour = 0;

    RECT client = {0, 0, 0, 0};
    GetClientRect(parent, &client);
    if (client.right <= 0 || client.bottom <= 0) return;  // an editor without its face: nothing to turn
    centreX = k.centreX;
    centreY = k.centreY;
    width = k.width;
    height = k.height;
    // The window's top is converted once here, and editorRow subtracts it, so drag distances are
    // counted in editor pixels whatever the scale.
    editorTop = editorPoint(k.top, scale);
    if (width <= 0 || height <= 0) return;

    // The knob's piece of the background, kept selected in backgroundDC.
    releaseBackground();
    if (!backgroundDC.attachToWindow(parent)) return;
    HDC windowDC = GetDC(parent);
    // Made compatible with the window's context, because a fresh memory context holds a monochrome
    // bitmap and would yield a monochrome piece.
    HBITMAP piece = CreateCompatibleBitmap(windowDC, width, height);
    ReleaseDC(parent, windowDC);
    if (!piece) {
        backgroundDC.release();
        return;
    }
    SelectObject(backgroundDC.dc, piece);
    if (background) {
        HDC source = CreateCompatibleDC(backgroundDC.dc);
        HGDIOBJ initial = SelectObject(source, background);
        BitBlt(backgroundDC.dc, 0, 0, width, height, source, k.left, k.top, SRCCOPY);
        // A bitmap can be selected into only one context at a time, so the face picture is let go
        // for the next control that copies from it.
        SelectObject(source, initial);
        DeleteDC(source);
    }
    if (createWindow(k.left, k.top))
        attachToWindow();
    else
        releaseBackground();
}

void CDashKnob::releaseBackground() { backgroundDC.release(); }

void CDashKnob::destroyWindow() {
    if (!window) return;
    destroyBaseWindow();
    releaseBackground();
}

void CDashKnob::paint(HDC given) {
    if (!window) return;
    PaintTarget target(window, reinterpret_cast<WPARAM>(given));
    COffscreenPaint buffer;
    if (buffer.begin(target.dc())) {
        if (backgroundDC.dc) BitBlt(buffer.dc, 0, 0, width, height, backgroundDC.dc, 0, 0, SRCCOPY);
        // A value of -1 leaves the bare background without a pointer.
        if (state->value != -1 && buffer.pixels) {
            GdiFlush();  // the block transfer has landed before the pixels are touched
            paintKnobPointer(buffer.pixels, buffer.bufferWidth, buffer.bufferHeight, centreX, centreY, innerRadius,
                             outerRadius, state->value, pointerColour, pointerScale);
        }
        buffer.end();
    }
    state->paintedValue = state->value;
}

void CDashKnob::blendPixel(HDC dc, int32_t index, int32_t weight, uint32_t colour) const {
    if (!dc || width <= 0 || index < 0) return;
    // Row-major split: with width 100, index 205 is column 5 of row 2.
    const int32_t column = index % width, row = index / width;
    const COLORREF c = GetPixel(dc, column, row);
    if (c == CLR_INVALID) return;
    // COLORREF keeps red in the low byte, so the channels are swapped to 0x00RRGGBB for the blend
    // and swapped back afterwards.
    const uint32_t pixel = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    const uint32_t blended = channelBlend(pixel, colour, weight);
    SetPixel(dc, column, row, RGB((blended >> 16) & 0xFF, (blended >> 8) & 0xFF, blended & 0xFF));
}

LRESULT CALLBACK CDashKnob::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDashKnob* self = objectOf<CDashKnob>(hwnd);
    if (!self || self->window != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
    // With the mouse captured the pointer can be above the window: 0xFFFB must read as -5, not
    // 65531.
    const int32_t row = self->editorRow(static_cast<int16_t>(HIWORD(lParam)));  // signed pointer row
    switch (message) {
    case WM_PAINT: self->paint(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
        // Tested before knobPress, which may change the anchor. A control-click takes no capture,
        // as it starts no drag.
        if (!(wParam & MK_CONTROL) && self->state->dragAnchor == -1) SetCapture(hwnd);
        knobPress(*self->state, self->defaultValue, row, (wParam & MK_CONTROL) != 0);
        return 0;
    case WM_MOUSEMOVE:
        knobMove(*self->state, row, (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_LBUTTONUP:
        knobRelease(*self->state);
        // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so knobRelease runs a second
        // time and has to tolerate that.
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        // Capture taken away (another window, a dialog): the drag ends.
        knobRelease(*self->state);
        return 0;
    case WM_MOUSEWHEEL:
        knobWheel(*self->state, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
