// The editor's X window layer against a real server (Xvfb), with the test
// host's own connection and windows as the host's side: drawing only what is
// sent, real input, parents that are late, tiny, unmapped or destroyed first,
// broken connections, and open/close cycles that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "editor/linux/X11Window.h"
#include "tests/linux/X11Host.h"

namespace {

using namespace x11host;

constexpr int kWidth = 853;
constexpr int kHeight = 380;

struct Recorder : X11WindowListener {
    std::vector<WindowEvent> events;
    void windowEvent(const WindowEvent& e) override { events.push_back(e); }
    std::vector<WindowEvent> of(WindowEvent::Kind kind) const {
        std::vector<WindowEvent> out;
        for (const WindowEvent& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

// Pumps as the editor's idle would, until `done` or about two seconds.
template <class Done>
bool pumpUntil(Display* host, X11Window& w, Recorder& r, Done&& done) {
    for (int i = 0; i < 100; ++i) {
        XSync(host, False);
        w.pump(r);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// What `window` shows once `ready` holds for it, or after about two seconds:
// the server may serve the host's request before the editor's last drawing.
template <class Ready>
Screenshot captureWhen(Display* host, Window window, Ready&& ready) {
    Screenshot shot;
    for (int i = 0; i < 100; ++i) {
        XSync(host, False);
        shot = capture(host, window);
        if (!shot.pixels.empty() && ready(shot)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return shot;
}

// The host's error handler: counts what reaches it.
int hostErrors = 0;
int hostHandler(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.get(), nullptr) << "no X display";
        previousHandler = XSetErrorHandler(hostHandler);
        hostErrors = 0;
    }
    void TearDown() override {
        // Nothing the editor's connection went through reached the host's Xlib.
        EXPECT_EQ(XSetErrorHandler(previousHandler), &hostHandler);
        EXPECT_EQ(hostErrors, 0);
    }
    std::vector<uint32_t> frame(uint32_t colour) const {
        return std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, colour);
    }

    HostDisplay host;
    XErrorHandler previousHandler = nullptr;
};

TEST_F(X11WindowTest, SendsOnlyTheAreasAskedForAndClipsThem) {
    HostWindow parent(host, kWidth, kHeight);
    X11Window w;
    ASSERT_TRUE(w.open(parent, kWidth, kHeight));
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    ASSERT_EQ(childrenOf(host, parent), std::vector<Window>{w.window()});

    const PixelRect whole{0, 0, kWidth, kHeight};
    std::vector<uint32_t> pixels = frame(0xFF112233u);
    ASSERT_TRUE(w.present(pixels.data(), kWidth, &whole, 1));
    // A second picture of which two areas are sent, one reaching past the edges.
    pixels = frame(0x80C0FFEEu);
    const PixelRect areas[] = {{100, 50, 40, 30}, {-20, 360, 60, 100}, {900, 0, 10, 10}};
    ASSERT_TRUE(w.present(pixels.data(), kWidth, areas, 3));
    const auto inside = [](int x, int y) { return (x >= 100 && x < 140 && y >= 50 && y < 80) || (x < 40 && y >= 360); };
    const auto wrong = [&](const Screenshot& shot) {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) count += shot.at(x, y) != (inside(x, y) ? 0xC0FFEEu : 0x112233u);
        return count;
    };
    const Screenshot shot = captureWhen(host, parent, [&](const Screenshot& s) { return wrong(s) == 0; });
    savePng(shot, screenshotPath("x11-window-areas"));
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_EQ(wrong(shot), 0);
    EXPECT_EQ(w.errors(), 0u);
}

// An area larger than one request may carry (16 MiB with BIG-REQUESTS:
// about 128 rows of the widest window) goes out in several.
TEST_F(X11WindowTest, LargeAreasGoOutInSeveralRequests) {
    constexpr int wide = 0x7fff, tall = 300;
    HostWindow parent(host, wide, tall);
    X11Window w;
    ASSERT_TRUE(w.open(parent, wide, tall));
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    std::vector<uint32_t> pixels(static_cast<size_t>(wide) * tall);
    for (int y = 0; y < tall; ++y)
        for (int x = 0; x < wide; ++x) pixels[static_cast<size_t>(y) * wide + x] = 0xFF000000u | (y << 8) | (x & 0xFF);
    const PixelRect whole{0, 0, wide, tall};
    ASSERT_TRUE(w.present(pixels.data(), wide, &whole, 1));
    // The part on the screen is what can be read back.
    int wrong = -1;
    for (int attempt = 0; attempt < 100 && wrong != 0; ++attempt) {
        XSync(host, False);
        XImage* image = XGetImage(host, parent, 0, 0, 1280, tall, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        wrong = 0;
        for (int y = 0; y < tall; ++y)
            for (int x = 0; x < 1280; ++x)
                wrong += (XGetPixel(image, x, y) & 0xFFFFFFu) != ((static_cast<uint32_t>(y) << 8) | (x & 0xFF));
        XDestroyImage(image);
        if (wrong) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(w.errors(), 0u);
}

// A region far larger than a send's time allows (the widest window, 39 MB):
// each call sends bands for a bounded time and takes them out of the region,
// and call after call the whole picture arrives, no row left out.
TEST_F(X11WindowTest, RegionsGoOutBandByBandWithinTheSendBudget) {
    constexpr int wide = 0x7fff, tall = 300;
    HostWindow parent(host, wide, tall);
    X11Window w;
    ASSERT_TRUE(w.open(parent, wide, tall));
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    std::vector<uint32_t> pixels(static_cast<size_t>(wide) * tall);
    for (int y = 0; y < tall; ++y)
        for (int x = 0; x < wide; ++x) pixels[static_cast<size_t>(y) * wide + x] = 0xFF000000u | (y << 8) | (x & 0xFF);
    DamageRegion region;
    region.add({0, 0, wide, tall});
    using clock = std::chrono::steady_clock;
    auto longest = clock::duration::zero();
    int calls = 0;
    while (!region.empty() && calls < 10000) {
        const auto start = clock::now();
        ASSERT_TRUE(w.presentWithin(pixels.data(), wide, region));
        longest = std::max(longest, clock::now() - start);
        ++calls;
    }
    std::printf("    %d calls, the longest %.1f ms\n", calls,
                std::chrono::duration<double, std::milli>(longest).count());
    EXPECT_TRUE(region.empty());
    EXPECT_LT(longest, std::chrono::seconds(1));
    int wrong = -1;
    for (int attempt = 0; attempt < 100 && wrong != 0; ++attempt) {
        XSync(host, False);
        XImage* image = XGetImage(host, parent, 0, 0, 1280, tall, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        wrong = 0;
        for (int y = 0; y < tall; ++y)
            for (int x = 0; x < 1280; ++x)
                wrong += (XGetPixel(image, x, y) & 0xFFFFFFu) != ((static_cast<uint32_t>(y) << 8) | (x & 0xFF));
        XDestroyImage(image);
        if (wrong) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(w.errors(), 0u);
}

TEST_F(X11WindowTest, ReadsRealPointerWheelAndModifierInput) {
    Input input(host);
    ASSERT_TRUE(input.available()) << "no XTest on the server";
    HostWindow parent(host, kWidth, kHeight);
    X11Window w;
    ASSERT_TRUE(w.open(parent, kWidth, kHeight));
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    r.events.clear();

    // Each gesture, then pumps until its events are in: Shift and Ctrl are
    // read at the end of a pump, without the keyboard focus.
    size_t expectedSoFar = 0;
    const auto step = [&](size_t events, auto&& gesture) {
        gesture();
        expectedSoFar += events;
        EXPECT_TRUE(pumpUntil(host, w, r, [&] { return r.events.size() >= expectedSoFar; })) << expectedSoFar;
    };
    step(1, [&] { input.moveTo(parent, 200, 100); });
    step(1, [&] { input.button(1, true); });
    step(1, [&] { input.key(XK_Shift_L, true); });
    step(1, [&] { input.moveTo(parent, 200, 90); });
    step(1, [&] { input.key(XK_Shift_L, false); });
    step(1, [&] { input.button(1, false); });
    step(1, [&] { input.key(XK_Control_L, true); });
    step(2, [&] { input.click(3); });
    step(1, [&] { input.key(XK_Control_L, false); });
    step(3, [&] {
        input.wheel(2);
        input.wheel(-1);
    });
    w.pump(r);

    using K = WindowEvent::Kind;
    struct Expect {
        K kind;
        int button, wheel;
        uint32_t modifiers;
    };
    const Expect expected[] = {
        {K::motion, 0, 0, 0},
        {K::press, 1, 0, 0},
        {K::modifiers, 0, 0, kModifierShift},
        {K::motion, 0, 0, kModifierShift},
        {K::modifiers, 0, 0, 0},
        {K::release, 1, 0, 0},
        {K::modifiers, 0, 0, kModifierCtrl},
        {K::press, 3, 0, kModifierCtrl},
        {K::release, 3, 0, kModifierCtrl},
        {K::modifiers, 0, 0, 0},
        {K::wheel, 0, 1, 0},
        {K::wheel, 0, 1, 0},
        {K::wheel, 0, -1, 0},
    };
    ASSERT_EQ(r.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.events[i].kind, expected[i].kind);
        EXPECT_EQ(r.events[i].button, expected[i].button);
        EXPECT_EQ(r.events[i].wheel, expected[i].wheel);
        EXPECT_EQ(r.events[i].modifiers, expected[i].modifiers);
        EXPECT_EQ(r.events[i].x, 200);
    }
    EXPECT_EQ(r.events[3].y, 90);
}

// As some hosts open editors: a 1 x 1 unmapped top-level parent, resized,
// put into the host's own window and mapped later.
TEST_F(X11WindowTest, TinyUnmappedParentEmbeddedLater) {
    HostWindow parent(host, 1, 1, false);
    X11Window w;
    ASSERT_TRUE(w.open(parent, kWidth, kHeight));
    Recorder r;
    w.pump(r);
    EXPECT_EQ(w.state(), X11Window::State::open);
    EXPECT_TRUE(r.of(WindowEvent::Kind::expose).empty());

    HostWindow frameWindow(host, kWidth + 40, kHeight + 40);
    XResizeWindow(host, parent, kWidth, kHeight);
    XReparentWindow(host, parent, frameWindow, 20, 20);
    XMapWindow(host, parent);
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    std::vector<uint32_t> pixels = frame(0xFF445566u);
    const PixelRect whole{0, 0, kWidth, kHeight};
    ASSERT_TRUE(w.present(pixels.data(), kWidth, &whole, 1));
    const Screenshot shot =
        captureWhen(host, frameWindow, [](const Screenshot& s) { return s.at(20, 20) == 0x445566u; });
    savePng(shot, screenshotPath("x11-window-embedded-later"));
    EXPECT_EQ(shot.at(20, 20), 0x445566u);
    EXPECT_EQ(shot.at(20 + kWidth - 1, 20 + kHeight - 1), 0x445566u);
    EXPECT_EQ(shot.at(10, 10), 0x203040u);
    w.close();
    parent.destroy();  // before the window it now lives in
}

// A parent the host has made but not yet sent to the server: the window
// waits for it and is made once it exists.
TEST_F(X11WindowTest, ParentNotKnownToTheServerYet) {
    XSetWindowAttributes a{};
    const Window late = XCreateWindow(host, host.root(), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, 0, &a);  // still in the host's buffer
    X11Window w;
    ASSERT_TRUE(w.open(late, kWidth, kHeight));
    EXPECT_EQ(w.state(), X11Window::State::waitingForParent);
    EXPECT_EQ(w.window(), 0u);
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return w.state() == X11Window::State::open; }));
    EXPECT_EQ(childrenOf(host, late), std::vector<Window>{w.window()});
    EXPECT_EQ(w.errors(), 0u);
    w.close();
    XDestroyWindow(host, late);
}

// Ids that never become a window: the wait for them ends after its bound,
// the listener hears once that the window is gone, and pumps look no more.
TEST_F(X11WindowTest, ParentThatNeverComesIsGivenUp) {
    Window destroyed = 0;
    {
        HostWindow gone(host, kWidth, kHeight);
        destroyed = gone.id();
    }
    using clock = std::chrono::steady_clock;
    for (const uint32_t parent : {0x12345678u, static_cast<uint32_t>(destroyed)}) {
        SCOPED_TRACE(parent);
        X11Window w;
        const auto opened = clock::now();
        ASSERT_TRUE(w.open(parent, kWidth, kHeight));
        EXPECT_EQ(w.state(), X11Window::State::waitingForParent);
        Recorder r;
        while (w.state() == X11Window::State::waitingForParent && clock::now() - opened < 4 * X11Window::kParentWait) {
            w.pump(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        EXPECT_EQ(w.state(), X11Window::State::parentMissing);
        EXPECT_GE(clock::now() - opened, X11Window::kParentWait);
        EXPECT_EQ(r.of(WindowEvent::Kind::gone).size(), 1u);
        for (int i = 0; i < 3; ++i) w.pump(r);
        EXPECT_EQ(w.state(), X11Window::State::parentMissing);
        EXPECT_EQ(r.events.size(), 1u);
        const uint32_t pixel = 0;
        const PixelRect one{0, 0, 1, 1};
        EXPECT_FALSE(w.present(&pixel, kWidth, &one, 1));
        w.close();
        EXPECT_EQ(w.state(), X11Window::State::closed);
    }
}

// The host destroys the parent first and closes the editor later; what the
// editor draws in between fails on the server, not in the process.
TEST_F(X11WindowTest, ParentDestroyedBeforeClose) {
    auto parent = std::make_unique<HostWindow>(host, kWidth, kHeight);
    X11Window w;
    ASSERT_TRUE(w.open(*parent, kWidth, kHeight));
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    parent.reset();
    const std::vector<uint32_t> pixels = frame(0xFF000000u);
    const PixelRect whole{0, 0, kWidth, kHeight};
    w.present(pixels.data(), kWidth, &whole, 1);  // still believed open: the server refuses it
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return w.state() == X11Window::State::windowGone && w.errors() > 0; }));
    EXPECT_EQ(r.of(WindowEvent::Kind::gone).size(), 1u);
    EXPECT_FALSE(w.present(pixels.data(), kWidth, &whole, 1));
    w.close();
    EXPECT_EQ(w.state(), X11Window::State::closed);
}

// The server drops the editor's connection (here: the host kills it as a
// client); the process goes on, and the editor closes cleanly later.
TEST_F(X11WindowTest, LostConnectionDoesNotEndTheProcess) {
    const XIOErrorHandler hostIoHandler = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(hostIoHandler);
    HostWindow parent(host, kWidth, kHeight);
    const int fds = openFileDescriptors();
    X11Window w;
    ASSERT_TRUE(w.open(parent, kWidth, kHeight));
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return w.state() == X11Window::State::open; }));
    XKillClient(host, w.window());
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return w.state() == X11Window::State::connectionLost; }));
    EXPECT_EQ(r.of(WindowEvent::Kind::gone).size(), 1u);
    const std::vector<uint32_t> pixels = frame(0);
    const PixelRect whole{0, 0, kWidth, kHeight};
    EXPECT_FALSE(w.present(pixels.data(), kWidth, &whole, 1));
    w.pump(r);
    w.close();
    EXPECT_EQ(openFileDescriptors(), fds);
    EXPECT_TRUE(childrenOf(host, parent).empty());
    EXPECT_EQ(XSetIOErrorHandler(hostIoHandler), hostIoHandler);
}

// Twenty editors in turn, each in the other of two parents, as a host that
// opens again in a new window does.
TEST_F(X11WindowTest, OpenCloseCyclesLeaveNothingBehind) {
    HostWindow first(host, kWidth, kHeight), second(host, kWidth, kHeight);
    const int fds = openFileDescriptors();
    const size_t rootChildren = childrenOf(host, host.root()).size();
    const std::vector<uint32_t> pixels = frame(0xFF808080u);
    const PixelRect whole{0, 0, kWidth, kHeight};
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        const Window parent = cycle % 2 ? second.id() : first.id();
        X11Window w;
        ASSERT_TRUE(w.open(parent, kWidth, kHeight));
        Recorder r;
        w.pump(r);
        EXPECT_TRUE(w.present(pixels.data(), kWidth, &whole, 1));
        EXPECT_EQ(childrenOf(host, parent), std::vector<Window>{w.window()});
        EXPECT_EQ(openFileDescriptors(), fds + 1);
        if (cycle % 3) w.close();  // else closed by its destructor
    }
    EXPECT_EQ(openFileDescriptors(), fds);
    EXPECT_TRUE(childrenOf(host, first).empty());
    EXPECT_TRUE(childrenOf(host, second).empty());
    EXPECT_EQ(childrenOf(host, host.root()).size(), rootChildren);
}

// Open, idle and close each on a thread of their own, one after the other,
// as a host may call them.
TEST_F(X11WindowTest, EachCallOnAnotherThread) {
    HostWindow parent(host, kWidth, kHeight);
    X11Window w;
    Recorder r;
    std::thread([&] { ASSERT_TRUE(w.open(parent, kWidth, kHeight)); }).join();
    std::thread([&] { pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }); }).join();
    const std::vector<uint32_t> pixels = frame(0xFF00FF00u);
    const PixelRect whole{0, 0, kWidth, kHeight};
    bool shown = false;
    std::thread([&] { shown = w.present(pixels.data(), kWidth, &whole, 1); }).join();
    EXPECT_TRUE(shown);
    const Screenshot shot =
        captureWhen(host, parent, [](const Screenshot& s) { return s.at(kWidth - 1, 0) == 0x00FF00u; });
    EXPECT_EQ(shot.at(kWidth - 1, 0), 0x00FF00u);
    std::thread([&] { w.close(); }).join();
    XSync(host, False);
    EXPECT_TRUE(childrenOf(host, parent).empty());
}

TEST_F(X11WindowTest, RefusesWhatItCannotOpen) {
    HostWindow parent(host, kWidth, kHeight);
    const Pixmap pixmap = XCreatePixmap(host, host.root(), kWidth, kHeight, DefaultDepth(host.get(), 0));
    XSetWindowAttributes a{};
    const Window inputOnly = XCreateWindow(host, host.root(), 0, 0, kWidth, kHeight, 0, 0, InputOnly, CopyFromParent, 0, &a);
    XMapWindow(host, inputOnly);
    XSync(host, False);
    struct Case {
        const char* what;
        uint32_t parent;
        int width, height;
        const char* display;
    } cases[] = {
        {"no parent", 0, kWidth, kHeight, nullptr},
        {"empty", static_cast<uint32_t>(parent.id()), 0, kHeight, nullptr},
        {"too large", static_cast<uint32_t>(parent.id()), 0x8000, kHeight, nullptr},
        {"no server", static_cast<uint32_t>(parent.id()), kWidth, kHeight, ":4093"},
        {"a pixmap", static_cast<uint32_t>(pixmap), kWidth, kHeight, nullptr},
        {"an InputOnly window", static_cast<uint32_t>(inputOnly), kWidth, kHeight, nullptr},
    };
    const int fds = openFileDescriptors();
    for (const Case& c : cases) {
        X11Window w;
        EXPECT_FALSE(w.open(c.parent, c.width, c.height, c.display)) << c.what;
        EXPECT_EQ(w.state(), X11Window::State::closed) << c.what;
    }
    EXPECT_EQ(openFileDescriptors(), fds);
    EXPECT_TRUE(childrenOf(host, parent).empty());
    EXPECT_TRUE(childrenOf(host, inputOnly).empty());
    XDestroyWindow(host, inputOnly);
    XFreePixmap(host, pixmap);
    XSync(host, False);
}

// Another client asks for 10 000 exposes of the window (as ClearArea lets
// any client do): each pump reads for a bounded time and hands on the
// areas merged, no two overlapping; together they are all that was asked.
TEST_F(X11WindowTest, ExposeFloodsAreMergedAndReadInBoundedPumps) {
    HostWindow parent(host, kWidth, kHeight);
    X11Window w;
    ASSERT_TRUE(w.open(parent, kWidth, kHeight));
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    constexpr int kFlood = 10000;
    for (int i = 0; i < kFlood; ++i) XClearArea(host, w.window(), 100 * (i % 4), 50 * ((i / 4) % 4), 100, 50, True);
    XSync(host, False);
    using clock = std::chrono::steady_clock;
    std::vector<bool> sent(static_cast<size_t>(kWidth) * kHeight);
    int pumps = 0, exposes = 0;
    auto longest = clock::duration::zero();
    for (int quiet = 0; quiet < 3 && pumps < 10000; ++pumps) {
        r.events.clear();
        const auto start = clock::now();
        w.pump(r);
        longest = std::max(longest, clock::now() - start);
        const std::vector<WindowEvent> areas = r.of(WindowEvent::Kind::expose);
        quiet = areas.empty() ? quiet + 1 : 0;
        exposes += static_cast<int>(areas.size());
        EXPECT_LE(areas.size(), DamageRegion::kMaxAreas);
        std::vector<int> cover(static_cast<size_t>(kWidth) * kHeight);
        for (const WindowEvent& e : areas)
            for (int y = e.area.y; y < e.area.y + e.area.height; ++y)
                for (int x = e.area.x; x < e.area.x + e.area.width; ++x) {
                    ++cover[static_cast<size_t>(y) * kWidth + x];
                    sent[static_cast<size_t>(y) * kWidth + x] = true;
                }
        EXPECT_EQ(std::count_if(cover.begin(), cover.end(), [](int n) { return n > 1; }), 0) << "a pixel sent twice";
        if (areas.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("    %d exposes asked for: %d areas in %d pumps, the longest %.1f ms\n", kFlood, exposes, pumps,
                std::chrono::duration<double, std::milli>(longest).count());
    EXPECT_LT(exposes, kFlood / 10);
    EXPECT_LT(longest, std::chrono::seconds(1));
    int missed = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) missed += !sent[static_cast<size_t>(y) * kWidth + x];
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(w.errors(), 0u);
}

// A parent on the display's second screen: the window is made there, in
// the parent, and shows what is sent.
TEST_F(X11WindowTest, OpensOnTheParentsScreen) {
    if (ScreenCount(host.get()) < 2) GTEST_SKIP() << "one screen (tests/linux/with-xvfb.sh --two-screens)";
    HostWindow parent(host, kWidth, kHeight, true, RootWindow(host.get(), 1));
    X11Window w;
    ASSERT_TRUE(w.open(parent, kWidth, kHeight));
    EXPECT_EQ(w.state(), X11Window::State::open);
    EXPECT_EQ(childrenOf(host, parent), std::vector<Window>{w.window()});
    Recorder r;
    ASSERT_TRUE(pumpUntil(host, w, r, [&] { return !r.of(WindowEvent::Kind::expose).empty(); }));
    const std::vector<uint32_t> pixels = frame(0xFF3366CCu);
    const PixelRect whole{0, 0, kWidth, kHeight};
    ASSERT_TRUE(w.present(pixels.data(), kWidth, &whole, 1));
    const Screenshot shot =
        captureWhen(host, parent, [](const Screenshot& s) { return s.at(kWidth - 1, kHeight - 1) == 0x3366CCu; });
    savePng(shot, screenshotPath("x11-window-second-screen"));
    EXPECT_EQ(shot.at(0, 0), 0x3366CCu);
    EXPECT_EQ(shot.at(kWidth - 1, kHeight - 1), 0x3366CCu);
    EXPECT_EQ(w.errors(), 0u);
}

}  // namespace
