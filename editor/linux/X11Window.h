#pragma once
// The editor's window on Linux: a child of the host's window on an X
// connection of the editor's own (XCB), so that nothing the editor does or
// suffers on it reaches the host's Xlib state: XCB reports protocol errors
// with the request that caused them and a broken connection as a state, where
// Xlib would call its process-wide error handlers (whose default for a broken
// connection ends the process).
//
// Threads: whichever thread the host calls the editor on (open, idle, close
// may each come from a different one), never two at once. No thread of its own:
// pump() reads what has arrived without waiting, for a bounded time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

struct PixelRect {
    int32_t x, y, width, height;
};

// Areas to be sent again, merged as they come: areas that overlap, or whose
// bounds are no larger than the two together, become one, and an area beyond
// the last place joins all the others in the one area that holds them all.
// However many areas are added, each pixel goes out at most once.
class DamageRegion {
public:
    static constexpr size_t kMaxAreas = 8;

    void add(const PixelRect& area);
    void clear() noexcept { count_ = 0; }
    bool empty() const noexcept { return count_ == 0; }
    size_t count() const noexcept { return count_; }
    const PixelRect* areas() const noexcept { return areas_; }
    // Whether one of the areas holds all of `area`.
    bool covers(const PixelRect& area) const noexcept;
    // Takes the top rows of the first area, at most `pixels` pixels but at
    // least one row, out of the region; false when it is empty.
    bool takeBand(int64_t pixels, PixelRect& band) noexcept;

private:
    PixelRect areas_[kMaxAreas] = {};
    size_t count_ = 0;
};

// The display string of the Xlib Display* a host hands over (effEditOpen's
// value), read through the Xlib the host has loaded; empty for none.
std::string hostDisplayName(void* xlibDisplay);

// The resources of `display` (null: DISPLAY), as its first screen's root
// window holds them in RESOURCE_MANAGER, read on a connection made for the
// question; empty when there are none or no server answers.
std::string displayResources(const char* display);

// WindowEvent::modifiers bits.
constexpr uint32_t kModifierShift = 1u << 0;
constexpr uint32_t kModifierCtrl = 1u << 1;

struct WindowEvent {
    enum class Kind {
        press,      // button 1 left, 2 middle, 3 right at x, y
        release,
        motion,     // pointer at x, y
        wheel,      // wheel: +1 one notch away from the user, -1 toward
        modifiers,  // Shift or Ctrl went down or up (seen at the end of a pump)
        expose,     // area must be painted again (merged: each area once a pump)
        gone,       // the window or the connection is gone; nothing more comes
        closeRequested,  // a top-level window's close button (WM_DELETE_WINDOW)
    };
    Kind kind = Kind::motion;
    int32_t x = 0, y = 0;
    int32_t button = 0;
    int32_t wheel = 0;
    uint32_t modifiers = 0;  // kModifier* held after the event
    PixelRect area{0, 0, 0, 0};
};

class X11WindowListener {
public:
    virtual void windowEvent(const WindowEvent& event) = 0;

protected:
    ~X11WindowListener() = default;
};

class X11Window {
public:
    enum class State {
        closed,            // no connection
        waitingForParent,  // connected; the parent is not known to the server yet
        open,              // the window exists
        windowGone,        // the parent took the window with it
        connectionLost,    // the server closed the connection
        parentMissing,     // the parent never came, or came as no window to draw in
    };

    // How long an unknown parent is waited for. A host's requests reach the
    // server when its event loop next flushes them, which is before its next
    // idle call or within a frame of it; 3 s leaves room for a host busy
    // opening a project on a loaded machine. An id unknown by then (a window
    // destroyed, a number that never was one) will not become the parent.
    static constexpr std::chrono::milliseconds kParentWait{3000};
    // Longest one pump reads events: another client can make them faster
    // than any reader, so what is left waits for the next pump.
    static constexpr std::chrono::milliseconds kPumpBudget{4};
    // Longest presentWithin() goes on sending: the server serves other
    // clients too, and a busy one can keep it from reading a large picture
    // for a while.
    static constexpr std::chrono::milliseconds kSendBudget{8};
    // Pixel bytes of one request of presentWithin(): a band of rows small
    // enough that its write seldom waits for the server.
    static constexpr size_t kBandBytes = 64 * 1024;

    X11Window() = default;
    ~X11Window() { close(); }
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // Connects to `display` (null: the DISPLAY of the environment) and makes a
    // width x height child of `parent` at its top-left corner, mapped, on the
    // parent's screen. False, closed, when no server answers, the parent is a
    // pixmap or an InputOnly window, its screen cannot show 24-bit colour or
    // the size is out of range. A parent the server does not know yet leaves
    // the window waiting for it: each pump() looks again, for kParentWait.
    bool open(uint32_t parent, int32_t width, int32_t height, const char* display = nullptr);

    // Connects to `display` (null: DISPLAY) and makes a width x height
    // top-level window on the display's default screen, mapped, titled
    // `title`, of WM_CLASS `instance` / `title`, with the window manager
    // asked to keep that size (least size = largest size). The window
    // manager's close button comes as a closeRequested event; the window
    // stays until close(). False, closed, when no server answers or the
    // screen cannot show 24-bit colour.
    bool openTopLevel(int32_t width, int32_t height, const char* title, const char* instance,
                      const char* display = nullptr);

    // Waits here, looking every 10 ms, while the window waits for its parent;
    // true once the window exists.
    bool awaitParent();

    // Hands the events that have arrived to `listener` in order, exposes
    // merged and last, then returns; reads for at most kPumpBudget and never
    // waits for the server, except for a round trip to look for a parent that
    // is waited for and for the modifiers query unless that is turned off.
    void pump(X11WindowListener& listener);
    void reportModifiers(bool on) noexcept { reportModifiers_ = on; }

    // Sends the given areas of a width x height picture of 0xAARRGGBB pixels
    // (`stride` pixels a row) to the window; alpha is ignored. Areas are
    // clipped to the window. False when there is no window to draw in.
    bool present(const uint32_t* pixels, int32_t stride, const PixelRect* areas, size_t count);
    // The same for the areas of `region`, a band of rows at a time while
    // kSendBudget lasts; what was sent is taken out of the region, the rest
    // is left for the next call. False when there is no window to draw in.
    bool presentWithin(const uint32_t* pixels, int32_t stride, DamageRegion& region);

    // Makes the window width x height (or the window still waited for);
    // false when the size is out of range or there is no connection.
    bool resize(int32_t width, int32_t height);
    // The resources of this connection's display (RESOURCE_MANAGER of the
    // first screen's root); empty when there are none.
    std::string rootResources();
    // The parent's size, as the server knows it now; false while it is
    // unknown.
    bool parentSize(int32_t& width, int32_t& height);

    // Destroys the window and closes the connection; safe in every state.
    void close();

    State state() const noexcept { return state_; }
    uint32_t window() const noexcept { return state_ == State::open ? window_ : 0; }
    uint32_t modifiers() const noexcept { return modifiers_; }
    // Protocol errors the server reported on this connection since open().
    unsigned errors() const noexcept { return errors_; }

private:
    enum class Parent { window, unknown, refused };
    Parent probeParent(uint32_t& root);
    bool useScreenOf(uint32_t root);
    void findParent(X11WindowListener* listener);
    bool createWindow();
    void describeTopLevel();
    void setSizeHints();
    void readModifiers(X11WindowListener& listener);
    void handle(const void* event, X11WindowListener& listener);  // one xcb_generic_event_t
    void lose(State state, X11WindowListener* listener);
    void sendArea(const uint32_t* pixels, int32_t stride, const PixelRect& area);
    void sizeBand();
    bool clip(const PixelRect& area, PixelRect& clipped) const noexcept;

    xcb_connection_t* connection_ = nullptr;
    State state_ = State::closed;
    uint32_t parent_ = 0;
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    uint32_t root_ = 0;
    uint32_t visual_ = 0;
    uint32_t colormap_ = 0;
    uint8_t depth_ = 0;
    bool swapBytes_ = false;   // the server wants its pixels most significant byte first
    size_t maxImageBytes_ = 0;  // pixel bytes one PutImage request may carry
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t modifiers_ = 0;
    unsigned errors_ = 0;
    bool reportModifiers_ = true;
    // A top-level window of our own (openTopLevel): its names and the atoms
    // of the window manager's close message.
    bool topLevel_ = false;
    std::string title_, instance_;
    uint32_t protocolsAtom_ = 0, deleteAtom_ = 0;
    std::chrono::steady_clock::time_point waitStart_;  // when the wait for the parent began
    DamageRegion exposed_;        // exposes read in this pump
    std::vector<uint32_t> band_;  // rows of one PutImage request
};
