#pragma once
// Another X client that works against the editor's window: a flood of
// exposes asked for with ClearArea, and a 400 x 200 window of its own mapped
// and unmapped over the editor as fast as the server takes it, on a thread of
// its own. Its own connection, through XCB, so that it runs beside a host's
// Xlib connection on another thread.
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace x11host {

class HostileClient {
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 200;
    static constexpr uint32_t kColour = 0xFF00FF;  // what its window leaves behind where nothing paints
    // Longest a flood runs unless stopped earlier: an editor that never
    // returns from its idle is reported, not waited for.
    static constexpr std::chrono::seconds kLongestFlood{20};

    // Its window at (x, y) of the first screen's root, not mapped yet.
    HostileClient(int x, int y) : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const uint32_t values[] = {kColour, 1};  // background pixel, override-redirect
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), kWidth, kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        sync();
    }
    ~HostileClient() {
        stop();
        if (window_) xcb_destroy_window(connection_, window_);
        sync();
        xcb_disconnect(connection_);
    }
    HostileClient(const HostileClient&) = delete;
    HostileClient& operator=(const HostileClient&) = delete;

    bool connected() const { return window_ != 0 && !xcb_connection_has_error(connection_); }

    // Asks for `count` exposes of `victim`, 400 x 200 pixels at a time at 64
    // places over its top-left 750 x 375, and returns once the server has
    // sent them all.
    void queueExposes(uint32_t victim, int count) {
        for (int i = 0; i < count; ++i) clearArea(victim, i);
        sync();
    }

    // Maps and unmaps its window, unthrottled, and asks for exposes of
    // `victim` at each turn, until stop() or kLongestFlood.
    void startFlood(uint32_t victim) {
        stop();
        stopping_ = false;
        turns_ = 0;
        thread_ = std::thread([this, victim] { flood(victim); });
    }
    // Ends the flood with its window unmapped, once the server has done all
    // it was asked.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (window_) xcb_unmap_window(connection_, window_);
        sync();
    }
    long turns() const { return turns_.load(); }
    // Cuts the connection of the client that made `window`.
    void killOwnerOf(uint32_t window) {
        xcb_kill_client(connection_, window);
        sync();
    }

private:
    void clearArea(uint32_t victim, int i) {
        const int16_t x = static_cast<int16_t>(50 * (i % 8)), y = static_cast<int16_t>(25 * ((i / 8) % 8));
        xcb_clear_area(connection_, 1, victim, x, y, kWidth, kHeight);
    }
    void flood(uint32_t victim) {
        const auto end = std::chrono::steady_clock::now() + kLongestFlood;
        for (long turn = 0; !stopping_.load() && std::chrono::steady_clock::now() < end; ++turn) {
            xcb_map_window(connection_, window_);
            xcb_unmap_window(connection_, window_);
            clearArea(victim, static_cast<int>(turn));
            turns_.store(turn + 1);
            if (turn % 64 == 0) {
                xcb_flush(connection_);
                // Whatever the server says back (errors once the victim is
                // gone) is read and dropped, so that its output never piles up.
                while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) std::free(e);
            }
        }
        xcb_flush(connection_);
    }
    // A round trip: every request before it has been carried out.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    uint32_t window_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<long> turns_{0};
};

}  // namespace x11host
