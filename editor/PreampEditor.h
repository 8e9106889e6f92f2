#pragma once
// The plug-in's editor: one fixed-size child window of the host's window,
// painted from the face picture, with 37 skin controls over it and a 33 ms
// timer that moves values between the controls and the plug-in's port.
//
// Threads: construction where the plug-in is made; getRect, open, close, the
// window procedure and the timer on the host's user-interface thread. The
// refresh takes editorLock only with an attempt, a button command holds it
// throughout; close and effectClosing wait for both. The port's locks are
// taken one at a time.
#include <atomic>
#include <cstdint>

#include "editor/UpdateCheck.h"
#include "editor/Win32.h"
#include "editor/controls/CDashKnob.h"
#include "editor/controls/CLed7Seg.h"
#include "editor/controls/CLedButton.h"
#include "editor/controls/CLedIcon.h"
#include "editor/controls/CScopeXY.h"
#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/graphics/ResponseCurves.h"
#include "base/Lock.h"
#include "plugin/EditorPort.h"
#include "vst/AudioEffect.h"

// The update check finished (sent by the check thread to the editor window).
constexpr UINT WM_UPDATE_RESULT = WM_USER + 2;

// The module the editor's window classes and pictures belong to; recorded by
// the library's entry point.
void setModuleInstance(HINSTANCE instance) noexcept;
HINSTANCE moduleInstance() noexcept;

class PreampEditor : public AEffEditor, public PortUser {
public:
    // Registers itself with `owner` through setEditor.
    PreampEditor(AudioEffect& owner, EditorPort& port);
    ~PreampEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;

    // The plug-in is going away: waits out a refresh or command in progress;
    // afterwards the editor no longer uses the port.
    void effectClosing() override;

    void paintBackground(HDC target);
    void applyVisibility();
    void selectOversampling(int32_t choice);
    void refresh();
    void showParameterValue(int32_t v);
    // Renders aboutImage for the About panel; status 0 same version, 1 other, else unknown.
    void drawAboutPanel(int32_t status);

    HWND getWindow() const noexcept { return window; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleCommand(WPARAM command, LPARAM newState);
    void showUpdateResult(int32_t version);
    void startLearning();
    void updateResponseCurves();
    void updateLevelPlot(const LevelPair* pairs);
    void setDigitMasks(const ReadoutMasks& masks);

    // Controls, constructed in this order: buttons, knobs, digits, indicators, displays.
    CLedButton buttons[kButtonCount];
    CDashKnob knobs[kKnobCount];
    CLed7Seg digits[kDigitCount];
    CLedIcon indicators[kIndicatorCount];
    CScopeXY displays[2];

    ERect editorRect = {0, 0, 0, 0};
    HBITMAP background = nullptr;
    HBITMAP aboutImage = nullptr;
    bool aboutMode = false;
    RECT clientRect = {0, 0, 0, 0};
    CSkinControl* controls[kControlCount] = {};
    uint8_t visibility[kControlCount] = {};
    UpdateChecker updateRequest;  // the About panel's check; stopped by close
    int32_t tickCount = 0;
    UINT_PTR timerId = 0;
    HWND window = nullptr;
    Lock editorLock;
    std::atomic<bool> effectGone{false};
    EditorPort& port;
    ResponseCurves curves;
    bool curvesKept = false;   // curves holds computed curves
    bool curvesShown = false;  // and the response display of this window shows them
    LevelPair ringCopy[kLevelPairs] = {};

    static int32_t classRegistrations;
};
