// The X11 test host's own pieces, with the native plug-in loaded through its
// entry point: the editor calls in both hosts' styles and their cadence,
// XTest input arriving as real device events, screenshots that read back as
// taken, and open/close cycles that leave neither windows nor descriptors.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/linux/X11Host.h"

namespace {

using namespace x11host;

constexpr int kWidth = 853;
constexpr int kHeight = 380;

class X11Host : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.get(), nullptr) << "no X display";
        ASSERT_TRUE(testhost::module().loaded()) << "cannot load " << DORN_PLUGIN_FILE;
        ASSERT_NE(plugin.get(), nullptr);
        ASSERT_EQ(plugin->magic, kEffectMagic);
    }
    bool hasEditor() const { return (plugin->flags & effFlagsHasEditor) != 0; }

    HostDisplay host;
    testhost::Instance plugin;
};

TEST_F(X11Host, IdleComesAtEachHostsPeriodWithItsValue) {
    using clock = std::chrono::steady_clock;
    for (IdleStyle style : {IdleStyle::hostDisplay, IdleStyle::noDisplay}) {
        SCOPED_TRACE(idlePeriodMs(style));
        std::vector<clock::time_point> times;
        std::vector<VstIntPtr> values;
        const int calls = idleFor(host, style, 400, [&](VstIntPtr value) {
            times.push_back(clock::now());
            values.push_back(value);
        });
        const int period = idlePeriodMs(style);
        EXPECT_EQ(calls, (400 + period - 1) / period);
        // On a schedule: a late call is followed by an early one, never by a slip.
        ASSERT_GE(times.size(), 2u);
        EXPECT_GE(times.back() - times.front(), std::chrono::milliseconds(period * (calls - 1) - 1));
        const VstIntPtr expected = style == IdleStyle::hostDisplay ? reinterpret_cast<VstIntPtr>(host.get()) : 0;
        for (VstIntPtr v : values) EXPECT_EQ(v, expected);
    }
}

TEST_F(X11Host, XTestInputArrivesAsDeviceEvents) {
    Input input(host);
    ASSERT_TRUE(input.available());
    HostWindow window(host, 200, 100);
    input.moveTo(window, 30, 40);
    input.click(1);
    XEvent e;
    bool motion = false, press = false;
    for (int i = 0; i < 100 && !(motion && press); ++i) {
        while (nextEventOf(host, window, PointerMotionMask | ButtonPressMask, e)) {
            EXPECT_FALSE(e.xany.send_event) << "a sent event, not one from the devices";
            if (e.type == MotionNotify) motion = e.xmotion.x == 30 && e.xmotion.y == 40;
            if (e.type == ButtonPress) press = e.xbutton.button == 1 && e.xbutton.x == 30;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(motion);
    EXPECT_TRUE(press);
}

TEST_F(X11Host, ScreenshotsReadBackAsTaken) {
    HostWindow window(host, 64, 32);
    XSetForeground(host, DefaultGC(host.get(), DefaultScreen(host.get())), 0xC08040);
    XFillRectangle(host, window, DefaultGC(host.get(), DefaultScreen(host.get())), 8, 4, 16, 8);
    XSync(host, False);
    const Screenshot shot = screenshot(host, window, "x11-host-window");
    ASSERT_EQ(shot.width, 64);
    ASSERT_EQ(shot.height, 32);
    EXPECT_EQ(shot.at(8, 4), 0xC08040u);
    EXPECT_EQ(shot.at(0, 0), 0x203040u);
    const Screenshot back = loadPng(screenshotPath("x11-host-window"));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.pixels, shot.pixels);
}

// Whatever the module's editor does, a cycle of open, idle and close in
// either host's style leaves the host as it was.
TEST_F(X11Host, EditorCyclesLeaveNoWindowOrDescriptor) {
    HostWindow parent(host, kWidth, kHeight);
    const int fds = openFileDescriptors();
    const size_t rootChildren = childrenOf(host, host.root()).size();
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        const IdleStyle style = cycle % 2 ? IdleStyle::noDisplay : IdleStyle::hostDisplay;
        const VstIntPtr opened = openEditor(plugin, host, parent, style);
        EXPECT_EQ(opened != 0, hasEditor());
        editorIdle(plugin, host, style, 2 * idlePeriodMs(style));
        EXPECT_EQ(childrenOf(host, parent).size(), hasEditor() ? 1u : 0u);
        plugin.dispatch(effEditClose);
        XSync(host, False);
        EXPECT_TRUE(childrenOf(host, parent).empty());
    }
    if (!hasEditor()) {
        const Screenshot shot = screenshot(host, parent, "x11-host-no-editor");
        EXPECT_EQ(shot.at(kWidth / 2, kHeight / 2), 0x203040u);
    }
    EXPECT_EQ(openFileDescriptors(), fds);
    EXPECT_EQ(childrenOf(host, host.root()).size(), rootChildren);
}

}  // namespace
