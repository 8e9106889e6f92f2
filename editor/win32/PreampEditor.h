#pragma once
// The plug-in's editor: one fixed-size child window of the host's window,
// painted from the face picture, with 37 skin controls over it as Win32 child
// windows and a 33 ms timer running the editor core's refresh.
//
// Threads: construction where the plug-in is made; size, open, close, the
// window procedure and the timer on the host's user-interface thread. The
// core's lock keeps close and effectClosing from overtaking a refresh or a
// command.
#include <atomic>
#include <cstdint>

#include "base/Win32.h"
#include "contract/EditorPort.h"
#include "contract/EditorWindow.h"
#include "editor/controls/CDashKnob.h"
#include "editor/controls/CLed7Seg.h"
#include "editor/controls/CLedButton.h"
#include "editor/controls/CLedIcon.h"
#include "editor/controls/CScopeXY.h"
#include "editor/core/EditorCore.h"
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

    // The face picture's size.
    EditorSize size() const override { return faceSize; }
    // The host's display means nothing on Windows.
    bool open(void* parentWindow, void* hostDisplay) override;
    void close() override;
    // The window's own timer runs the refresh.
    void idle() override {}

    // The plug-in is going away: waits out a refresh or command in progress;
    // afterwards the editor no longer uses the port.
    void effectClosing() override;

    void paintBackground(HDC target);
    void applyVisibility();
    // Renders aboutImage for the About panel; status 0 same version, 1 other, else unknown.
    void drawAboutPanel(int32_t status);

    HWND getWindow() const noexcept { return window; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void showUpdateResult(int32_t version);
    void paintPicture(HDC target, HBITMAP picture, const RECT& area);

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

    EditorSize faceSize;
    HBITMAP background = nullptr;
    HBITMAP aboutImage = nullptr;
    RECT clientRect = {0, 0, 0, 0};
    CSkinControl* controls[kControlCount] = {};
    uint8_t visibility[kControlCount] = {};
    UpdateChecker updateRequest;  // the About panel's check; stopped by close
    UINT_PTR timerId = 0;
    HWND window = nullptr;
    EditorCore core;

    static int32_t classRegistrations;
};
