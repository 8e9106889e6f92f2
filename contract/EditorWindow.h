#pragma once
// What a shell asks of an editor: its size, a window inside the host's, the
// host's idle call, and word that the effect is going. Each platform's editor
// implements it; each shell wraps it for its host (a VST2 AEffEditor, an LV2
// UI), so that no editor knows a plug-in format.
//
// Threads: the host's user-interface thread; effectClosing from any.
#include <cstdint>

struct EditorSize {
    int32_t width = 0, height = 0;
};

class EditorWindow {
public:
    virtual ~EditorWindow() = default;

    // The window's size in pixels; 0 x 0 for an editor without its face.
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
};
