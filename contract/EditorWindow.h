#pragma once
// What a shell asks of an editor: its size, a window inside the host's, the
// host's idle call, the host's scale, and word that the effect is going;
// and what an editor asks of its host through the shell: a new size. Each
// platform's editor implements EditorWindow; each shell wraps it for its
// host (a VST2 AEffEditor, an LV2 UI) and implements EditorHost in its
// format's terms, so that no editor knows a plug-in format.
//
// Threads: the host's user-interface thread; effectClosing from any.
#include <cstdint>

struct EditorSize {
    int32_t width = 0, height = 0;
};

inline bool operator==(const EditorSize& a, const EditorSize& b) { return a.width == b.width && a.height == b.height; }
inline bool operator!=(const EditorSize& a, const EditorSize& b) { return !(a == b); }

class EditorHost {
public:
    // Asks the host to make the editor's window `size` device pixels;
    // answers whether the host took the request. The host may ask the
    // editor's size meanwhile: it is `size` then.
    virtual bool requestSize(EditorSize size) = 0;

protected:
    ~EditorHost() = default;
};

class EditorWindow {
public:
    virtual ~EditorWindow() = default;

    // The window's size in device pixels at the scale chosen now; 0 x 0 for
    // an editor without its face.
    virtual EditorSize size() const = 0;
    // Opens the window as a child of `parent` (the platform's handle of the
    // host's window), on the host's own connection to the window system when
    // `hostDisplay` names one (on X11 the host's Xlib Display*; null: the
    // editor finds its display itself). A window already open is closed
    // first. Answers whether the window is open.
    virtual bool open(void* parent, void* hostDisplay) = 0;
    virtual void close() = 0;
    // The host's idle call, on the user-interface thread.
    virtual void idle() = 0;
    // The effect is going: waits out a refresh or command in progress;
    // afterwards the editor no longer uses its port.
    virtual void effectClosing() = 0;

    // The scale factor the host gives its windows (1 is 100 %), before or
    // after the open; a factor that is not a number from 0.5 to 4 is
    // ignored. Open, the editor asks the host for its size at a new scale
    // and redraws.
    virtual void setHostScale(double factor) = 0;
    // Where the editor's requests go; null (the default) when the host
    // takes none and sizes its window to the editor's.
    virtual void setHost(EditorHost* host) = 0;
};
