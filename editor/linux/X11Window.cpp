#include "editor/linux/X11Window.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMaxSide = 0x7fff;
constexpr size_t kPutImageHeader = 24;  // bytes of a PutImage request before its pixels

// Pointer buttons: 1..3 the keys, 4/5 the wheel's notches away and toward.
constexpr uint8_t kWheelAway = 4;
constexpr uint8_t kWheelToward = 5;

uint32_t modifiersOf(uint16_t state) {
    return ((state & XCB_MOD_MASK_SHIFT) ? kModifierShift : 0u) | ((state & XCB_MOD_MASK_CONTROL) ? kModifierCtrl : 0u);
}

// The visual of `id` on `screen`, null when it has none.
const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id, uint8_t& depth) {
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id) {
                depth = d.data->depth;
                return v.data;
            }
        }
    }
    return nullptr;
}

int64_t areaOf(const PixelRect& r) { return static_cast<int64_t>(r.width) * r.height; }

bool holds(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

PixelRect bounds(const PixelRect& a, const PixelRect& b) {
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The RESOURCE_MANAGER text of the first screen's root, at most 1 MiB.
std::string resourcesOf(xcb_connection_t* connection) {
    std::string text;
    const xcb_screen_iterator_t first = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!first.rem) return text;
    constexpr uint32_t kLongs = (1u << 20) / 4;
    const xcb_get_property_cookie_t asked =
        xcb_get_property(connection, 0, first.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, kLongs);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, asked, nullptr)) {
        if (reply->type == XCB_ATOM_STRING && reply->format == 8)
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return text;
}

}  // namespace

std::string displayResources(const char* display) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    std::string text;
    if (!xcb_connection_has_error(connection)) text = resourcesOf(connection);
    xcb_disconnect(connection);
    return text;
}

void DamageRegion::add(const PixelRect& area) {
    if (area.width <= 0 || area.height <= 0) return;
    PixelRect merged = area;
    // Areas that overlap, or whose bounds are no larger than the two
    // together, become one: the areas kept never overlap.
    for (size_t i = 0; i < count_;) {
        if (holds(areas_[i], merged)) return;
        const PixelRect joined = bounds(areas_[i], merged);
        if (overlap(areas_[i], merged) || areaOf(joined) <= areaOf(areas_[i]) + areaOf(merged)) {
            merged = joined;
            areas_[i] = areas_[--count_];
            i = 0;  // the grown area may now hold or join one passed before
        } else {
            ++i;
        }
    }
    if (count_ == kMaxAreas) {
        for (size_t i = 0; i < count_; ++i) merged = bounds(merged, areas_[i]);
        count_ = 0;
    }
    areas_[count_++] = merged;
}

bool DamageRegion::covers(const PixelRect& area) const noexcept {
    for (size_t i = 0; i < count_; ++i)
        if (holds(areas_[i], area)) return true;
    return false;
}

bool DamageRegion::takeBand(int64_t pixels, PixelRect& band) noexcept {
    if (count_ == 0) return false;
    PixelRect& first = areas_[0];
    const auto rows = static_cast<int32_t>(std::min<int64_t>(first.height, std::max<int64_t>(1, pixels / first.width)));
    band = {first.x, first.y, first.width, rows};
    first.y += rows;
    first.height -= rows;
    if (first.height == 0) areas_[0] = areas_[--count_];
    return true;
}

std::string hostDisplayName(void* xlibDisplay) {
    if (!xlibDisplay) return {};
    // Only an Xlib already in the process: a host that hands over a Display*
    // has one, and the editor needs none of its own.
    using DisplayString = char* (*)(void*);
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* symbol = dlsym(xlib ? xlib : RTLD_DEFAULT, "XDisplayString");
    std::string name;
    if (symbol) {
        const char* text = reinterpret_cast<DisplayString>(symbol)(xlibDisplay);
        if (text) name = text;
    }
    if (xlib) dlclose(xlib);
    return name;
}

bool X11Window::open(uint32_t parent, int32_t width, int32_t height, const char* display) {
    close();
    if (parent == 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    int preferredScreen = 0;  // the parent's screen is used, whatever the display name says
    connection_ = xcb_connect(display, &preferredScreen);
    if (xcb_connection_has_error(connection_)) {
        close();
        return false;
    }
    swapBytes_ = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const size_t maxRequest = static_cast<size_t>(xcb_get_maximum_request_length(connection_)) * 4;
    maxImageBytes_ = maxRequest > kPutImageHeader ? maxRequest - kPutImageHeader : 0;
    if (maxImageBytes_ < 4 * static_cast<size_t>(width)) {
        close();
        return false;
    }
    parent_ = parent;
    width_ = width;
    height_ = height;
    sizeBand();
    state_ = State::waitingForParent;
    waitStart_ = Clock::now();
    uint32_t root = 0;
    switch (probeParent(root)) {
    case Parent::refused: close(); return false;
    case Parent::unknown: return true;  // pump() looks again
    case Parent::window: break;
    }
    if (!useScreenOf(root)) {
        close();
        return false;
    }
    createWindow();  // if the parent went meanwhile, the wait goes on
    return true;
}

namespace {

uint32_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

}  // namespace

bool X11Window::openTopLevel(int32_t width, int32_t height, const char* title, const char* instance,
                             const char* display) {
    close();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        close();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    swapBytes_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const size_t maxRequest = static_cast<size_t>(xcb_get_maximum_request_length(connection_)) * 4;
    maxImageBytes_ = maxRequest > kPutImageHeader ? maxRequest - kPutImageHeader : 0;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screen.rem; ++i) xcb_screen_next(&screen);
    if (!screen.rem || maxImageBytes_ < 4 * static_cast<size_t>(width) || !useScreenOf(screen.data->root)) {
        close();
        return false;
    }
    parent_ = screen.data->root;
    width_ = width;
    height_ = height;
    band_.assign(std::min(static_cast<size_t>(width) * height, maxImageBytes_ / 4), 0);
    topLevel_ = true;
    title_ = title ? title : "";
    instance_ = instance ? instance : "";
    protocolsAtom_ = internAtom(connection_, "WM_PROTOCOLS");
    deleteAtom_ = internAtom(connection_, "WM_DELETE_WINDOW");
    state_ = State::waitingForParent;
    waitStart_ = Clock::now();
    if (!createWindow()) {
        close();
        return false;
    }
    return true;
}

// The names, the close message and the fixed size of a top-level window,
// before it is mapped: a window manager reads them when it takes the window.
void X11Window::describeTopLevel() {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title_.size()), title_.data());
    const uint32_t netName = internAtom(connection_, "_NET_WM_NAME");
    const uint32_t utf8 = internAtom(connection_, "UTF8_STRING");
    if (netName && utf8)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, netName, utf8, 8,
                            static_cast<uint32_t>(title_.size()), title_.data());
    // WM_CLASS: the instance and the class, each ended by a zero.
    const std::string names = instance_ + '\0' + title_ + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(names.size()), names.data());
    // WM_HINTS: the window takes the keyboard focus (InputHint).
    const uint32_t hints[9] = {1u, 1u, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    if (protocolsAtom_ && deleteAtom_)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, protocolsAtom_, XCB_ATOM_ATOM, 32, 1,
                            &deleteAtom_);
    setSizeHints();
}

// WM_NORMAL_HINTS with the size as the least and the largest: the window
// manager offers no resizing.
void X11Window::setSizeHints() {
    constexpr uint32_t kProgramSize = 1u << 3, kMinSize = 1u << 4, kMaxSize = 1u << 5;
    uint32_t hints[18] = {};
    hints[0] = kProgramSize | kMinSize | kMaxSize;
    hints[3] = hints[5] = hints[7] = static_cast<uint32_t>(width_);
    hints[4] = hints[6] = hints[8] = static_cast<uint32_t>(height_);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

// What the server makes of the parent's id: a window to draw in (`root` its
// screen's root), nothing yet, or no window for us (a pixmap, an InputOnly
// window). The geometry is asked first: a window made between the two
// answers is then taken as not there yet, never as a pixmap.
X11Window::Parent X11Window::probeParent(uint32_t& root) {
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(connection_, parent_);
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(connection_, parent_);
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, geometryAsked, &error);
    std::free(error);
    error = nullptr;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, attributesAsked, &error);
    std::free(error);
    Parent kind = Parent::unknown;
    if (geometry) {
        root = geometry->root;
        kind = attributes && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT ? Parent::window : Parent::refused;
    }
    std::free(geometry);
    std::free(attributes);
    return kind;
}

// Takes the screen whose root is `root`. Pixels go out as 32-bit words of
// 8-bit red, green and blue: the screen's own visual must be that kind of
// true colour.
bool X11Window::useScreenOf(uint32_t root) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        const xcb_screen_t* screen = s.data;
        if (screen->root != root) continue;
        uint8_t depth = 0;
        const xcb_visualtype_t* visual = findVisual(screen, screen->root_visual, depth);
        bool words = false;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth == depth) words = f.data->bits_per_pixel == 32;
        }
        if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xFF0000u ||
            visual->green_mask != 0xFF00u || visual->blue_mask != 0xFFu || (depth != 24 && depth != 32) || !words)
            return false;
        root_ = screen->root;
        visual_ = screen->root_visual;
        colormap_ = screen->default_colormap;
        depth_ = depth;
        return true;
    }
    return false;
}

// Looks for the waited-for parent once; gives it up when it came as no
// window for us or the wait is over.
void X11Window::findParent(X11WindowListener* listener) {
    uint32_t root = 0;
    switch (probeParent(root)) {
    case Parent::window:
        if (!useScreenOf(root)) {
            lose(State::parentMissing, listener);
        } else if (!createWindow() && Clock::now() - waitStart_ >= kParentWait) {
            lose(State::parentMissing, listener);
        }
        return;
    case Parent::refused: lose(State::parentMissing, listener); return;
    case Parent::unknown:
        if (Clock::now() - waitStart_ >= kParentWait) lose(State::parentMissing, listener);
        return;
    }
}

bool X11Window::awaitParent() {
    while (state_ == State::waitingForParent) {
        findParent(nullptr);
        if (state_ == State::waitingForParent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return state_ == State::open;
}

bool X11Window::createWindow() {
    if (!window_) window_ = xcb_generate_id(connection_);
    // No background: the server leaves exposed areas alone until we paint
    // them. The parent's visual may differ from ours, hence the colormap and
    // border pixel of our own.
    const uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE,
        0,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        colormap_,
    };
    xcb_void_cookie_t made = xcb_create_window_checked(
        connection_, depth_, window_, parent_, 0, 0, static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    if (xcb_generic_error_t* error = xcb_request_check(connection_, made)) {
        // The parent went away between the two requests.
        std::free(error);
        return false;
    }
    gc_ = xcb_generate_id(connection_);
    const uint32_t gcValues[] = {0};
    xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    if (topLevel_) describeTopLevel();
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    state_ = State::open;
    return true;
}

void X11Window::pump(X11WindowListener& listener) {
    if (!connection_ || state_ == State::connectionLost) return;
    if (state_ == State::waitingForParent) findParent(&listener);
    exposed_.clear();
    const Clock::time_point end = Clock::now() + kPumpBudget;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event, listener);
        std::free(event);
        if (Clock::now() >= end) break;
    }
    if (state_ == State::open) {
        WindowEvent out;
        out.kind = WindowEvent::Kind::expose;
        out.modifiers = modifiers_;
        for (size_t i = 0; i < exposed_.count(); ++i) {
            out.area = exposed_.areas()[i];
            listener.windowEvent(out);
        }
    }
    exposed_.clear();
    if (state_ == State::open && reportModifiers_) readModifiers(listener);
    if (state_ != State::connectionLost && xcb_connection_has_error(connection_)) {
        lose(State::connectionLost, &listener);
    }
}

// Shift and Ctrl as they are now. Key events would reach the window only
// while it has the focus, which hosts keep for themselves, and selecting them
// would take the host's shortcuts while the pointer is over the editor.
void X11Window::readModifiers(X11WindowListener& listener) {
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, window_), nullptr);
    if (!pointer) return;
    const uint32_t held = modifiersOf(pointer->mask);
    if (held != modifiers_) {
        modifiers_ = held;
        WindowEvent out;
        out.kind = WindowEvent::Kind::modifiers;
        out.x = pointer->win_x;
        out.y = pointer->win_y;
        out.modifiers = modifiers_;
        listener.windowEvent(out);
    }
    std::free(pointer);
}

void X11Window::handle(const void* raw, X11WindowListener& listener) {
    const xcb_generic_event_t& event = *static_cast<const xcb_generic_event_t*>(raw);
    WindowEvent out;
    switch (event.response_type & ~0x80) {
    case 0:  // an error of one of our requests: reported, never fatal
        ++errors_;
        return;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
        if (e.event != window_) return;
        const bool press = (event.response_type & ~0x80) == XCB_BUTTON_PRESS;
        modifiers_ = modifiersOf(e.state);
        out.x = e.event_x;
        out.y = e.event_y;
        out.modifiers = modifiers_;
        if (e.detail == kWheelAway || e.detail == kWheelToward) {
            if (!press) return;  // one notch is one press and its release
            out.kind = WindowEvent::Kind::wheel;
            out.wheel = e.detail == kWheelAway ? 1 : -1;
        } else if (e.detail >= 1 && e.detail <= 3) {
            out.kind = press ? WindowEvent::Kind::press : WindowEvent::Kind::release;
            out.button = e.detail;
        } else {
            return;
        }
        listener.windowEvent(out);
        return;
    }
    case XCB_MOTION_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        if (e.event != window_) return;
        modifiers_ = modifiersOf(e.state);
        out.kind = WindowEvent::Kind::motion;
        out.x = e.event_x;
        out.y = e.event_y;
        out.modifiers = modifiers_;
        listener.windowEvent(out);
        return;
    }
    case XCB_EXPOSE: {
        // Handed on at the end of the pump, merged with the others.
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (e.window == window_) exposed_.add({e.x, e.y, e.width, e.height});
        return;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (!topLevel_ || e.window != window_ || e.format != 32 || e.type != protocolsAtom_ ||
            e.data.data32[0] != deleteAtom_)
            return;
        out.kind = WindowEvent::Kind::closeRequested;
        listener.windowEvent(out);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (e.window == window_ && state_ == State::open) lose(State::windowGone, &listener);
        return;
    }
    default:
        return;
    }
}

void X11Window::lose(State state, X11WindowListener* listener) {
    state_ = state;
    window_ = 0;
    if (listener) {
        WindowEvent out;
        out.kind = WindowEvent::Kind::gone;
        out.modifiers = modifiers_;
        listener->windowEvent(out);
    }
}

bool X11Window::clip(const PixelRect& area, PixelRect& clipped) const noexcept {
    const int32_t x0 = std::max(area.x, 0);
    const int32_t y0 = std::max(area.y, 0);
    const int32_t x1 = std::min(area.x + std::max(area.width, 0), width_);
    const int32_t y1 = std::min(area.y + std::max(area.height, 0), height_);
    clipped = {x0, y0, x1 - x0, y1 - y0};
    return x1 > x0 && y1 > y0;
}

bool X11Window::present(const uint32_t* pixels, int32_t stride, const PixelRect* areas, size_t count) {
    if (state_ != State::open || !pixels || stride < width_) return false;
    if (xcb_connection_has_error(connection_)) return false;
    PixelRect area;
    for (size_t i = 0; i < count; ++i)
        if (clip(areas[i], area)) sendArea(pixels, stride, area);
    xcb_flush(connection_);
    return !xcb_connection_has_error(connection_);
}

bool X11Window::presentWithin(const uint32_t* pixels, int32_t stride, DamageRegion& region) {
    if (state_ != State::open || !pixels || stride < width_) return false;
    if (xcb_connection_has_error(connection_)) return false;
    const Clock::time_point end = Clock::now() + kSendBudget;
    PixelRect band, area;
    while (Clock::now() < end && region.takeBand(static_cast<int64_t>(kBandBytes / 4), band)) {
        if (clip(band, area)) sendArea(pixels, stride, area);
        xcb_flush(connection_);
    }
    return !xcb_connection_has_error(connection_);
}

// One PutImage per band of rows that fits a request; the rows are copied out
// of the picture because an area is narrower than its rows.
void X11Window::sendArea(const uint32_t* pixels, int32_t stride, const PixelRect& area) {
    const int32_t x = area.x, width = area.width, bottom = area.y + area.height;  // copies: the loops need not reread
    const int32_t rowsPerBand = static_cast<int32_t>(std::min<size_t>(band_.size() / width, kMaxSide));
    for (int32_t y = area.y; y < bottom; y += rowsPerBand) {
        const int32_t rows = std::min(rowsPerBand, bottom - y);
        uint32_t* out = band_.data();
        for (int32_t r = 0; r < rows; ++r, out += width) {
            const uint32_t* in = pixels + static_cast<size_t>(y + r) * stride + x;
            // Depth 32 windows take the top byte as alpha: always opaque.
            if (swapBytes_) {
                for (int32_t c = 0; c < width; ++c) out[c] = __builtin_bswap32(in[c] | 0xFF000000u);
            } else {
                for (int32_t c = 0; c < width; ++c) out[c] = in[c] | 0xFF000000u;
            }
        }
        const uint32_t bytes = static_cast<uint32_t>(rows) * static_cast<uint32_t>(width) * 4;
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(rows), static_cast<int16_t>(x), static_cast<int16_t>(y), 0, depth_, bytes,
                      reinterpret_cast<const uint8_t*>(band_.data()));
    }
}

void X11Window::sizeBand() {
    band_.assign(std::min(static_cast<size_t>(width_) * height_, maxImageBytes_ / 4), 0);
}

bool X11Window::resize(int32_t width, int32_t height) {
    if (!connection_ || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    if (maxImageBytes_ < 4 * static_cast<size_t>(width)) return false;
    if (width == width_ && height == height_) return true;
    width_ = width;
    height_ = height;
    sizeBand();
    if (state_ == State::open) {
        if (topLevel_) setSizeHints();  // its fixed size is the new one
        const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection_);
    }
    return true;
}

std::string X11Window::rootResources() {
    if (!connection_ || xcb_connection_has_error(connection_)) return std::string();
    return resourcesOf(connection_);
}

bool X11Window::parentSize(int32_t& width, int32_t& height) {
    if (!connection_ || xcb_connection_has_error(connection_)) return false;
    xcb_generic_error_t* error = nullptr;  // a parent not there (yet): no error event to count
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, parent_), &error);
    std::free(error);
    if (!geometry) return false;
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
    return true;
}

void X11Window::close() {
    if (connection_) {
        if (!xcb_connection_has_error(connection_)) {
            if (gc_) xcb_free_gc(connection_, gc_);
            if (state_ == State::open && window_) xcb_destroy_window(connection_, window_);
            // A round trip: the window is gone for every client before we return.
            std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        }
        // Also frees whatever the server still holds for the connection.
        xcb_disconnect(connection_);
    }
    connection_ = nullptr;
    state_ = State::closed;
    parent_ = window_ = gc_ = 0;
    modifiers_ = 0;
    errors_ = 0;
    topLevel_ = false;
    title_.clear();
    instance_.clear();
    protocolsAtom_ = deleteAtom_ = 0;
    exposed_.clear();
    band_.clear();
    band_.shrink_to_fit();
}
