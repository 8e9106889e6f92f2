/*
 * Draws a button from a strip of four frames stacked top to bottom, one for each state, already
 * composed over the face. A press looks up the next state and sends the command to the parent
 * window; a release only looks up the state that follows and sends nothing. Bit 0 of the state
 * marks a button being held.
 */
#include "editor/controls/CLedButton.h"

#include "editor/graphics/LedButtonLogic.h"
#include "editor/win32/PngResource.h"

int32_t CLedButton::liveWindows = 0;

CLedButton::~CLedButton() { destroyWindow(); }

void CLedButton::create(HINSTANCE module, HWND parentWindow, HBITMAP background, const PixelArea& area,
                        int imageId, int32_t command) {
    if (window) return;
    instance = module;
    parent = parentWindow;
    frameCount = 4;
    commandId = command;
    for (int32_t s = 0; s < 4; ++s) {
        pressNext[s] = ledPressNext(s);
        releaseNext[s] = ledReleaseNext(s);
    }
    // A strip can be left only while no window exists; it is dropped before the new one is
    // composed.
    if (strip) DeleteObject(strip);
    strip = nullptr;
    width = area.width;
    height = area.height;
    if (HBITMAP image = LoadPngResource(module, imageId)) {
        strip = ComposeOverBackground(background, image, area.x, area.y, frameCount, 255);
        DeleteObject(image);
    }
    // The window is made only once there is a strip to show; if either fails, no strip is kept.
    if (width > 0 && height > 0 && strip && createWindow(area)) {
        showFirstPaint();
    } else if (strip) {
        DeleteObject(strip);
        strip = nullptr;
    }
}

void CLedButton::destroyWindow() {
    if (!window) return;
    // The window goes first, so no paint can ask for the deleted strip.
    destroyBaseWindow();
    if (strip) DeleteObject(strip);
    strip = nullptr;
}

void CLedButton::paint(HDC target) {
    if (!strip || !target) return;
    HDC source = CreateCompatibleDC(target);
    if (!source) return;
    HGDIOBJ initial = SelectObject(source, strip);
    // The state picks the frame: with height 30, state 2 copies from row 60. The mask keeps the
    // row inside the strip.
    BitBlt(target, 0, 0, width, height, source, 0, (*state & 3) * height, SRCCOPY);
    SelectObject(source, initial);
    DeleteDC(source);
}

LRESULT CALLBACK CLedButton::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CLedButton* self = objectOf<CLedButton>(hwnd);
    if (!self || self->window != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PaintTarget target(hwnd, wParam);
        self->paint(target.dc());
        return 1;
    }
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
        if (self->commandId == kInert) return 1;
        const int32_t next = self->pressNext[*self->state & 3];
        // When the table gives the same state again, no command is sent, but the capture and
        // repaint below still follow.
        if (next != *self->state) {
            *self->state = next;
            // Synchronous: the editor acts before the button goes on. The
            // handler may close the editor, so nothing of self is used after
            // it unless the window is still there.
            SendMessageA(self->parent, WM_SKIN_COMMAND, static_cast<WPARAM>(self->commandId), next);
            // The window is looked up afresh rather than through self, which may no longer be
            // valid.
            if (objectOf<CLedButton>(hwnd) != self) return 1;
        }
        // Capture brings the release here even if the pointer has left the button by then.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    case WM_LBUTTONUP: {
        if (self->commandId == kInert) return 1;
        *self->state = self->releaseNext[*self->state & 3];
        // The state has to advance before this call: ReleaseCapture sends WM_CAPTURECHANGED at
        // once, and a hold bit still set there would apply the release step a second time.
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    case WM_CAPTURECHANGED:
        // The release went elsewhere (capture taken away): end the hold, or
        // the next press would find the button still held and do nothing.
        if (*self->state & 1) {
            *self->state = self->releaseNext[*self->state & 3];
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
