#pragma once
// Base of the skin controls: a child window of the editor with a window class
// per control class and module file, counted so that the last window of a
// class unregisters it, and the composition of a control's picture over the
// piece of background it covers.
// Threads: the user-interface thread only.
#include <cstdint>

#include "base/Win32.h"
#include "editor/graphics/EditorLayout.h"

// The device context of WM_PAINT: the one in wParam, or BeginPaint's.
class PaintTarget {
public:
    PaintTarget(HWND window, WPARAM wParam);
    ~PaintTarget();
    PaintTarget(const PaintTarget&) = delete;
    PaintTarget& operator=(const PaintTarget&) = delete;
    HDC dc() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
    bool begun_ = false;
    PAINTSTRUCT ps_ = {};
};

class CSkinControl {
public:
    CSkinControl() = default;
    virtual ~CSkinControl() = default;
    CSkinControl(const CSkinControl&) = delete;
    CSkinControl& operator=(const CSkinControl&) = delete;

    // Destroys the window and the pictures that belong to it.
    virtual void destroyWindow() = 0;
    virtual const char* windowClassSuffix() const = 0;
    virtual int32_t& liveWindowCount() const = 0;
    virtual WNDPROC windowProcedure() const = 0;

    // Makes sure the class named className is registered for instance.
    void registerClass();
    // Registers if needed and creates the visible child window at (x, y).
    HWND createWindow(int32_t left, int32_t top);
    // The same for `area`, which becomes the control's size.
    HWND createWindow(const PixelArea& area) {
        width = area.width;
        height = area.height;
        return createWindow(area.x, area.y);
    }

    // A new bitmap of width x (height x frames): every frame the background
    // piece at (sx, sy), with image (when given) blended over all of it at
    // constant alpha `alpha` and per-pixel alpha, frame k of the image from
    // its row k x (its height / frames). Owned by the caller.
    HBITMAP ComposeOverBackground(HBITMAP background, HBITMAP image, int32_t sx, int32_t sy, int32_t frames,
                                  uint8_t alpha) const;

    HWND getWindow() const noexcept { return window; }
    int32_t getX() const noexcept { return x; }
    int32_t getY() const noexcept { return y; }
    int32_t getWidth() const noexcept { return width; }
    int32_t getHeight() const noexcept { return height; }

    // Marks the window for repainting without erasing; `now` paints at once.
    void invalidate(bool now) const;

    // The object behind a control window, from its user data.
    template <class T>
    static T* objectOf(HWND hwnd) {
        return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }

protected:
    // Base window destruction: the window goes, the class with its last window.
    void destroyBaseWindow();

    void attachToWindow() { SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this)); }
    // A new window: the object becomes its user data, and it paints at once.
    void showFirstPaint() {
        attachToWindow();
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    }

    HINSTANCE instance = nullptr;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    HWND window = nullptr;
    HWND parent = nullptr;
    char className[261] = {};
};

// The window procedure of a control that only paints (lamps, digits,
// displays): WM_PAINT into wParam's context or between BeginPaint and
// EndPaint, an erase that does nothing (the control covers its whole area),
// everything else, and every message of a window without its object, to the
// default procedure.
template <class T, void (T::*Paint)(HDC)>
LRESULT CALLBACK paintOnlyWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    T* self = CSkinControl::objectOf<T>(hwnd);
    if (self && self->getWindow() == hwnd) {
        if (message == WM_PAINT) {
            PaintTarget target(hwnd, wParam);
            (self->*Paint)(target.dc());
            return 1;
        }
        if (message == WM_ERASEBKGND) return 1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
