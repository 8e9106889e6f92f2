#pragma once
// The plug-in's editor: one child window of the host's window, painted from
// the face picture, with 37 skin controls over it as Win32 child windows and
// a 33 ms timer running the editor core's refresh. The face and every control
// are drawn at the scale chosen from the user's setting, the host's word and
// the DPI of the host's window (GetDpiForWindow, where the system has it);
// a new word or DPI while open asks the host for the new size and builds the
// controls again at the new scale.
//
// Threads: construction where the plug-in is made; size, open, close, the
// host's scale, the window procedure and the timer on the host's
// user-interface thread. The core's lock keeps close and effectClosing from
// overtaking a refresh or a command.
#include <atomic>
#include <cstdint>
#include <optional>

#include "base/Win32.h"
#include "contract/EditorPort.h"
#include "contract/EditorWindow.h"
#include "editor/controls/CDashKnob.h"
#include "editor/controls/CLed7Seg.h"
#include "editor/controls/CLedButton.h"
#include "editor/controls/CLedIcon.h"
#include "editor/controls/CScopeXY.h"
#include "editor/core/EditorCore.h"
#include "editor/core/HostScale.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/win32/UpdateCheck.h"

// The update check finished (sent by the check thread to the editor window).
constexpr UINT WM_UPDATE_RESULT = WM_USER + 2;

// The module the editor's window classes and pictures belong to; recorded by
// the library's entry point.
void setModuleInstance(HINSTANCE instance) noexcept;
HINSTANCE moduleInstance() noexcept;

class PreampEditor final : public EditorWindow, private EditorView {
public:
    explicit PreampEditor(EditorPort& port);
    ~PreampEditor() override;

    // The face's size at the scale chosen now (before the open, without the
    // screen's DPI unless an earlier open learnt it); 0 x 0 without a face.
    EditorSize size() const override;
    // The host's display means nothing on Windows. A scale first learnt
    // here (the parent's DPI) is asked of the host.
    bool open(void* parentWindow, void* hostDisplay) override;
    void close() override;
    // The window's own timer runs the refresh.
    void idle() override {}

    // The plug-in is going away: waits out a refresh or command in progress;
    // afterwards the editor no longer uses the port.
    void effectClosing() override;
    void setHostScale(double factor) override;
    void setHost(EditorHost* newHost) override { hostScale.setHost(newHost); }
    UiScale scale() const noexcept { return shownScale; }

    void paintBackground(HDC target);
    void applyVisibility();
    // Renders aboutImage for the About panel; status 0 same version, 1 other, else unknown.
    void drawAboutPanel(int32_t status);

    HWND getWindow() const noexcept { return window; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void showUpdateResult(int32_t version);
    void paintPicture(HDC target, HBITMAP picture, const RECT& area);

    UiScale wanted() const;
    // Goes to the scale wanted now, asking the host unless it knows it.
    UiScale settle(bool hostKnowsWanted);
    // The face picture at `s` (another one kept when it cannot be had).
    void loadFace(UiScale s);
    void createControls();
    // The scale wanted now, while open: the host asked, the controls again.
    void rescale();

    // EditorView
    void repaint(int32_t slot, bool now) override;
    bool shown(int32_t slot) override;
    ScopeRaster& raster(int32_t display) override;
    bool commitRaster(int32_t display) override;
    void aboutModeChanged(bool on, bool byButton) override;

    // Controls, constructed in this order: buttons, knobs, digits, indicators, displays.
    CLedButton buttons[kButtonCount];
    CDashKnob knobs[kKnobCount];
    CLed7Seg digits[kDigitCount];
    CLedIcon indicators[kIndicatorCount];
    CScopeXY displays[2];

    EditorSize faceSize;         // of the face picture loaded
    bool hasFace = false;        // the module has a face picture
    HBITMAP background = nullptr;  // the face picture at faceScale
    UiScale faceScale = kUiScale1x;
    int32_t aboutStatus = -1;    // the About panel's status line
    HBITMAP aboutImage = nullptr;
    RECT clientRect = {0, 0, 0, 0};
    CSkinControl* controls[kControlCount] = {};
    uint8_t visibility[kControlCount] = {};
    UpdateChecker updateRequest;  // the About panel's check; stopped by close
    UINT_PTR timerId = 0;
    HWND window = nullptr;
    HWND parent = nullptr;
    EditorCore core;

    HostScale hostScale;
    std::optional<double> screenFactor;  // the parent's DPI / 96, once an open learnt it
    UiScale shownScale = kUiScale1x;     // while open

    static int32_t classRegistrations;
};
