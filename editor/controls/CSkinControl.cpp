/*
 * Carries the life of a control's window and the composition of its picture. createWindow
 * registers the window class on demand and counts the window; destroyBaseWindow takes it off the
 * count and unregisters the class at zero. The count belongs to the derived class, so its controls
 * share it. ComposeOverBackground builds the bitmaps the controls paint from, and PaintTarget
 * finds the context to paint into.
 */
#include "editor/controls/CSkinControl.h"

#include <cstring>

// The class name is the module's file name plus the control's suffix: C:\Plugins\Amp.dll and
// CLedIconWindowClass give Amp.dllCLedIconWindowClass. Modules with different file names so get
// separate classes.
void CSkinControl::registerClass() {
    className[0] = 0;
    char path[261] = {};
    const DWORD n = GetModuleFileNameA(instance, path, 260);
    path[n < 260 ? n : 260] = 0;
    if (const char* slash = std::strrchr(path, '\\')) {
        std::strncpy(className, slash + 1, sizeof className - 1);
        className[sizeof className - 1] = 0;
    }
    const size_t used = std::strlen(className);
    std::strncat(className, windowClassSuffix(), sizeof className - 1 - used);

    WNDCLASSEXA existing = {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(instance, className, &existing)) return;

    // A class about to be registered has no windows yet, so a count left from earlier is dropped.
    liveWindowCount() = 0;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = windowProcedure();
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
}

HWND CSkinControl::createWindow(int32_t left, int32_t top) {
    registerClass();
    x = left;
    y = top;
    // Until showFirstPaint stores the object in the window's user data, paintOnlyWindowProc hands
    // this window's messages to the default procedure.
    window = CreateWindowExA(0, className, className, WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                             instance, this);
    if (window) ++liveWindowCount();
    return window;
}

void CSkinControl::destroyBaseWindow() {
    if (!window) return;
    // A window that went with its parent leaves a dead handle, which the
    // system may since have given to another window: only our own goes.
    if (IsWindow(window) && objectOf<CSkinControl>(window) == this) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);  // no messages reach the object any more
        DestroyWindow(window);
    }
    window = nullptr;
    int32_t& count = liveWindowCount();
    // The count drops even if the window already went with its parent, because createWindow
    // counted it. This follows DestroyWindow, as a class cannot be unregistered while a window of
    // it exists.
    if (count > 0) --count;
    if (count == 0) UnregisterClassA(className, instance);
}

void CSkinControl::invalidate(bool now) const {
    if (!window) return;
    InvalidateRect(window, nullptr, FALSE);
    if (now) UpdateWindow(window);
}

HBITMAP CSkinControl::ComposeOverBackground(HBITMAP background, HBITMAP image, int32_t sx, int32_t sy,
                                            int32_t frames, uint8_t alpha) const {
    if (width <= 0 || height <= 0 || frames <= 0) return nullptr;
    HDC windowDC = GetDC(parent);
    HDC target = CreateCompatibleDC(windowDC);
    HDC source = CreateCompatibleDC(windowDC);
    HBITMAP result = CreateCompatibleBitmap(windowDC, width, height * frames);
    ReleaseDC(parent, windowDC);
    if (target && source && result) {
        HGDIOBJ targetInitial = SelectObject(target, result);
        HGDIOBJ sourceInitial = GetCurrentObject(source, OBJ_BITMAP);
        if (background) {
            SelectObject(source, background);
            for (int32_t k = 0; k < frames; ++k) BitBlt(target, 0, k * height, width, height, source, sx, sy, SRCCOPY);
        }
        BITMAP info;
        if (image && GetObjectA(image, sizeof info, &info) == sizeof info) {
            // An image drawn at a scale may be a pixel larger than the control's area.
            const int32_t pitch = (info.bmHeight < 0 ? -info.bmHeight : info.bmHeight) / frames;
            SelectObject(source, image);
            const BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
            // With height 20 and 4 frames, an image 82 rows high has pitch 20 and is blended in
            // one go, its last 2 rows unused. At 84 rows the pitch is 21, so frame k is taken from
            // row 21 * k. A smaller image is skipped, leaving the background alone.
            if (pitch == height && info.bmWidth >= width) {
                AlphaBlend(target, 0, 0, width, height * frames, source, 0, 0, width, height * frames, blend);
            } else if (pitch >= height && info.bmWidth >= width) {
                for (int32_t k = 0; k < frames; ++k)
                    AlphaBlend(target, 0, k * height, width, height, source, 0, k * pitch, width, height, blend);
            }
        }
        SelectObject(source, sourceInitial);
        // The result must leave the context before the caller can select it elsewhere, read it
        // with GetDIBits or delete it.
        SelectObject(target, targetInitial);
    } else if (result) {
        DeleteObject(result);
        result = nullptr;
    }
    if (source) DeleteDC(source);
    if (target) DeleteDC(target);
    return result;
}

PaintTarget::PaintTarget(HWND window, WPARAM wParam) : window_(window), dc_(reinterpret_cast<HDC>(wParam)) {
    if (!dc_) {
        dc_ = BeginPaint(window_, &ps_);
        begun_ = true;
    }
}

PaintTarget::~PaintTarget() {
    // EndPaint pairs with BeginPaint only; a context that came in wParam stays with its sender.
    if (begun_) EndPaint(window_, &ps_);
}
