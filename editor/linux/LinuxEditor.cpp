#include "editor/linux/LinuxEditor.h"

#include <string>
#include <vector>

#include "editor/core/AboutPanel.h"
#include "editor/linux/PngDecode.h"
#include "editor/linux/SkinImages.h"

namespace {

constexpr std::chrono::milliseconds kRefreshPeriod{kEditorTimerPeriodMs};
constexpr int32_t kWheelNotch = 120;  // one notch, in the units the core's knobs count

SkinPicture skinPicture(int id) {
    SkinPicture picture;
    size_t size = 0;
    const uint8_t* bytes = skinPng(id, size);
    PngPicture png;
    if (!bytes || !decodePng(bytes, size, png)) return picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.pixels = std::move(png.pixels);
    return picture;
}

PixelRect toRect(const PixelArea& a) { return {a.x, a.y, a.width, a.height}; }

// One row's text, centred, line by line from the row's top; lines below the
// row's bottom are cut off, long lines wrap at spaces when the row says so.
void drawAboutRow(TextRenderer& text, uint32_t* pixels, int32_t w, int32_t h, const AboutRow& row,
                  const char* content) {
    const int32_t size = row.large ? kAboutLargePixels : kAboutSmallPixels;
    const int32_t lineHeight = size + (size + 2) / 4;
    const int32_t ascent = size - size / 5;
    const int32_t width = row.right - row.left;
    std::string all(content ? content : "");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find("\n\r", start);
        if (end == std::string::npos) end = all.size();
        const std::string paragraph = all.substr(start, end - start);
        std::string line;
        size_t p = 0;
        while (row.wordBreak && p < paragraph.size()) {
            size_t q = paragraph.find(' ', p);
            if (q == std::string::npos) q = paragraph.size();
            const std::string word = paragraph.substr(p, q - p);
            const std::string tried = line.empty() ? word : line + " " + word;
            if (!line.empty() && text.measure(tried.c_str(), size) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tried;
            }
            p = q + 1;
        }
        lines.push_back(row.wordBreak ? line : paragraph);
        start = end + 2;
    }
    int32_t top = row.top;
    for (const std::string& line : lines) {
        if (top >= row.bottom) break;
        const int32_t x = row.left + (width - text.measure(line.c_str(), size)) / 2;
        text.draw(pixels, w, h, w, x, top + ascent, size, row.colour, line.c_str());
        top += lineHeight;
    }
}

void drawAboutTexts(TextRenderer& text, uint32_t* pixels, int32_t w, int32_t h, const char* platform) {
    if (!text.loaded()) return;
    AboutLines lines;
    aboutLines(lines, -1, platform);
    for (int32_t i = 0; i < kAboutRowCount; ++i) drawAboutRow(text, pixels, w, h, kAboutRows[i], lines.text[i]);
}

}  // namespace

LinuxEditor::LinuxEditor(EditorPort& port) : core(port, *this) {}

LinuxEditor::~LinuxEditor() { close(); }

void LinuxEditor::effectClosing() { core.effectClosing(); }

bool LinuxEditor::open(void* parentWindow, void* hostDisplay) {
    close();
    if (!parentWindow) return false;
    if (!face.loaded() && !face.load(skinPicture)) return false;
    if (face.width() != kEditorWidth || face.height() != kEditorHeight) return false;
    const auto parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parentWindow));
    const std::string display = hostDisplayName(hostDisplay);
    if (!window_.open(parent, kEditorWidth, kEditorHeight, display.empty() ? nullptr : display.c_str())) return false;
    // Gestures read Shift and Ctrl from their own pointer events: no query each idle.
    window_.reportModifiers(false);
    systemWindow = parentWindow;
    core.opened();
    captured = -1;
    pictureShown = false;
    unsent.clear();
    core.refresh();
    lastRefresh = std::chrono::steady_clock::now();
    wholeFace = true;  // painted and sent at the first idle
    return true;
}

bool LinuxEditor::openTopLevel(const char* title, const char* instance) {
    close();
    if (!face.loaded() && !face.load(skinPicture)) return false;
    if (face.width() != kEditorWidth || face.height() != kEditorHeight) return false;
    if (!window_.openTopLevel(kEditorWidth, kEditorHeight, title, instance)) return false;
    window_.reportModifiers(false);
    systemWindow = &window_;  // no host's window: the editor's own marks it open
    closeAsked = false;
    core.opened();
    captured = -1;
    pictureShown = false;
    unsent.clear();
    core.refresh();
    lastRefresh = std::chrono::steady_clock::now();
    wholeFace = true;
    return true;
}

void LinuxEditor::close() {
    core.waitForRefresh();
    window_.close();
    systemWindow = nullptr;
    captured = -1;
}

void LinuxEditor::idle() {
    if (!systemWindow) return;
    window_.pump(*this);
    if (window_.state() != X11Window::State::open && window_.state() != X11Window::State::waitingForParent) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRefresh >= kRefreshPeriod) {
        lastRefresh = now;
        core.refresh();
    }
    paintAndPresent();
}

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

int32_t LinuxEditor::controlAt(int32_t x, int32_t y) const {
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
        knobPress(core.knobs[slot], kKnobLayout[slot].defaultValue, e.y - controlArea(slot).y, control);
        if (!control) captured = slot;
    } else {
        captured = slot;
        core.pressButton(slot);  // may enter About mode
        dirty[slot] = true;
    }
}

void LinuxEditor::pointerReleased() {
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
            knobMove(core.knobs[captured], e.y - controlArea(captured).y, (e.modifiers & kModifierShift) != 0);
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
    drawAboutTexts(text, face.pixels(), face.width(), face.height(), "Linux");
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
        const PixelRect area = toRect(controlArea(slot));
        if (!unsent.covers(area)) areas[count++] = area;
    }
    if (count) window_.present(face.pixels(), face.width(), areas, count);
    if (!unsent.empty()) window_.presentWithin(face.pixels(), face.width(), unsent);
}
