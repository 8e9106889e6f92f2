#include "editor/win32/PreampEditor.h"

#include <algorithm>
#include <iterator>

#include "editor/core/AboutPanel.h"
#include "editor/core/FacePainter.h"
#include "editor/core/UiScaleChoice.h"
#include "editor/graphics/KnobGeometry.h"
#include "editor/graphics/LedButtonLogic.h"
#include "editor/win32/PngResource.h"

namespace {

constexpr char kEditorClassName[] = "QenFerrotoneDornWndClass";
constexpr char kEditorTitle[] = "FerrotoneDornWnd";

// Sent to a child window after its parent's DPI changed (the host window
// moved to another screen).
constexpr UINT kDpiChangedAfterParent = 0x02E3;
constexpr double kDpiAt1x = 96.0;

// The DPI of `window` where the system says it (Windows 10 1607 on); 96
// elsewhere, where a host that is not aware of the screen's scale has the
// system stretch its windows.
UINT dpiOf(HWND window) {
    using GetDpiForWindowProc = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpi && window ? getDpi(window) : 0;
    return dpi ? dpi : 96;
}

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

    // Decoded at the open, at the scale then chosen.
    hasFace = FindResourceA(instance, MAKEINTRESOURCEA(kBackgroundImageId), "PNG") != nullptr;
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

EditorSize PreampEditor::size() const {
    if (!hasFace) return {0, 0};
    return hostScale.answer(window ? shownScale : wanted());
}

UiScale PreampEditor::wanted() const {
    // The user's setting from the process's environment, as the system gave it.
    char setting[32] = {};
    const DWORD n = GetEnvironmentVariableA(kUiScaleVariable, setting, sizeof setting);
    const bool usable = n > 0 && n < sizeof setting;
    return chooseUiScale({usable ? setting : nullptr, hostScale.word(), screenFactor});
}

UiScale PreampEditor::settle(bool hostKnowsWanted) {
    return hostScale.settle(wanted(), hostKnowsWanted, [&]() -> std::optional<EditorSize> {
        RECT room;
        if (!parent || !GetClientRect(parent, &room)) return std::nullopt;
        return EditorSize{room.right, room.bottom};
    });
}

void PreampEditor::loadFace(UiScale s) {
    if (background && faceScale == s) return;
    HBITMAP face = nullptr;
    {
        ComScope com;  // the decoder needs COM on this thread
        face = LoadPngResource(moduleInstance(), scaledImageId(kBackgroundImageId, s));
    }
    int w = 0, h = 0;
    if (!bitmapSize(face, w, h) || w != editorWidthAt(s) || h != editorHeightAt(s)) {
        if (face) DeleteObject(face);
        if (background || s == kUiScale1x) return;  // the one there stays
        loadFace(kUiScale1x);
        return;
    }
    if (background) DeleteObject(background);
    background = face;
    faceScale = s;
    faceSize = {w, h};
    clientRect = {0, 0, w, h};
    if (aboutImage) DeleteObject(aboutImage);  // drawn again at the new size
    aboutImage = nullptr;
}

void PreampEditor::createControls() {
    const HINSTANCE instance = moduleInstance();
    const UiScale s = faceScale;
    ComScope com;  // the opening thread may not be the constructing one
    for (int32_t slot : kOpenOrder) {
        const PixelArea area = controlArea(slot, s);
        if (slot < kKnobCount) {
            const KnobLayout& k = kKnobLayout[slot];
            knobs[slot].create(instance, window, background,
                               scaledKnob(k.centreX, k.centreY, k.innerRadius, k.outerRadius, s), s, k.defaultValue);
        } else if (slot >= kFirstButtonSlot && slot < kFirstButtonSlot + kButtonCount) {
            const ButtonLayout& b = kButtonLayout[slot - kFirstButtonSlot];
            buttons[slot - kFirstButtonSlot].create(instance, window, background, area, scaledImageId(b.imageId, s),
                                                    slot);
        } else if (slot >= kFirstIndicatorSlot) {
            const IndicatorLayout& l = kIndicatorLayout[slot - kFirstIndicatorSlot];
            indicators[slot - kFirstIndicatorSlot].create(instance, window, background, scaledImageId(l.imageId, s),
                                                          area);
        } else if (slot >= kFirstDigitSlot && slot < kFirstDigitSlot + kDigitCount) {
            const DigitLayout& d = kDigitLayout[slot - kFirstDigitSlot];
            digits[slot - kFirstDigitSlot].create(instance, window, background, d.imageId, area, s);
        } else {
            const DisplayLayout& d = kDisplayLayout[slot - kResponseDisplaySlot];
            displays[slot - kResponseDisplaySlot].create(instance, window, background, scaledImageId(d.imageId, s),
                                                         area, deviceEdge(d.innerWidth, s),
                                                         deviceEdge(d.innerHeight, s), d.fade, uiScaleFactor(s));
        }
    }
}

bool PreampEditor::open(void* parentWindow, void*) {
    if (!parentWindow) return false;
    // A second open without close replaces the window; after a host window
    // destroyed without a close, the controls still hold their dead windows.
    close();
    core.opened();
    parent = static_cast<HWND>(parentWindow);
    screenFactor = dpiOf(parent) / kDpiAt1x;
    shownScale = kUiScale1x;
    if (hasFace) {
        const UiScale w = wanted();
        shownScale = settle(hostScale.told() == w);
        loadFace(shownScale);
        shownScale = faceScale;
    }
    window = CreateWindowExA(0, kEditorClassName, kEditorTitle, WS_CHILD, 0, 0, faceSize.width, faceSize.height,
                             parent, nullptr, moduleInstance(), nullptr);
    if (!window) {
        close();
        return false;
    }
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    createControls();

    ShowWindow(window, SW_SHOW);
    applyVisibility();  // before the refresh: a close in About mode left the knobs hidden, and unread
    core.refresh();
    InvalidateRect(window, nullptr, FALSE);
    timerId = SetTimer(window, kEditorTimerId, kEditorTimerPeriodMs, nullptr);
    return true;
}

void PreampEditor::setHostScale(double factor) {
    if (hostScale.hear(factor)) rescale();
}

void PreampEditor::rescale() {
    // A word the host sends while it is being asked is only kept: no request inside a request.
    if (!window || !hasFace || hostScale.asking() || wanted() == shownScale) return;
    const UiScale s = settle(false);
    if (s == shownScale) return;
    for (CSkinControl* c : controls) c->destroyWindow();
    loadFace(s);
    shownScale = faceScale;
    SetWindowPos(window, nullptr, 0, 0, faceSize.width, faceSize.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The knobs keep what they show (a new knob window starts empty); a
    // drag does not go on in the new window.
    KnobState kept[kKnobCount];
    std::copy(std::begin(core.knobs), std::end(core.knobs), kept);
    createControls();
    for (int32_t k = 0; k < kKnobCount; ++k) {
        core.knobs[k] = kept[k];
        core.knobs[k].dragAnchor = -1;
    }
    core.displaysRebuilt();
    applyVisibility();
    if (core.aboutMode()) drawAboutPanel(aboutStatus);
    core.refresh();
    InvalidateRect(window, nullptr, FALSE);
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
    parent = nullptr;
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
    aboutStatus = status;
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

    // GDI fonts at the rows' sizes at the face's scale: small and large.
    HFONT fonts[2] = {};
    for (const AboutRow& row : kAboutRows) {
        HFONT& f = fonts[row.large ? 1 : 0];
        if (!f)
            f = CreateFontA(-aboutPixelSize(row, faceScale), 0, 0, 0, 900, FALSE, FALSE, FALSE, ANSI_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS | DEFAULT_PITCH,
                            nullptr);
    }
    if (fonts[0] && fonts[1]) {
        AboutLines lines;
        aboutLines(lines, status, "Win64");
        HGDIOBJ fontInitial = SelectObject(panel, fonts[0]);
        SetTextAlign(panel, TA_LEFT | TA_TOP);
        SetBkMode(panel, TRANSPARENT);
        for (int32_t i = 0; i < kAboutRowCount; ++i) {
            const AboutRow& row = kAboutRows[i];
            const PixelArea a = aboutRowArea(row, faceScale);
            RECT r = {a.x, a.y, a.x + a.width, a.y + a.height};
            SelectObject(panel, fonts[row.large ? 1 : 0]);
            SetTextColor(panel, RGB((row.colour >> 16) & 0xFF, (row.colour >> 8) & 0xFF, row.colour & 0xFF));
            UINT format = DT_CENTER | DT_NOPREFIX | (row.wordBreak ? DT_WORDBREAK : 0);
            DrawTextExA(panel, const_cast<char*>(lines.text[i]), -1, &r, format, nullptr);
        }
        SelectObject(panel, fontInitial);
    }
    for (HFONT f : fonts)
        if (f) DeleteObject(f);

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
    case kDpiChangedAfterParent:
        // The host's window went to a screen of another scale.
        self->screenFactor = dpiOf(GetParent(hwnd)) / kDpiAt1x;
        self->rescale();
        return 0;
    case WM_UPDATE_RESULT:
        // Only the current check's answer counts: lParam carries its ticket.
        if (self->updateRequest.isCurrent(lParam)) self->showUpdateResult(static_cast<int32_t>(wParam));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
