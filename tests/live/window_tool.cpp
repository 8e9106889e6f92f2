// What the live tests and the screenshot script do with the application's
// window, as a user and a window manager would: find it, read what it tells
// the window manager, drag a knob with real pointer input (XTest), press the
// window manager's close button (WM_DELETE_WINDOW) and take its picture.
//
//   dorn_live_window find TITLE SECONDS   prints: window=ID width=W height=H
//                                          min=WxH max=WxH delete=0|1 class=INSTANCE/CLASS
//   dorn_live_window drag ID SYMBOL PIXELS drags the knob of parameter SYMBOL up by PIXELS of the window
//   dorn_live_window oversample ID FACTOR  clicks the 1x, 4x or 16x button
//   dorn_live_window close ID
//   dorn_live_window shot ID FILE.png      once the whole face is shown
//   dorn_live_window xftdpi DPI            sets the screen's Xft.dpi resource (0: removes the resources)
#include "tests/linux/X11Host.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/Parameters.h"
#include "editor/graphics/EditorLayout.h"

namespace {

using namespace x11host;

Window parseWindow(const char* text) { return static_cast<Window>(std::strtoul(text, nullptr, 0)); }

// The scale the window is drawn at, told by its width; 1x for a width no scale has.
UiScale scaleOf(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    for (UiScale s : kUiScales)
        if (editorWidthAt(s) == a.width) return s;
    return kUiScale1x;
}

std::string nameOf(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

// A mapped top-level window titled `title`, or 0.
Window findWindow(Display* d, const std::string& title) {
    for (Window w : childrenOf(d, DefaultRootWindow(d))) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && nameOf(d, w) == title) return w;
    }
    return 0;
}

int find(Display* d, const std::string& title, double seconds) {
    Window w = 0;
    for (int i = 0; i < seconds * 100 && !(w = findWindow(d, title)); ++i) usleep(10000);
    if (!w) {
        std::fprintf(stderr, "window: no window titled '%s'\n", title.c_str());
        return 1;
    }
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(d, w, &hints, &supplied);
    Atom* protocols = nullptr;
    int count = 0;
    bool deletes = false;
    const Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
    if (XGetWMProtocols(d, w, &protocols, &count)) {
        for (int i = 0; i < count; ++i) deletes = deletes || protocols[i] == deleteAtom;
        XFree(protocols);
    }
    XClassHint names{};
    std::string windowClass = "-";
    if (XGetClassHint(d, w, &names)) {
        windowClass = std::string(names.res_name) + "/" + names.res_class;
        XFree(names.res_name);
        XFree(names.res_class);
    }
    const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize);
    std::printf("window=0x%lx width=%d height=%d min=%dx%d max=%dx%d delete=%d class=%s\n", w, a.width, a.height,
                fixed ? hints.min_width : 0, fixed ? hints.min_height : 0, fixed ? hints.max_width : 0,
                fixed ? hints.max_height : 0, deletes ? 1 : 0, windowClass.c_str());
    return 0;
}

int drag(Display* d, Window w, const std::string& symbol, int pixels) {
    const KnobLayout* knob = nullptr;
    for (const KnobLayout& k : kKnobLayout)
        if (symbol == kParamTable[k.parameter].symbol) knob = &k;
    Input input(d);
    if (!knob || !input.available()) {
        std::fprintf(stderr, "window: no knob '%s', or no XTest\n", symbol.c_str());
        return 1;
    }
    const UiScale s = scaleOf(d, w);
    const int x = deviceEdge(static_cast<int32_t>(knob->centreX), s);
    const int y = deviceEdge(static_cast<int32_t>(knob->centreY), s);
    input.moveTo(w, x, y);
    input.button(1, true);
    const int step = pixels < 0 ? -2 : 2;
    for (int moved = step; moved * step <= pixels * step; moved += step) {
        input.moveTo(w, x, y - moved);
        usleep(2000);
    }
    input.button(1, false);
    return 0;
}

int oversample(Display* d, Window w, int factor) {
    const int which = factor == 1 ? 0 : factor == 4 ? 1 : factor == 16 ? 2 : -1;
    Input input(d);
    if (which < 0 || !input.available()) {
        std::fprintf(stderr, "window: no %dx button, or no XTest\n", factor);
        return 1;
    }
    const ButtonLayout& b = kButtonLayout[kButton1x + which];
    const UiScale s = scaleOf(d, w);
    input.moveTo(w, deviceEdge(b.x + kButtonWidth / 2, s), deviceEdge(b.y + kButtonHeight / 2, s));
    input.click(1);
    return 0;
}

int closeWindow(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
}

// Row y shows more than one colour: the face has reached it.
bool rowPainted(const Screenshot& s, int y) {
    for (int x = 1; x < s.width; ++x)
        if (s.at(x, y) != s.at(0, y)) return true;
    return false;
}

int shot(Display* d, Window w, const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        // The face goes out in bands from the top: the picture once the last row has come.
        const Screenshot s = capture(d, w);
        if (s.height > 0 && rowPainted(s, 0) && rowPainted(s, s.height - 1)) return savePng(s, path) ? 0 : 1;
        usleep(10000);
    }
    std::fprintf(stderr, "window: nothing painted in 5 s\n");
    return 1;
}

// RESOURCE_MANAGER on the root window, as xrdb leaves it.
int setXftDpi(Display* d, int dpi) {
    const Atom resources = XInternAtom(d, "RESOURCE_MANAGER", False);
    if (dpi <= 0) {
        XDeleteProperty(d, DefaultRootWindow(d), resources);
    } else {
        const std::string text = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(d, DefaultRootWindow(d), resources, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    XSync(d, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    HostDisplay display;
    if (!display.get()) {
        std::fprintf(stderr, "window: no X display\n");
        return 1;
    }
    if (command == "find" && argc == 4) return find(display, argv[2], std::atof(argv[3]));
    if (command == "drag" && argc == 5) return drag(display, parseWindow(argv[2]), argv[3], std::atoi(argv[4]));
    if (command == "xftdpi" && argc == 3) return setXftDpi(display, std::atoi(argv[2]));
    if (command == "oversample" && argc == 4) return oversample(display, parseWindow(argv[2]), std::atoi(argv[3]));
    if (command == "close" && argc == 3) return closeWindow(display, parseWindow(argv[2]));
    if (command == "shot" && argc == 4) return shot(display, parseWindow(argv[2]), argv[3]);
    std::fprintf(stderr,
                 "usage: dorn_live_window find TITLE SECONDS | drag ID SYMBOL PIXELS | oversample ID FACTOR"
                 " | close ID | shot ID FILE | xftdpi DPI\n");
    return 2;
}
