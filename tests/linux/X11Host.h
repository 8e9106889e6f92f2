#pragma once
// An X11 host for the plug-in's editor on Linux: its own Xlib connection and
// top-level window, the editor's open/idle/close calls as Linux hosts make
// them (idle every 40 ms with the host's Display* in value, or every 66 ms
// with 0), real pointer and key input through XTest, and screenshots saved
// as PNG. Module loading and the recording audioMaster callback are those of
// tests/host/PluginHost.h. Tests run on one thread.
// Our headers first: Xlib defines names (None) that they use.
#include "editor/graphics/EditorLayout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/PluginHost.h"

namespace x11host {

// The host's connection: the one a host would hand over in effEditOpen's value.
class HostDisplay {
public:
    // To the named display, or to DISPLAY.
    explicit HostDisplay(const char* name = nullptr) : display_(XOpenDisplay(name)) {}
    ~HostDisplay() {
        if (display_) XCloseDisplay(display_);
    }
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;

    Display* get() const { return display_; }
    operator Display*() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

private:
    Display* display_;
};

// Host-side events of a window, kept for the tests to look at.
inline bool nextEventOf(Display* d, Window w, long mask, XEvent& e) {
    return XCheckWindowEvent(d, w, mask, &e) == True;
}

// A window of the host: top-level unless a parent is given.
class HostWindow {
public:
    HostWindow(Display* d, int width, int height, bool map = true, Window parent = 0) : display_(d) {
        XSetWindowAttributes a{};
        a.background_pixel = 0x203040;  // a colour no skin pixel is, to tell uncovered areas apart
        a.event_mask = StructureNotifyMask | SubstructureNotifyMask | PointerMotionMask | ButtonPressMask |
                       ExposureMask;
        window_ = XCreateWindow(d, parent ? parent : DefaultRootWindow(d), 0, 0, width, height, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
        XSync(d, False);  // made on the server before anyone is told its id
        if (map) this->map();
    }
    ~HostWindow() { destroy(); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Window id() const { return window_; }
    operator Window() const { return window_; }

    // Maps the window and waits until the server has done so.
    void map() {
        XMapRaised(display_, window_);
        XSync(display_, False);
        XEvent e;
        for (int i = 0; i < 200; ++i) {
            while (nextEventOf(display_, window_, StructureNotifyMask, e))
                if (e.type == MapNotify) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void destroy() {
        if (window_) {
            XDestroyWindow(display_, window_);
            XSync(display_, False);
        }
        window_ = 0;
    }

private:
    Display* display_;
    Window window_ = 0;
};

// Ids a faulty host might give as a parent: a pixmap, an InputOnly window
// and a window already destroyed. The first two go with this.
class NoWindowParents {
public:
    NoWindowParents(Display* d, int width, int height) : display_(d) {
        pixmap = XCreatePixmap(d, DefaultRootWindow(d), width, height, DefaultDepth(d, 0));
        XSetWindowAttributes a{};
        inputOnly =
            XCreateWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, InputOnly, CopyFromParent, 0, &a);
        {
            HostWindow gone(d, width, height);
            destroyed = gone.id();
        }
        XSync(d, False);
    }
    ~NoWindowParents() {
        XDestroyWindow(display_, inputOnly);
        XFreePixmap(display_, pixmap);
        XSync(display_, False);
    }
    NoWindowParents(const NoWindowParents&) = delete;
    NoWindowParents& operator=(const NoWindowParents&) = delete;

    Pixmap pixmap = 0;
    Window inputOnly = 0;
    Window destroyed = 0;

private:
    Display* display_;
};

inline std::vector<Window> childrenOf(Display* d, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

// Open file descriptors of this process.
inline int openFileDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++count;
        closedir(dir);
        --count;  // the directory's own
    }
    return count;
}

// ---- the editor's calls, as hosts make them ---------------------------------

enum class IdleStyle {
    hostDisplay,  // every 40 ms, the host's Display* in value
    noDisplay,    // every 66 ms, value 0
};

inline int idlePeriodMs(IdleStyle style) { return style == IdleStyle::hostDisplay ? 40 : 66; }

inline VstIntPtr openEditor(const testhost::Instance& plugin, Display* d, Window parent, IdleStyle style) {
    const VstIntPtr value = style == IdleStyle::hostDisplay ? reinterpret_cast<VstIntPtr>(d) : 0;
    return plugin.dispatch(effEditOpen, 0, value, reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
}

// Calls `idle` at the style's period for `ms` milliseconds, reading the host's
// own events in between as a host's loop does; returns the number of calls.
template <class Idle>
int idleFor(Display* d, IdleStyle style, int ms, Idle&& idle) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    const auto period = std::chrono::milliseconds(idlePeriodMs(style));
    int calls = 0;
    for (auto next = start; next < end; next += period) {
        std::this_thread::sleep_until(next);
        const VstIntPtr value = style == IdleStyle::hostDisplay ? reinterpret_cast<VstIntPtr>(d) : 0;
        idle(value);
        ++calls;
        XSync(d, False);
    }
    return calls;
}

// The editor's idle for `ms` milliseconds, and on until one call came more
// than a refresh period after the call before it ended. The editor refreshes
// at most once a period, and a loaded machine may bunch the calls of a
// schedule: so a refresh has surely run after whatever came before this.
inline int editorIdle(const testhost::Instance& plugin, Display* d, IdleStyle style, int ms) {
    using clock = std::chrono::steady_clock;
    const auto gap = std::chrono::milliseconds(kEditorTimerPeriodMs + 1);
    bool refreshed = false;
    clock::time_point lastEnd{};
    const auto call = [&](VstIntPtr value) {
        const auto begin = clock::now();
        if (lastEnd != clock::time_point{} && begin - lastEnd >= gap) refreshed = true;
        plugin.dispatch(effEditIdle, 0, value);
        lastEnd = clock::now();
    };
    int calls = idleFor(d, style, ms, call);
    if (!refreshed) {
        // The calls came bunched: one more, a whole period after the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(idlePeriodMs(style)));
        call(style == IdleStyle::hostDisplay ? reinterpret_cast<VstIntPtr>(d) : 0);
        ++calls;
        XSync(d, False);
    }
    return calls;
}

// ---- input through XTest: events the server makes as if from the devices -----

class Input {
public:
    explicit Input(Display* d) : display_(d) {}

    bool available() const {
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(display_, &event, &error, &major, &minor) == True;
    }
    // Pointer to x, y of `window`.
    void moveTo(Window window, int x, int y) const {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), rx, ry, CurrentTime);
        XSync(display_, False);
    }
    void button(unsigned b, bool down) const {
        XTestFakeButtonEvent(display_, b, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void click(unsigned b) const {
        button(b, true);
        button(b, false);
    }
    void wheel(int notches) const {
        for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) click(notches > 0 ? 4 : 5);
    }
    void key(KeySym sym, bool down) const {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// ---- pictures ----------------------------------------------------------------

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top-down
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What `window` shows on the screen, children included.
inline Screenshot capture(Display* d, Window window) {
    Screenshot shot;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a)) return shot;
    XImage* image = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.pixels.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            shot.pixels[static_cast<size_t>(y) * a.width + x] = XGetPixel(image, x, y) & 0xFFFFFFu;
    XDestroyImage(image);
    return shot;
}

// Screenshots go to editor-screenshots/ below the working directory.
inline std::string screenshotPath(const std::string& name) {
    mkdir("editor-screenshots", 0755);
    return "editor-screenshots/" + name + ".png";
}

inline bool savePng(const Screenshot& shot, const std::string& path) {
    if (shot.pixels.empty()) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(shot.width);
    image.height = static_cast<png_uint_32>(shot.height);
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> opaque(shot.pixels);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

inline Screenshot loadPng(const std::string& path) {
    Screenshot shot;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return shot;
    image.format = PNG_FORMAT_BGRA;
    shot.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, shot.pixels.data(), 0, nullptr)) return Screenshot();
    for (uint32_t& p : shot.pixels) p &= 0xFFFFFFu;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    return shot;
}

// Captures `window` and saves it under `name`; the capture is returned.
inline Screenshot screenshot(Display* d, Window window, const std::string& name) {
    Screenshot shot = capture(d, window);
    savePng(shot, screenshotPath(name));
    return shot;
}

}  // namespace x11host
