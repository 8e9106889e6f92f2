#pragma once
// The editor's behaviour, the same on every window system: the state of the
// 37 controls, their gestures, the commands of the buttons, About mode and
// the 33 ms refresh that moves values between the controls and the port.
// A platform layer shows the state and tells the core what the user did;
// the core tells it what to repaint through EditorView.
//
// Threads: the host's user-interface thread, except effectClosing (any
// thread). The refresh takes the lock only with an attempt, a command holds
// it throughout; effectClosing and waitForRefresh wait for both.
#include <atomic>
#include <cstdint>

#include "base/Lock.h"
#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/graphics/ResponseCurves.h"
#include "editor/graphics/ScopeRaster.h"
#include "contract/EditorPort.h"

// A knob's value 0..100 (-1 none yet), what was last painted, what the
// refresh last put in or sent (a value that differs is the user's move),
// and the drag in progress.
struct KnobState {
    int32_t value = -1;
    int32_t paintedValue = -1;
    int32_t refreshedValue = -1;
    int32_t dragAnchor = -1;
};

// Knob gestures; y is the pointer row in any fixed coordinate system. A
// control-click sets the knob's default, Shift drags finely.
void knobPress(KnobState& knob, int32_t defaultValue, int32_t y, bool control);
void knobMove(KnobState& knob, int32_t y, bool fine);
inline void knobRelease(KnobState& knob) { knob.dragAnchor = -1; }
void knobWheel(KnobState& knob, int32_t wheelDelta);

// What the core needs of the platform's controls.
class EditorView {
public:
    // Marks control `slot` for repainting; `now` paints it at once.
    virtual void repaint(int32_t slot, bool now) = 0;
    // Whether control `slot` exists and is shown (a hidden knob never
    // paints, so it could never settle).
    virtual bool shown(int32_t slot) = 0;
    // The working raster of display 0 (response) or 1 (level plot), and the
    // commit that shows it; commit answers whether it did.
    virtual ScopeRaster& raster(int32_t display) = 0;
    virtual bool commitRaster(int32_t display) = 0;
    // About mode was entered (true) or left (false); `byButton` when the
    // ABOUT button did it rather than a click on the panel.
    virtual void aboutModeChanged(bool on, bool byButton) = 0;

protected:
    ~EditorView() = default;
};

class EditorCore {
public:
    EditorCore(EditorPort& port, EditorView& view) : port(port), view(view) {}
    EditorCore(const EditorCore&) = delete;
    EditorCore& operator=(const EditorCore&) = delete;

    // A new window: no About panel, the knobs and the kept curves taken up
    // again at the first refresh.
    void opened();
    // One tick of the refresh (nothing in About mode).
    void refresh();
    // The platform made its displays again (at another scale): the curves
    // kept are drawn into the new response raster now, under the About
    // panel too.
    void displaysRebuilt();
    // Button slot `slot` was pressed or released; a press may run its command.
    void pressButton(int32_t slot);
    void releaseButton(int32_t slot);
    // A click on the About panel: back to the controls.
    void leaveAbout();

    // The command of button `slot`, which now shows `newState` (a press
    // has already stepped it).
    void command(int32_t slot, int32_t newState);

    // The plug-in is going away: waits out a refresh or command in progress;
    // afterwards the core no longer uses the port.
    void effectClosing();
    // Waits out a refresh or command in progress (the window is closing).
    void waitForRefresh();

    bool aboutMode() const noexcept { return about; }
    // Lit or dark, keeping the held bit; repaints at once on a change.
    void setButtonState(int32_t slot, int32_t state);
    void setButtonLit(int32_t slot, bool lit);

    KnobState knobs[kKnobCount];
    int32_t buttonStates[kButtonCount] = {};
    int32_t segmentMasks[kDigitCount] = {};
    int32_t brightness[kIndicatorCount] = {};

private:
    void selectOversampling(int32_t choice);
    void setDigitMasks(const ReadoutMasks& masks);
    void showParameterValue(int32_t v) { setDigitMasks(readoutMasks(v)); }
    void updateResponseCurves();

    EditorPort& port;
    EditorView& view;
    Lock lock;
    std::atomic<bool> effectGone{false};
    bool about = false;
    int32_t tickCount = 0;
    ResponseCurves curves;
    bool curvesKept = false;   // curves holds computed curves
    bool curvesShown = false;  // and the response display of this window shows them
    LevelPair ringCopy[kLevelPairs] = {};
};
