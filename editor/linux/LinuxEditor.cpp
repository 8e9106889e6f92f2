#include "editor/linux/LinuxEditor.h"

#include <cstdlib>
#include <string>

#include "editor/core/AboutPanel.h"
#include "editor/core/UiScaleChoice.h"
#include "editor/linux/SkinImages.h"

namespace {

constexpr std::chrono::milliseconds kRefreshPeriod{kEditorTimerPeriodMs};
constexpr int32_t kWheelNotch = 120;  // one notch, in the units the core's knobs count

PixelRect toRect(const PixelArea& a) { return {a.x, a.y, a.width, a.height}; }

}  // namespace

LinuxEditor::LinuxEditor(EditorPort& port) : core(port, *this) {}

LinuxEditor::~LinuxEditor() { close(); }

void LinuxEditor::effectClosing() { core.effectClosing(); }

EditorSize LinuxEditor::size() const { return hostScale.answer(systemWindow ? shownScale : wanted()); }

std::optional<double> LinuxEditor::screenFactor() const {
    // Before the first open, DISPLAY's; from an open on, the display the window is on.
    if (!screen) screen = xftDpiFactor(displayResources(nullptr).c_str());
    return *screen;
}

UiScale LinuxEditor::wanted() const {
    UiScaleSources sources{std::getenv(kUiScaleVariable), hostScale.word(), std::nullopt};
    if (leftToTheScreen(sources)) sources.screenFactor = screenFactor();
    return chooseUiScale(sources);
}

std::optional<EditorSize> LinuxEditor::parentRoom() {
    EditorSize room;
    if (!window_.parentSize(room.width, room.height)) return std::nullopt;
    return room;
}

UiScale LinuxEditor::settle(bool hostKnowsWanted) {
    return hostScale.settle(wanted(), hostKnowsWanted, [&] { return parentRoom(); });
}

// The face and the window at scale `s`; the whole face goes out at the next
// idle. A scale whose face cannot be had keeps the one shown.
bool LinuxEditor::show(UiScale s) {
    if (!face.loaded() || face.scale() != s) {
        const bool loaded = face.load(decodedSkinImage, s);
        if (!loaded && !(s != shownScale && face.load(decodedSkinImage, shownScale))) return false;
    }
    shownScale = face.scale();
    if (!window_.resize(face.width(), face.height())) return false;
    if (captured >= 0 && captured < kKnobCount) knobRelease(core.knobs[captured]);
    captured = -1;  // a gesture does not go on in another window size
    for (bool& d : dirty) d = false;
    unsent.clear();
    pictureShown = false;
    wholeFace = true;
    return true;
}

bool LinuxEditor::open(void* parentWindow, void* hostDisplay) {
    close();
    if (!parentWindow) return false;
    const auto parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parentWindow));
    const std::string display = hostDisplayName(hostDisplay);
    // At the size the host was told (or would be told now); the window's own
    // display may say otherwise.
    const UiScale before = hostScale.told() ? *hostScale.told() : wanted();
    if (!window_.open(parent, editorWidthAt(before), editorHeightAt(before),
                      display.empty() ? nullptr : display.c_str()))
        return false;
    screen = xftDpiFactor(window_.rootResources().c_str());
    const UiScale wantedNow = wanted();
    const UiScale s = settle(hostScale.told() == wantedNow);
    if (!show(s)) {
        window_.close();
        return false;
    }
    beginShowing(parentWindow);
    return true;
}

bool LinuxEditor::openTopLevel(const char* title, const char* instance) {
    close();
    // No host to say a scale: the user's setting, else the Xft.dpi of the
    // display the window opens on, known before the window is made.
    if (!face.load(decodedSkinImage, wanted())) return false;
    shownScale = face.scale();
    if (!window_.openTopLevel(face.width(), face.height(), title, instance)) return false;
    beginShowing(&window_);  // no host's window: the editor's own marks it open
    return true;
}

// From an open on: the core told, no gesture, the whole face painted and sent at the first idle.
void LinuxEditor::beginShowing(void* shownIn) {
    // Gestures read Shift and Ctrl from their own pointer events: no query each idle.
    window_.reportModifiers(false);
    systemWindow = shownIn;
    closeAsked = false;
    core.opened();
    captured = -1;
    pictureShown = false;
    unsent.clear();
    core.refresh();
    lastRefresh = std::chrono::steady_clock::now();
    wholeFace = true;
}

void LinuxEditor::setHostScale(double factor) {
    if (!hostScale.hear(factor)) return;
    // A word the host sends while it is being asked is only kept: no request inside a request.
    if (!systemWindow || hostScale.asking() || wanted() == shownScale) return;
    const UiScale s = settle(false);
    if (s != shownScale && show(s)) core.displaysRebuilt();
}

void LinuxEditor::close() {
    // Comes before the window is closed. The destructor and open also call close, so it must work
    // with no window open.
    core.waitForRefresh();
    window_.close();
    systemWindow = nullptr;
    captured = -1;
}

void LinuxEditor::idle() {
    if (!systemWindow) return;
    // Events go first, so that their effect is painted in this same idle.
    window_.pump(*this);
    // Pumping may have found the window or connection lost, so the state is read afterwards.
    if (window_.state() != X11Window::State::open && window_.state() != X11Window::State::waitingForParent) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRefresh >= kRefreshPeriod) {
        // Counted from now rather than from the due time, so a late idle causes one refresh and
        // not a burst.
        lastRefresh = now;
        core.refresh();
    }
    paintAndPresent();
}

// Marks the slot for the next paint; the request for immediate drawing is ignored because painting
// happens in idle.
void LinuxEditor::repaint(int32_t slot, bool) {
    if (slot >= 0 && slot < kControlCount) dirty[slot] = true;
}

bool LinuxEditor::shown(int32_t slot) { return slot >= 0 && slot < kControlCount && !core.aboutMode(); }

ScopeRaster& LinuxEditor::raster(int32_t display) { return face.raster(display); }

bool LinuxEditor::commitRaster(int32_t display) { return face.commitRaster(display); }

void LinuxEditor::aboutModeChanged(bool, bool) {
    // No update check in this build: the panel's status line stays empty.
    wholeFace = true;
}

// (x, y) in device pixels of the window; the control is found in editor pixels.
int32_t LinuxEditor::controlAt(int32_t deviceX, int32_t deviceY) const {
    const int32_t x = editorPoint(deviceX, shownScale), y = editorPoint(deviceY, shownScale);
    for (int32_t slot = 0; slot < kControlCount; ++slot) {
        const bool pressable = slot < kKnobCount || (slot >= kFirstButtonSlot && slot < kFirstButtonSlot + kButtonCount);
        if (!pressable) continue;
        const PixelArea a = controlArea(slot);
        if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) return slot;
    }
    return -1;
}

void LinuxEditor::pointerPressed(const WindowEvent& e) {
    if (core.aboutMode()) {
        core.leaveAbout();  // a click on the About panel returns to the controls
        return;
    }
    if (captured != -1) return;  // another key went down during a gesture
    const int32_t slot = controlAt(e.x, e.y);
    if (slot == -1) return;
    if (slot < kKnobCount) {
        const bool control = (e.modifiers & kModifierCtrl) != 0;
        knobPress(core.knobs[slot], kKnobLayout[slot].defaultValue, editorPoint(e.y, shownScale) - controlArea(slot).y,
                  control);
        if (!control) captured = slot;
    } else {
        captured = slot;
        core.pressButton(slot);  // may enter About mode
        dirty[slot] = true;
    }
}

void LinuxEditor::pointerReleased() {
    // The release goes to the control that was pressed, wherever the pointer is now. After a click
    // that left About mode, captured is -1 and nothing happens.
    const int32_t slot = captured;
    captured = -1;
    if (slot == -1) return;
    if (slot < kKnobCount) {
        knobRelease(core.knobs[slot]);
    } else {
        core.releaseButton(slot);
        dirty[slot] = true;
    }
}

void LinuxEditor::windowEvent(const WindowEvent& e) {
    switch (e.kind) {
    case WindowEvent::Kind::press:
        if (e.button == 1) pointerPressed(e);
        break;
    case WindowEvent::Kind::release:
        if (e.button == 1) pointerReleased();
        break;
    case WindowEvent::Kind::motion:
        if (captured >= 0 && captured < kKnobCount)
            knobMove(core.knobs[captured], editorPoint(e.y, shownScale) - controlArea(captured).y,
                     (e.modifiers & kModifierShift) != 0);
        break;
    case WindowEvent::Kind::wheel: {
        if (core.aboutMode()) break;
        const int32_t slot = controlAt(e.x, e.y);
        if (slot >= 0 && slot < kKnobCount) knobWheel(core.knobs[slot], e.wheel * kWheelNotch);
        break;
    }
    case WindowEvent::Kind::expose:
        // The face is kept whole: the area is only sent again.
        if (pictureShown)
            unsent.add(e.area);
        else
            wholeFace = true;
        break;
    case WindowEvent::Kind::gone: captured = -1; break;
    case WindowEvent::Kind::closeRequested: closeAsked = true; break;
    case WindowEvent::Kind::modifiers: break;
    }
}

void LinuxEditor::paintAboutPanel() {
    face.paintAll(core);
    face.dim();
    if (!text.loaded()) text.load();
    if (text.loaded()) drawAboutText(text, face.pixels(), face.width(), face.height(), shownScale, "Linux");
}

// Controls that changed go out at once; the whole face and exposed areas
// go out for a bounded time each idle, the rest at the next.
void LinuxEditor::paintAndPresent() {
    if (window_.state() != X11Window::State::open) return;  // the whole face goes once there is a window
    if (!pictureShown) wholeFace = true;
    if (wholeFace) {
        if (core.aboutMode())
            paintAboutPanel();
        else
            face.paintAll(core);
        for (bool& d : dirty) d = false;
        unsent.clear();
        unsent.add({0, 0, face.width(), face.height()});
        wholeFace = false;
        pictureShown = true;
    }
    PixelRect areas[kControlCount];
    size_t count = 0;
    for (int32_t slot = 0; slot < kControlCount; ++slot) {
        if (!dirty[slot]) continue;
        dirty[slot] = false;
        if (core.aboutMode()) continue;  // hidden under the panel
        face.paintControl(core, slot);
        const PixelRect area = toRect(face.area(slot));
        if (!unsent.covers(area)) areas[count++] = area;
    }
    if (count) window_.present(face.pixels(), face.width(), areas, count);
    if (!unsent.empty()) window_.presentWithin(face.pixels(), face.width(), unsent);
}
