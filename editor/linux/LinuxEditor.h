#pragma once
// The plug-in's editor on Linux: one X window, a child of the host's window
// on a connection of its own, showing the editor core's face as one picture.
// Events are read and the face painted only in idle, on the host's thread;
// the core's refresh runs from there at most once per refresh period. No
// thread of its own. The face is drawn at the scale chosen from the user's
// setting, the host's word and the display's Xft.dpi; pointer positions are
// taken back to editor pixels for hit-testing and the gestures.
//
// Threads: the host's user-interface thread (size, open, idle, close, the
// host's scale); effectClosing from any.
#include <chrono>
#include <cstdint>
#include <optional>

#include "contract/EditorPort.h"
#include "contract/EditorWindow.h"
#include "editor/core/EditorCore.h"
#include "editor/core/FacePainter.h"
#include "editor/core/HostScale.h"
#include "editor/linux/TextRenderer.h"
#include "editor/linux/X11Window.h"

class LinuxEditor final : public EditorWindow, private EditorView, private X11WindowListener {
public:
    explicit LinuxEditor(EditorPort& port);
    ~LinuxEditor() override;

    // Before the open, at the scale DISPLAY's Xft.dpi gives unless the user
    // or the host decide (read once); open, the window's.
    EditorSize size() const override;
    // In the window `parentWindow` of the host's display `hostDisplay` (an
    // Xlib Display*), or of the environment's DISPLAY when that is null; at
    // the scale that display's Xft.dpi gives unless the user or the host
    // decide. A scale the host was not told is asked for.
    bool open(void* parentWindow, void* hostDisplay) override;
    // As a top-level window of its own on DISPLAY, for a program that is its
    // own host: titled `title`, of WM_CLASS `instance`, its size fixed.
    bool openTopLevel(const char* title, const char* instance);
    // The window manager's close button was pressed (a top-level window).
    bool closeRequested() const noexcept { return closeAsked; }
    // While the window waits for its parent: waits for it here, up to the
    // window's bound; true once the window exists.
    bool awaitWindow() { return window_.awaitParent(); }
    void close() override;
    void idle() override;
    void effectClosing() override;
    void setHostScale(double factor) override;
    void setHost(EditorHost* newHost) override { hostScale.setHost(newHost); }
    // The scale the face is drawn at while open.
    UiScale scale() const noexcept { return shownScale; }
    // The editor's own window while it exists, else 0; whether it was lost
    // (the parent took it or never came, or the server went).
    uint32_t window() const noexcept { return window_.window(); }
    bool windowLost() const noexcept {
        const X11Window::State s = window_.state();
        return s == X11Window::State::windowGone || s == X11Window::State::connectionLost ||
               s == X11Window::State::parentMissing;
    }

private:
    // EditorView
    void repaint(int32_t slot, bool now) override;
    bool shown(int32_t slot) override;
    ScopeRaster& raster(int32_t display) override;
    bool commitRaster(int32_t display) override;
    void aboutModeChanged(bool on, bool byButton) override;
    // X11WindowListener
    void windowEvent(const WindowEvent& event) override;

    UiScale wanted() const;
    std::optional<double> screenFactor() const;
    std::optional<EditorSize> parentRoom();
    // Goes to the scale wanted now, asking the host when it was not told it.
    UiScale settle(bool hostKnowsWanted);
    bool show(UiScale s);
    void beginShowing(void* shownIn);
    void pointerPressed(const WindowEvent& e);
    void pointerReleased();
    int32_t controlAt(int32_t x, int32_t y) const;
    void paintAboutPanel();
    void paintAndPresent();

    void* systemWindow = nullptr;  // the host's window while open
    X11Window window_;
    FacePainter face;
    TextRenderer text;
    EditorCore core;
    bool dirty[kControlCount] = {};
    DamageRegion unsent;        // areas of the face still to be sent (exposed, or not all sent yet)
    bool wholeFace = false;     // the whole face must be painted and sent
    bool pictureShown = false;  // the face has been painted whole for the window
    int32_t captured = -1;      // the control the pointer went down on
    bool closeAsked = false;    // a top-level window's close button since open
    std::chrono::steady_clock::time_point lastRefresh;

    HostScale hostScale;
    mutable std::optional<std::optional<double>> screen;  // Xft.dpi / 96 once read (inner: none set)
    UiScale shownScale = kUiScale1x;                   // while open
};
