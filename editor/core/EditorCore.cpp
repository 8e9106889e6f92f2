#include "editor/core/EditorCore.h"

#include <algorithm>

#include "editor/graphics/KnobGeometry.h"
#include "editor/graphics/LedButtonLogic.h"

namespace {

// The switch parameter a button sets, or kNoParameter.
ParamIndex switchParameterOf(int32_t slot) {
    const int32_t b = slot - kFirstButtonSlot;
    if (b < 0 || b >= kButtonCount) return kNoParameter;
    return kButtonLayout[b].parameter;
}

bool isButtonSlot(int32_t slot) { return slot >= kFirstButtonSlot && slot < kFirstButtonSlot + kButtonCount; }

// Guards a lock taken at the start of a refresh or a command.
class Unlock {
public:
    explicit Unlock(Lock& held) : held(held) {}
    ~Unlock() { held.unlock(); }
    Unlock(const Unlock&) = delete;
    Unlock& operator=(const Unlock&) = delete;

private:
    Lock& held;
};

}  // namespace

void knobPress(KnobState& k, int32_t defaultValue, int32_t y, bool control) {
    if (control) {
        k.value = knobLimit(defaultValue);
    } else if (k.dragAnchor == -1) {
        k.dragAnchor = knobDragAnchor(k.value, y);
    }
}

void knobMove(KnobState& k, int32_t y, bool fine) {
    if (k.dragAnchor != -1) knobDragValue(k.dragAnchor, y, fine, k.value);
}

void knobWheel(KnobState& k, int32_t wheelDelta) { k.value = knobWheelValue(k.value, wheelDelta); }

void EditorCore::opened() {
    for (KnobState& k : knobs) k = KnobState{};  // read from the port at the first refresh
    about = false;
    curvesShown = false;
    // A close in About mode leaves ABOUT lit; the editor opens without the panel.
    setButtonLit(kAboutSlot, false);
}

void EditorCore::effectClosing() {
    lock.lock();  // a refresh or command in progress finishes first
    effectGone.store(true);
    lock.unlock();
}

void EditorCore::waitForRefresh() {
    lock.lock();
    lock.unlock();
}

void EditorCore::setButtonState(int32_t slot, int32_t state) {
    if (!isButtonSlot(slot)) return;
    int32_t& s = buttonStates[slot - kFirstButtonSlot];
    if (s == state) return;
    s = state;
    view.repaint(slot, true);
}

void EditorCore::setButtonLit(int32_t slot, bool lit) {
    if (!isButtonSlot(slot)) return;
    setButtonState(slot, ledWithLit(buttonStates[slot - kFirstButtonSlot], lit));
}

void EditorCore::pressButton(int32_t slot) {
    if (!isButtonSlot(slot)) return;
    int32_t& s = buttonStates[slot - kFirstButtonSlot];
    const int32_t next = ledPressNext(s);
    if (next == s) return;
    // The command acts before the button is repainted.
    s = next;
    command(slot, next);
}

void EditorCore::releaseButton(int32_t slot) {
    if (!isButtonSlot(slot)) return;
    int32_t& s = buttonStates[slot - kFirstButtonSlot];
    s = ledReleaseNext(s);
}

void EditorCore::leaveAbout() {
    if (!about) return;
    setButtonLit(kAboutSlot, false);
    about = false;
    view.aboutModeChanged(false, false);
}

void EditorCore::selectOversampling(int32_t choice) {
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t slot = kFirstOversamplingSlot + k;
        setButtonLit(slot, k == choice);
    }
}

void EditorCore::command(int32_t slot, int32_t newState) {
    // Held for the whole command: effectClosing waits for it, so the plug-in
    // and its engine outlive a command in progress.
    lock.lock();
    Unlock release(lock);
    if (effectGone.load()) return;
    const bool lit = (newState & 2) != 0;
    const ParamIndex p = switchParameterOf(slot);
    if (p != kNoParameter) {
        port.setParameterAutomated(p, lit ? 1.0f : 0.0f);
    } else if (slot == kLearnSlot) {
        port.startLearning();  // whatever the button now shows
    } else if (slot >= kFirstOversamplingSlot && slot < kFirstOversamplingSlot + 3) {
        const int32_t b = slot - kFirstOversamplingSlot;
        selectOversampling(b);
        port.setParameterAutomated(kOversamplingParameter, b == 2 ? 1.0f : static_cast<float>(b) * 0.33333334f);
    } else if (slot == kAboutSlot) {
        about = lit;
        view.aboutModeChanged(lit, true);
    }
}

void EditorCore::setDigitMasks(const ReadoutMasks& masks) {
    const int32_t wanted[kDigitCount] = {masks.hundreds, masks.tens, masks.units};
    for (int32_t i = 0; i < kDigitCount; ++i) {
        if (segmentMasks[i] == wanted[i]) continue;
        segmentMasks[i] = wanted[i];
        view.repaint(kFirstDigitSlot + i, false);
    }
}

void EditorCore::updateResponseCurves() {
    ScopeRaster& raster = view.raster(0);
    // One point per device column of the display, at whatever scale it is
    // drawn: a new count needs the snapshot read again.
    bool again = false;
    if (!raster.empty()) {
        const int32_t columns = std::clamp(raster.innerWidth(), 2, kMaxCurvePoints);
        if (columns != curves.points()) {
            curves.setPoints(columns);
            again = curvesKept;
            curvesKept = false;
            curvesShown = false;
        }
    }
    if (port.readResponses(curves, again)) {
        curvesKept = true;
    } else if (curvesShown || !curvesKept) {
        return;  // nothing new, or nothing yet
    }
    curvesShown = true;
    drawResponseCurves(raster, curves.pre, curves.post, curves.points());
    // Painted by the window system right after the tick, with whatever else
    // changed: an immediate repaint would double the tick under some systems.
    if (view.commitRaster(0)) view.repaint(kResponseDisplaySlot, false);
}

void EditorCore::displaysRebuilt() {
    if (!lock.tryLock()) return;  // a close is waiting
    Unlock release(lock);
    if (effectGone.load()) return;
    curvesShown = false;
    updateResponseCurves();
}

void EditorCore::refresh() {
    if (about) return;
    ReadoutMasks chase;
    if (startupChaseMasks(tickCount, chase)) {
        setDigitMasks(chase);
        ++tickCount;
    }
    if (!lock.tryLock()) return;  // a close is waiting: skip the tick
    Unlock release(lock);
    if (effectGone.load()) return;
    updateResponseCurves();

    if (port.readLevelRing(ringCopy)) {
        drawLevelPlot(view.raster(1), ringCopy, kLevelPairs);
        if (view.commitRaster(1)) view.repaint(kLevelDisplaySlot, false);
    }

    double peaks[kIndicatorCount];
    port.readClipPeaks(peaks);
    for (int32_t j = 0; j < kIndicatorCount; ++j) {
        const int32_t b = clipBrightness(peaks[j], kIndicatorScales[j]);
        if (brightness[j] == b) continue;
        brightness[j] = b;
        view.repaint(kFirstIndicatorSlot + j, false);
    }

    for (const KnobBinding& binding : kKnobTable) {
        KnobState& knob = knobs[binding.slot];
        if (!view.shown(binding.slot)) continue;
        // Judged against what the refresh itself last left there: a repaint
        // before this tick must not hide the user's move.
        if (knob.value == knob.refreshedValue) {
            knob.value = knobValueFromParameter(port.parameter(binding.parameter));
        } else {
            port.setParameterAutomated(binding.parameter, parameterFromKnobValue(knob.value));
            showParameterValue(knob.value);
        }
        knob.refreshedValue = knob.value;
        if (knob.value != knob.paintedValue) view.repaint(binding.slot, false);
    }

    const int32_t learnState = buttonStates[kLearnSlot - kFirstButtonSlot];
    if (learnState == 2) {
        showParameterValue(learnReadoutValue(learnReadout(port.learnThreshold())));
        if (!port.learning()) {
            setButtonLit(kLearnSlot, false);
            port.setParameterAutomated(kLearnThresholdParameter,
                                       static_cast<float>(learnReadout(port.learnThreshold())));
        }
    }

    for (const SwitchBinding& s : kSwitchTable) {
        const int32_t f = switchLit(port.parameter(s.parameter)) ? 1 : 0;
        const int32_t state = buttonStates[s.slot - kFirstButtonSlot];
        if (f == (state == 2 ? 1 : 0)) continue;
        setButtonState(s.slot, f * 2 + (state & 1));
    }

    const int32_t e = oversamplingChoice(port.parameter(kOversamplingParameter));
    const int32_t* choice = &buttonStates[kFirstOversamplingSlot - kFirstButtonSlot];
    // Lit is bit 1, held or not: a held button already showing the choice stays as it is.
    bool stale = (choice[e] & 2) == 0;
    for (int32_t k = 0; k < 3; ++k) stale = stale || (k != e && (choice[k] & 2) != 0);
    if (stale) {
        for (int32_t k = 0; k < 3; ++k) setButtonLit(kFirstOversamplingSlot + k, false);
        setButtonLit(kFirstOversamplingSlot + e, true);
    }
}
