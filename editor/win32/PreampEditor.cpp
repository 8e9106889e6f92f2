#include "editor/win32/PreampEditor.h"

#include "editor/core/AboutPanel.h"
#include "editor/graphics/LedButtonLogic.h"
#include "editor/win32/PngResource.h"

namespace {

constexpr char kEditorClassName[] = "QenFerrotoneDornWndClass";
constexpr char kEditorTitle[] = "FerrotoneDornWnd";

std::atomic<HINSTANCE> recordedInstance{nullptr};

// Guards the editor class's registration count.
Lock& registrationLock() {
    static Lock lock;
    return lock;
}

}  // namespace

void setModuleInstance(HINSTANCE instance) noexcept { recordedInstance.store(instance); }

HINSTANCE moduleInstance() noexcept {
    HINSTANCE instance = recordedInstance.load();
    if (!instance) {
        // Not recorded (linked into a program): the module holding this code.
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&moduleInstance), &self);
        instance = self;
    }
    return instance;
}

int32_t PreampEditor::classRegistrations = 0;

PreampEditor::PreampEditor(EditorPort& port) : core(port, *this) {
    for (uint8_t& v : visibility) v = SW_SHOW;
    for (int32_t i = 0; i < kKnobCount; ++i) {
        controls[i] = &knobs[i];
        knobs[i].bind(core.knobs[i]);
    }
    for (int32_t i = 0; i < kButtonCount; ++i) {
        controls[kFirstButtonSlot + i] = &buttons[i];
        buttons[i].bind(core.buttonStates[i]);
    }
    for (int32_t i = 0; i < kDigitCount; ++i) {
        controls[kFirstDigitSlot + i] = &digits[i];
        digits[i].bind(core.segmentMasks[i]);
    }
    controls[kResponseDisplaySlot] = &displays[0];
    controls[kLevelDisplaySlot] = &displays[1];
    for (int32_t i = 0; i < kIndicatorCount; ++i) {
        controls[kFirstIndicatorSlot + i] = &indicators[i];
        indicators[i].bind(core.brightness[i]);
    }

    const HINSTANCE instance = moduleInstance();
    {
        // Hosts may create instances on several threads at once.
        LockGuard hold(registrationLock());
        if (classRegistrations == 0) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = windowProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            wc.lpszClassName = kEditorClassName;
            RegisterClassA(&wc);
        }
        ++classRegistrations;
    }

    {
        ComScope com;  // the decoder needs COM on this thread
        background = LoadPngResource(instance, kBackgroundImageId);
    }
    int w = 0, h = 0;
    if (bitmapSize(background, w, h)) faceSize = {w, h};
    clientRect = {0, 0, faceSize.width, faceSize.height};
}

PreampEditor::~PreampEditor() {
    close();
    if (background) DeleteObject(background);
    if (aboutImage) DeleteObject(aboutImage);
    background = aboutImage = nullptr;
    {
        LockGuard hold(registrationLock());
        if (classRegistrations > 0 && --classRegistrations == 0) UnregisterClassA(kEditorClassName, moduleInstance());
    }
    // The controls go with the members: displays, indicators, digits, knobs, buttons.
}

void PreampEditor::effectClosing() { core.effectClosing(); }

bool PreampEditor::open(void* parentWindow, void*) {
    if (!parentWindow) return false;
    // A second open without close replaces the window; after a host window
    // destroyed without a close, the controls still hold their dead windows.
    close();
    core.opened();
    const HINSTANCE instance = moduleInstance();
    window = CreateWindowExA(0, kEditorClassName, kEditorTitle, WS_CHILD, 0, 0, faceSize.width, faceSize.height,
                             static_cast<HWND>(parentWindow), nullptr, instance, nullptr);
    if (!window) {
        close();
        return false;
    }
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    {
        ComScope com;  // the opening thread may not be the constructing one
        for (int32_t slot : kOpenOrder) {
            if (slot < kKnobCount) {
                const KnobLayout& k = kKnobLayout[slot];
                knobs[slot].create(instance, window, background, k.centreX, k.centreY, k.innerRadius,
                                   k.outerRadius, k.defaultValue);
            } else if (slot >= kFirstButtonSlot && slot < kFirstButtonSlot + kButtonCount) {
                const ButtonLayout& b = kButtonLayout[slot - kFirstButtonSlot];
                buttons[slot - kFirstButtonSlot].create(instance, window, background, b.x, b.y, b.imageId, slot);
            } else if (slot >= kFirstIndicatorSlot) {
                const IndicatorLayout& l = kIndicatorLayout[slot - kFirstIndicatorSlot];
                indicators[slot - kFirstIndicatorSlot].create(instance, window, background, l.imageId, l.x);
            } else if (slot >= kFirstDigitSlot && slot < kFirstDigitSlot + kDigitCount) {
                const DigitLayout& d = kDigitLayout[slot - kFirstDigitSlot];
                digits[slot - kFirstDigitSlot].create(instance, window, background, d.imageId, d.x);
            } else {
                const DisplayLayout& d = kDisplayLayout[slot - kResponseDisplaySlot];
                displays[slot - kResponseDisplaySlot].create(instance, window, background, d.imageId, d.x, d.y,
                                                             d.innerWidth, d.innerHeight, d.fade);
            }
        }
    }

    ShowWindow(window, SW_SHOW);
    applyVisibility();  // before the refresh: a close in About mode left the knobs hidden, and unread
    core.refresh();
    InvalidateRect(window, nullptr, FALSE);
    timerId = SetTimer(window, kEditorTimerId, kEditorTimerPeriodMs, nullptr);
    return true;
}

void PreampEditor::close() {
    updateRequest.stop();  // bounded: the check never waits for this thread
    if (window) {
        if (timerId) KillTimer(window, kEditorTimerId);
        // No timer tick or command reaches this object from now on, even
        // when the window belongs to another thread.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    }
    timerId = 0;
    core.waitForRefresh();
    for (CSkinControl* c : controls) c->destroyWindow();
    if (window) {
        // Another thread's window cannot be destroyed from here: its own
        // thread does it on WM_CLOSE.
        if (!DestroyWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
        window = nullptr;
    }
}

void PreampEditor::paintBackground(HDC given) {
    if (!window) return;
    PaintTarget target(window, reinterpret_cast<WPARAM>(given));
    RECT clip;
    if (!target.dc() || GetClipBox(target.dc(), &clip) == ERROR) return;
    paintPicture(target.dc(), core.aboutMode() && aboutImage ? aboutImage : background, clip);
}

void PreampEditor::paintPicture(HDC target, HBITMAP picture, const RECT& area) {
    if (!picture || !target) return;
    HDC source = CreateCompatibleDC(target);
    if (!source) return;
    HGDIOBJ initial = SelectObject(source, picture);
    BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, source, area.left,
           area.top, SRCCOPY);
    SelectObject(source, initial);
    DeleteDC(source);
}

void PreampEditor::applyVisibility() {
    for (int32_t i = 0; i < kControlCount; ++i) {
        visibility[i] = core.aboutMode() ? SW_HIDE : SW_SHOW;
        if (HWND w = controls[i]->getWindow()) ShowWindow(w, visibility[i]);
    }
}

void PreampEditor::repaint(int32_t slot, bool now) {
    if (slot >= 0 && slot < kControlCount) controls[slot]->invalidate(now);
}

bool PreampEditor::shown(int32_t slot) {
    return slot >= 0 && slot < kControlCount && visibility[slot] != 0 && controls[slot]->getWindow();
}

ScopeRaster& PreampEditor::raster(int32_t display) { return displays[display != 0 ? 1 : 0].raster; }

bool PreampEditor::commitRaster(int32_t display) { return displays[display != 0 ? 1 : 0].commitFrame(); }

void PreampEditor::aboutModeChanged(bool on, bool byButton) {
    if (on) drawAboutPanel(-1);
    if (byButton && !updateRequest.running()) updateRequest.start(window, WM_UPDATE_RESULT);
    applyVisibility();
    InvalidateRect(window, nullptr, FALSE);
}

void PreampEditor::showUpdateResult(int32_t version) {
    if (!core.aboutMode()) return;  // the panel was left meanwhile
    if (version != 0) drawAboutPanel(version == productData().version ? 0 : 1);
    InvalidateRect(window, nullptr, FALSE);
}

void PreampEditor::drawAboutPanel(int32_t status) {
    if (!window) return;
    const int w = faceSize.width;
    const int h = faceSize.height;
    if (w <= 0 || h <= 0) return;
    HDC screen = GetDC(window);
    if (!screen) return;
    HDC panel = CreateCompatibleDC(screen);
    HDC scratch = CreateCompatibleDC(screen);
    if (!aboutImage) aboutImage = CreateCompatibleBitmap(screen, w, h);
    HBITMAP temporary = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(window, screen);
    if (!panel || !scratch || !aboutImage || !temporary) {
        if (panel) DeleteDC(panel);
        if (scratch) DeleteDC(scratch);
        if (temporary) DeleteObject(temporary);
        return;
    }
    HGDIOBJ panelInitial = SelectObject(panel, aboutImage);
    HGDIOBJ scratchInitial = SelectObject(scratch, temporary);

    paintPicture(panel, background, clientRect);
    // Every control in its current state, painted through its own WM_PAINT.
    for (CSkinControl* c : controls) {
        HWND cw = c->getWindow();
        if (!cw) continue;
        SendMessageA(cw, WM_PAINT, reinterpret_cast<WPARAM>(scratch), 0);
        BitBlt(panel, c->getX(), c->getY(), c->getWidth(), c->getHeight(), scratch, 0, 0, SRCCOPY);
    }
    // Black at alpha 192 over all of it: 63/255 of the picture's brightness stays.
    FillRect(scratch, &clientRect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    BLENDFUNCTION dim = {AC_SRC_OVER, 0, 192, 0};
    AlphaBlend(panel, 0, 0, w, h, scratch, 0, 0, w, h, dim);

    HFONT small = CreateFontA(-kAboutSmallPixels, 0, 0, 0, 900, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS | DEFAULT_PITCH, nullptr);
    HFONT large = CreateFontA(-kAboutLargePixels, 0, 0, 0, 900, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS | DEFAULT_PITCH, nullptr);
    if (small && large) {
        AboutLines lines;
        aboutLines(lines, status, "Win64");
        HGDIOBJ fontInitial = SelectObject(panel, small);
        SetTextAlign(panel, TA_LEFT | TA_TOP);
        SetBkMode(panel, TRANSPARENT);
        for (int32_t i = 0; i < kAboutRowCount; ++i) {
            const AboutRow& row = kAboutRows[i];
            RECT r = {row.left, row.top, row.right, row.bottom};
            SelectObject(panel, row.large ? large : small);
            SetTextColor(panel, RGB((row.colour >> 16) & 0xFF, (row.colour >> 8) & 0xFF, row.colour & 0xFF));
            UINT format = DT_CENTER | DT_NOPREFIX | (row.wordBreak ? DT_WORDBREAK : 0);
            DrawTextExA(panel, const_cast<char*>(lines.text[i]), -1, &r, format, nullptr);
        }
        SelectObject(panel, fontInitial);
    }
    if (small) DeleteObject(small);
    if (large) DeleteObject(large);

    SelectObject(panel, panelInitial);
    SelectObject(scratch, scratchInitial);
    DeleteObject(temporary);
    DeleteDC(panel);
    DeleteDC(scratch);
}

LRESULT CALLBACK PreampEditor::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PreampEditor*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self || self->window != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: self->paintBackground(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
        if (wParam == kEditorTimerId) self->core.refresh();
        return 0;
    case WM_LBUTTONDOWN:
        self->core.leaveAbout();  // a click on the About panel returns to the controls
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SKIN_COMMAND:
        self->core.command(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        return 1;
    case WM_NCDESTROY:
        // Destroyed with the host's window before close: its handle and
        // timer are gone; close then only tears down the controls.
        self->window = nullptr;
        self->timerId = 0;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_UPDATE_RESULT:
        // Only the current check's answer counts: lParam carries its ticket.
        if (self->updateRequest.isCurrent(lParam)) self->showUpdateResult(static_cast<int32_t>(wParam));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
