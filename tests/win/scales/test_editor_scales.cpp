// The Windows editor at 1.5x and 2x through the DLL's entry point, in a
// system at 192 DPI (the test's wine prefix sets LogPixels 192) on a
// user-interface thread that is per-monitor DPI aware, as a host aware of the
// screen's scale runs: the size before and after the open for each scale
// input, the parent's DPI first learnt at the open and asked of the host, a
// new word and a new DPI while open, a host that refuses the size, every
// control's window at its device rectangle, the windows' pictures reduced to
// 1x against the 1x window, and the shared gestures at 2x through SendInput.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "editor/core/FacePainter.h"
#include "editor/core/UiScaleChoice.h"
#include "tests/host/EditorHost.h"
#include "tests/linux/ScaledPicture.h"
#include "tests/win/editor/EditorCases.h"

using namespace edhost;

namespace {

constexpr int kTick = 100;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr UINT kDpiChangedAfterParent = 0x02E3;  // WM_DPICHANGED_AFTERPARENT
// Thread DPI awareness contexts (the system's handles are these numbers).
const auto kPerMonitorAwareV2 = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4));
const auto kPerMonitorAware = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-3));
const auto kUnaware = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-1));

using SetThreadDpiAwarenessContextProc = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetDpiForWindowProc = UINT(WINAPI*)(HWND);

template <class Proc>
Proc user32(const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

// This thread's windows from now on in `context`; false when the system
// refuses it (or has no such contexts).
bool setThreadAwareness(DPI_AWARENESS_CONTEXT context) {
    static const auto set = user32<SetThreadDpiAwarenessContextProc>("SetThreadDpiAwarenessContext");
    return set && set(context) != nullptr;
}

UINT dpiOf(HWND window) {
    static const auto get = user32<GetDpiForWindowProc>("GetDpiForWindow");
    return get ? get(window) : 96;
}

struct Size {
    int width, height;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.width << " x " << s.height; }
Size sizeAt(UiScale s) { return {editorWidthAt(s), editorHeightAt(s)}; }
const Size k1x = sizeAt(kUiScale1x), k1_5x = sizeAt(kUiScale1_5x), k2x = sizeAt(kUiScale2x);

using scaled::scaleName;

VstIntPtr sendScale(const Plugin& p, float factor) {
    return p.dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, factor);
}

Size rectOf(const Plugin& p) {
    const SIZE s = p.editorSize();
    return {s.cx, s.cy};
}

Size clientOf(HWND w) {
    RECT r{};
    if (!w || !GetClientRect(w, &r)) return {0, 0};
    return {r.right, r.bottom};
}

// The host resizes its window's client area as it answers a request.
void resizeHost(HWND host, const Size& s) {
    SetWindowPos(host, nullptr, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpFor(20);
}

// The user's setting in the process environment (null: unset) while the object lives.
class UserSetting {
public:
    explicit UserSetting(const char* value) { SetEnvironmentVariableA("DORN_UI_SCALE", value); }
    ~UserSetting() { SetEnvironmentVariableA("DORN_UI_SCALE", nullptr); }
};

std::string screenshotDir() {
    static std::string dir;
    if (dir.empty()) {
        CreateDirectoryA("editor-screenshots", nullptr);
        CreateDirectoryA("editor-screenshots\\scales", nullptr);
        char full[MAX_PATH] = {};
        GetFullPathNameA("editor-screenshots\\scales", MAX_PATH, full, nullptr);
        dir = full;
        std::printf("screenshots: %s\n", dir.c_str());
    }
    return dir;
}

void saveShot(const Image& shot, const std::string& name) {
    const std::string path = screenshotDir() + "\\" + name + ".png";
    EXPECT_TRUE(savePng(shot, path)) << path;
}

scaled::Picture pictureOf(const Image& s) {
    scaled::Picture p;
    p.width = s.width;
    p.height = s.height;
    p.pixels = s.pixels;
    return p;
}

double meanBrightness(const Image& s) {
    double sum = 0;
    for (uint32_t p : s.pixels) sum += Image::red(p) + Image::green(p) + Image::blue(p);
    return s.pixels.empty() ? 0 : sum / (3.0 * s.pixels.size());
}

// Every control's window is at its device rectangle at `scale`, one per slot.
void expectControlsAt(HWND editor, UiScale scale) {
    std::multiset<std::tuple<LONG, LONG, LONG, LONG>> shown, wanted;
    for (const Control& c : controlsOf(editor)) shown.insert({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
    for (int32_t slot = 0; slot < kControlCount; ++slot) {
        const PixelArea a = controlArea(slot, scale);
        wanted.insert({a.x, a.y, a.x + a.width, a.y + a.height});
    }
    EXPECT_EQ(shown, wanted) << "the controls' windows at " << scaleName(scale);
}

Module& pluginModule() {
    static Module m(DORN_PLUGIN_FILE);
    return m;
}

// The host's user-interface thread: per-monitor DPI aware (the second
// version where the system has it), and the DPI the system gives a window
// of it, which the editor is expected to follow.
class Scales : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        com = new ComScope(COINIT_APARTMENTTHREADED);
        if (setThreadAwareness(kPerMonitorAwareV2))
            awareness = "per-monitor aware v2";
        else if (setThreadAwareness(kPerMonitorAware))
            awareness = "per-monitor aware";
        HostWindow probe(0, 0);
        hostDpi = dpiOf(probe.get());
        HDC screen = GetDC(nullptr);
        systemDpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        std::printf("host thread %s; system DPI %d, GetDpiForWindow of the host's window %u\n", awareness, systemDpi,
                    hostDpi);
    }
    static void TearDownTestSuite() { delete com; }

    void SetUp() override {
        ASSERT_TRUE(pluginModule().loaded()) << DORN_PLUGIN_FILE;
        ASSERT_EQ(systemDpi, 192) << "the prefix's LogPixels is not 192 (DORN_WINE_LOGPIXELS)";
        SetEnvironmentVariableA("DORN_UI_SCALE", nullptr);
        automation().clear();
        sizeRequests().clear();
        sizeAnswer() = 0;
    }
    void TearDown() override {
        sizeAnswer() = 0;
        pump();
    }

    // The scale the host window's DPI gives.
    static UiScale dpiScale() { return chooseUiScale({nullptr, std::nullopt, hostDpi / 96.0}); }
    // Past the readout's chase, its refreshes given at once.
    static void passChase(HWND editor) {
        pumpFor(static_cast<int>(kChaseTicks * kEditorTimerPeriodMs));
        for (int32_t i = 0; i < kChaseTicks; ++i) SendMessageA(editor, WM_TIMER, kEditorTimerId, 0);
        pumpFor(kTick);
    }

    static ComScope* com;
    static const char* awareness;
    static UINT hostDpi;
    static int systemDpi;
};

ComScope* Scales::com = nullptr;
const char* Scales::awareness = "not DPI aware";
UINT Scales::hostDpi = 96;
int Scales::systemDpi = 96;

// Before the open the editor knows the user's setting and the host's word;
// at the open it learns the DPI of the host's window, which decides where
// neither does, and asks the host for the size that gives.
TEST_F(Scales, EachScaleInputGivesItsSizeBeforeAndAfterTheOpen) {
    const Size atDpi = sizeAt(dpiScale());
    struct Case {
        const char* what;
        const char* userSetting;
        std::optional<float> hostScale;
        Size before, after;
    };
    const Case cases[] = {
        {"nothing said", nullptr, std::nullopt, k1x, atDpi},
        {"PreS 1", nullptr, 1.0f, k1x, k1x},
        {"PreS 1.25", nullptr, 1.25f, k1_5x, k1_5x},
        {"PreS 1.5", nullptr, 1.5f, k1_5x, k1_5x},
        {"PreS 2", nullptr, 2.0f, k2x, k2x},
        {"PreS 3", nullptr, 3.0f, k2x, k2x},
        {"PreS 0", nullptr, 0.0f, k1x, atDpi},
        {"PreS NaN", nullptr, kNaN, k1x, atDpi},
        {"PreS negative", nullptr, -2.0f, k1x, atDpi},
        {"DORN_UI_SCALE 2 over PreS 1", "2", 1.0f, k2x, k2x},
        {"DORN_UI_SCALE 1 over the DPI", "1", std::nullopt, k1x, k1x},
        {"DORN_UI_SCALE 1.5 over PreS 2", "1.5", 2.0f, k1_5x, k1_5x},
        {"DORN_UI_SCALE garbage, PreS 1.5", "big", 1.5f, k1_5x, k1_5x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserSetting setting(c.userSetting);
        sizeRequests().clear();
        sizeAnswer() = 1;
        Plugin plugin(pluginModule());
        ASSERT_TRUE(plugin);
        if (c.hostScale) {
            EXPECT_EQ(sendScale(plugin, *c.hostScale), 1);
        }
        EXPECT_EQ(rectOf(plugin), c.before);
        HostWindow host(23, 17, c.before.width, c.before.height);
        ASSERT_TRUE(plugin.dispatch(effEditOpen, 0, 0, host.get()) != 0);
        if (c.after == c.before) {
            EXPECT_TRUE(sizeRequests().empty()) << "the host knew the size";
        } else {
            ASSERT_EQ(sizeRequests().size(), 1u);
            EXPECT_EQ(sizeRequests()[0].width, c.after.width);
            EXPECT_EQ(sizeRequests()[0].height, c.after.height);
            resizeHost(host.get(), c.after);
        }
        pumpFor(kTick);
        EXPECT_EQ(clientOf(host.editor()), c.after);
        EXPECT_EQ(rectOf(plugin), c.after);
        plugin.closeEditor();
    }
}

// A host that refuses the size learnt at the open: the scale its window
// allows, never a face cut off.
TEST_F(Scales, ARefusedSizeAtTheOpenGetsTheScaleTheHostWindowAllows) {
    if (dpiScale() == kUiScale1x) GTEST_SKIP() << "the host's window has 96 DPI: nothing is learnt at the open";
    const struct {
        Size hostWindow;
        UiScale shown;
    } cases[] = {{k1x, kUiScale1x}, {{1300, 600}, std::min(dpiScale(), kUiScale1_5x)}, {{1800, 800}, dpiScale()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hostWindow);
        sizeRequests().clear();
        Plugin plugin(pluginModule());
        EXPECT_EQ(rectOf(plugin), k1x);
        HostWindow host(23, 17, c.hostWindow.width, c.hostWindow.height);
        ASSERT_TRUE(plugin.dispatch(effEditOpen, 0, 0, host.get()) != 0);
        EXPECT_EQ(sizeRequests().size(), 1u);
        pumpFor(kTick);
        EXPECT_EQ(clientOf(host.editor()), sizeAt(c.shown));
        EXPECT_EQ(rectOf(plugin), sizeAt(c.shown));
        expectControlsAt(host.editor(), c.shown);
        plugin.closeEditor();
    }
}

// A new word while open: the host is asked, the face and its controls are
// built again at the new scale (the About panel too), and a host that
// refuses gets the scale its window allows.
TEST_F(Scales, ANewWordWhileOpenAsksTheHostAndRedraws) {
    Plugin plugin(pluginModule());
    plugin.set(kEnable, 1.0f);
    sendScale(plugin, 1.0f);
    ASSERT_EQ(rectOf(plugin), k1x);
    HostWindow host(23, 17, k1x.width, k1x.height);
    ASSERT_TRUE(plugin.dispatch(effEditOpen, 0, 0, host.get()) != 0);
    HWND editor = host.editor();
    {
        // Blocks give the curves; none come after the change, so the curves
        // seen at 2x are the kept ones drawn again.
        AudioThread audio(plugin.get(), Signal::silence);
        audio.waitBlocks(20);
    }
    passChase(editor);
    const Image one = capture(host.get());
    ASSERT_TRUE(sizeRequests().empty());

    sizeAnswer() = 1;
    EXPECT_EQ(sendScale(plugin, 2.0f), 1);
    ASSERT_EQ(sizeRequests().size(), 1u);
    EXPECT_EQ(sizeRequests()[0].width, k2x.width);
    EXPECT_EQ(sizeRequests()[0].height, k2x.height);
    EXPECT_EQ(rectOf(plugin), k2x);
    resizeHost(host.get(), k2x);
    pumpFor(2 * kTick);
    EXPECT_EQ(host.editor(), editor) << "the same window, resized";
    EXPECT_EQ(clientOf(editor), k2x);
    expectControlsAt(editor, kUiScale2x);
    const Image two = capture(host.get());
    saveShot(two, "win64-window-after-PreS-2");
    const scaled::FaceComparison c = scaled::compareFace(pictureOf(two), pictureOf(one), kUiScale2x);
    EXPECT_LT(c.whole, scaled::kFaceBound) << "redrawn at 2x";
    EXPECT_TRUE(c.outOfBound.empty() && c.misplaced.empty());

    // In About mode: the panel is drawn again at the new scale.
    const ButtonLayout& about = kButtonLayout[kButtonAbout];
    User user(host);
    user.click(deviceEdge(about.x + kButtonWidth / 2, kUiScale2x), deviceEdge(about.y + kButtonHeight / 2, kUiScale2x));
    pumpFor(kTick);
    const double controls = meanBrightness(two);
    ASSERT_LT(meanBrightness(capture(host.get())), 0.5 * controls) << "the About panel shows";
    EXPECT_EQ(sendScale(plugin, 1.5f), 1);
    resizeHost(host.get(), k1_5x);
    pumpFor(kTick);
    const Image panel = capture(host.get());
    saveShot(panel, "win64-about-after-PreS-1.5");
    EXPECT_EQ(clientOf(editor), k1_5x);
    EXPECT_LT(meanBrightness(panel), 0.5 * controls) << "the panel at 1.5x";
    // Under it the response curves, drawn again from the ones kept: warm
    // pixels in the display's dark glass.
    const PixelArea response = controlArea(kResponseDisplaySlot, kUiScale1_5x);
    int warm = 0;
    for (int y = response.y; y < response.y + response.height; ++y)
        for (int x = response.x; x < response.x + response.width; ++x)
            warm += Image::red(panel.at(x, y)) - Image::blue(panel.at(x, y)) > 25;
    EXPECT_GT(warm, 200) << "the curves under the panel";
    user.click(k1_5x.width / 2, 20);  // back to the controls
    pumpFor(kTick);

    // Refused: the scale the host's window allows.
    sizeAnswer() = 0;
    const struct {
        const char* what;
        Size hostWindow;
        float word;
        Size shown;
    } refused[] = {
        {"2 in a 1.5x window", k1_5x, 2.0f, k1_5x},
        {"2 in a larger window than 2x", {1800, 800}, 2.0f, k2x},
        {"1 in the large window", {1800, 800}, 1.0f, k1x},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        resizeHost(host.get(), r.hostWindow);
        sizeRequests().clear();
        EXPECT_EQ(sendScale(plugin, r.word), 1);
        EXPECT_EQ(sizeRequests().size(), 1u);
        pumpFor(kTick);
        EXPECT_EQ(clientOf(editor), r.shown);
        EXPECT_EQ(rectOf(plugin), r.shown);
    }
    plugin.closeEditor();
}

// The host's window goes to a screen of another DPI: the editor is told
// with WM_DPICHANGED_AFTERPARENT and asks for the size of the new DPI. A
// system that gives each top-level window one DPI for its life (wine) is
// played the move by giving the editor to a host window of the other DPI:
// one made while the thread was not DPI aware. Wine clips what such a
// window shows of an aware child to its own units, so the editor's picture
// there is taken back in the aware host window, without a word of the move.
TEST_F(Scales, DpiChangedAfterParentAsksTheHostForTheNewSize) {
    if (!setThreadAwareness(kUnaware)) GTEST_SKIP() << "no thread DPI awareness to make another window with";
    std::unique_ptr<HostWindow> other(new HostWindow(23, 17, k1x.width, k1x.height));
    if (!setThreadAwareness(kPerMonitorAwareV2)) setThreadAwareness(kPerMonitorAware);
    const UINT otherDpi = dpiOf(other->get());
    std::printf("    a window made unaware: GetDpiForWindow %u\n", otherDpi);
    const UiScale otherScale = chooseUiScale({nullptr, std::nullopt, otherDpi / 96.0});
    if (otherScale == dpiScale()) GTEST_SKIP() << "no window of another DPI to move to";
    ShowWindow(other->get(), SW_HIDE);

    sizeAnswer() = 1;
    Plugin plugin(pluginModule());
    rectOf(plugin);
    HostWindow host(23, 17, k1x.width, k1x.height);
    ASSERT_TRUE(plugin.dispatch(effEditOpen, 0, 0, host.get()) != 0);
    resizeHost(host.get(), sizeAt(dpiScale()));
    HWND editor = host.editor();
    pumpFor(kTick);
    ASSERT_EQ(clientOf(editor), sizeAt(dpiScale()));
    passChase(editor);
    const Image before = capture(host.get());

    // To the other screen, and back.
    const struct {
        HWND to;
        UiScale scale;
    } moves[] = {{other->get(), otherScale}, {host.get(), dpiScale()}};
    for (const auto& m : moves) {
        SCOPED_TRACE(scaleName(m.scale));
        ShowWindow(m.to, SW_SHOW);
        resizeHost(m.to, clientOf(editor));
        SetParent(editor, m.to);
        sizeRequests().clear();
        SendMessageA(editor, kDpiChangedAfterParent, 0, 0);
        ASSERT_EQ(sizeRequests().size(), 1u);
        EXPECT_EQ(sizeRequests()[0].width, editorWidthAt(m.scale));
        EXPECT_EQ(sizeRequests()[0].height, editorHeightAt(m.scale));
        resizeHost(m.to, sizeAt(m.scale));
        pumpFor(2 * kTick);
        EXPECT_EQ(clientOf(editor), sizeAt(m.scale));
        EXPECT_EQ(rectOf(plugin), sizeAt(m.scale));
        expectControlsAt(editor, m.scale);
        SendMessageA(editor, kDpiChangedAfterParent, 0, 0);
        EXPECT_EQ(sizeRequests().size(), 1u) << "the same DPI again asks nothing";
        if (m.to != host.get()) {
            resizeHost(host.get(), sizeAt(m.scale));
            SetParent(editor, host.get());
            pumpFor(kTick);
        }
        const Image after = capture(host.get());
        ASSERT_EQ(after.width, editorWidthAt(m.scale));
        saveShot(after, "win64-window-moved-to-" + scaleName(m.scale));
        if (m.scale == dpiScale()) {
            EXPECT_EQ(after.difference(before), 0) << "back as it was";
        } else if (m.scale == kUiScale1x) {
            const scaled::FaceComparison c = scaled::compareFace(pictureOf(before), pictureOf(after), dpiScale());
            EXPECT_LT(c.whole, scaled::kFaceBound) << "redrawn at 1x";
            EXPECT_TRUE(c.outOfBound.empty() && c.misplaced.empty());
        }
    }
    plugin.closeEditor();
    other.reset();
}

// The windows in the states of the 1x pictures at each scale: every
// control's window at its device rectangle, the pictures reduced to 1x
// against the 1x window within the bounds of the composed face; the About
// panel beside them, drawn with fonts of the scaled size.
TEST_F(Scales, WindowPicturesReducedTo1xAreThe1xWindow) {
    for (const scaled::PictureState& state : scaled::pictureStates()) {
        if (state.loud) continue;  // played through only in the composed face test
        SCOPED_TRACE(state.name);
        scaled::Picture one;
        for (UiScale scale : kUiScales) {
            SCOPED_TRACE(scaleName(scale));
            Plugin plugin(pluginModule());
            for (const scaled::PictureSetting& s : state.settings) plugin.set(s.parameter, s.value);
            sendScale(plugin, uiScaleFactor(scale));
            const Size size = rectOf(plugin);
            ASSERT_EQ(size, sizeAt(scale));
            HostWindow host(23, 17, size.width, size.height);
            ASSERT_TRUE(plugin.dispatch(effEditOpen, 0, 0, host.get()) != 0);
            HWND editor = host.editor();
            EXPECT_EQ(clientOf(editor), size);
            expectControlsAt(editor, scale);
            {
                AudioThread audio(plugin.get(), Signal::silence);
                audio.waitBlocks(20);
            }
            passChase(editor);
            if (state.about) {
                const PixelArea a = controlArea(kAboutSlot, scale);
                User(host).click(a.x + a.width / 2, a.y + a.height / 2);
                pumpFor(kTick);
            }
            const Image shot = capture(host.get());
            saveShot(shot, "win64-window-" + std::string(state.name) + "-" + scaleName(scale));
            plugin.closeEditor();
            if (scale == kUiScale1x) {
                one = pictureOf(shot);
                continue;
            }
            scaled::expectThe1xFace(pictureOf(shot), one, scale, state);
        }
    }
}

// ---- the shared gestures at 2x ---------------------------------------------

class At2x : public Scales {
protected:
    void SetUp() override {
        Scales::SetUp();
        plugin.reset(new Plugin(pluginModule()));
        sendScale(*plugin, 2.0f);
        ASSERT_EQ(rectOf(*plugin), k2x);
        ASSERT_TRUE(plugin->dispatch(effEditOpen, 0, 0, host.get()) != 0);
        pumpFor(kTick);
    }
    void TearDown() override {
        plugin->closeEditor();
        plugin.reset();
        Scales::TearDown();
    }
    // The device pixel where the 1x suite's editor pixel begins.
    static int at(float editorPixel) { return deviceEdge(static_cast<int>(editorPixel), kUiScale2x); }
    std::vector<float> sent(int index) const { return automation().values(index, plugin->get()); }

    HostWindow host{23, 17, 1706, 760};
    User user{host};
    std::unique_ptr<Plugin> plugin;
};

// A drag of 2N device pixels is the 1x drag of N pixels: the same values
// reach the host.
TEST_F(At2x, KnobDragsSendWhatThe1xDragsSend) {
    for (const editorcases::DragCase& c : editorcases::kDrags) {
        const KnobLayout& k = kKnobLayout[c.slot];
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " from " << c.start << (c.shift ? " with Shift " : " ")
                                        << 2 * c.pixels << " device pixels");
        plugin->set(k.parameter, static_cast<float>(c.start) * 0.01f);
        pumpFor(kTick);
        automation().clear();
        {
            std::unique_ptr<KeyHeld> shift(c.shift ? new KeyHeld(VK_SHIFT) : nullptr);
            user.drag(at(k.centreX), at(k.centreY), 2 * c.pixels);
        }
        pumpFor(kTick);
        const std::vector<float> v = sent(k.parameter);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back(), static_cast<float>(c.expected) * 0.01f);
        for (float x : v) EXPECT_TRUE(editorcases::onTheWay(c, x)) << x;
        EXPECT_EQ(plugin->get(k.parameter), static_cast<float>(c.expected) * 0.01f);
    }
}

TEST_F(At2x, ControlClickAndWheelAsAt1x) {
    for (int slot : editorcases::kControlClickSlots) {
        const KnobLayout& k = kKnobLayout[slot];
        SCOPED_TRACE(slot);
        plugin->set(k.parameter, 0.77f);
        pumpFor(kTick);
        automation().clear();
        {
            KeyHeld control(VK_CONTROL);
            user.click(at(k.centreX), at(k.centreY));
        }
        pumpFor(kTick);
        EXPECT_EQ(sent(k.parameter), std::vector<float>{static_cast<float>(k.defaultValue) * 0.01f});
    }
    const KnobLayout& w = kKnobLayout[editorcases::kWheelSlot];
    plugin->set(w.parameter, 0.5f);
    pumpFor(kTick);
    automation().clear();
    for (const editorcases::WheelCase& c : editorcases::kWheel) {
        SCOPED_TRACE(c.delta);
        user.wheel(at(w.centreX), at(w.centreY), c.delta);
        pumpFor(kTick);
        EXPECT_EQ(plugin->get(w.parameter), static_cast<float>(c.expected) * 0.01f);
    }
    EXPECT_EQ(sent(w.parameter).size(), 3u) << "one message to the host per change";
}

}  // namespace
