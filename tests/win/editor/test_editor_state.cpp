// The editor's state across reopening, repaints and teardown, driven through
// the entry point: what a reopened editor shows, knob moves that meet a
// repaint before the next refresh, a host window that goes without a close,
// a plug-in destroyed while a button command runs, and a level display that
// goes dark again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/win/editor/EditorScreen.h"

using namespace edhost;
using namespace edscreen;

namespace {

constexpr int kTick = 100;
constexpr UINT_PTR kEditorTimer = 0x1234;

Module& pluginModule() {
    static Module m(DORN_PLUGIN_FILE);
    return m;
}

// Beside the other editor pictures, named state_*.png.
void saveShot(const Image& shot, const char* name) {
    const char* env = std::getenv("DORN_SCREENSHOT_DIR");
    const std::string dir = env && *env ? env : "editor-screenshots";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string path = dir + "\\" + name + ".png";
    EXPECT_TRUE(savePng(shot, path)) << path;
}

// One refresh, as the editor's timer gives it, with no other message between.
void tick(HWND editor) { SendMessageA(editor, WM_TIMER, kEditorTimer, 0); }

HWND knobWindow(HWND editor, const KnobSpec& k) { return findControl(editor, "CDashKnobWindowClass", k.cx, k.cy).window; }

// A user's knob gestures as the knob's window receives them.
enum class Gesture { wheelUp, wheelDown, dragUp, dragDown };

void perform(HWND knob, Gesture g) {
    auto at = [](int y) { return static_cast<LPARAM>(MAKELONG(10, y)); };
    switch (g) {
    case Gesture::wheelUp: SendMessageA(knob, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); break;
    case Gesture::wheelDown: SendMessageA(knob, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0); break;
    case Gesture::dragUp:
    case Gesture::dragDown: {
        const int dy = g == Gesture::dragUp ? -8 : 8;  // two rows per step
        SendMessageA(knob, WM_LBUTTONDOWN, MK_LBUTTON, at(20));
        for (int i = 1; i <= std::abs(dy); ++i) SendMessageA(knob, WM_MOUSEMOVE, MK_LBUTTON, at(20 + (dy < 0 ? -i : i)));
        SendMessageA(knob, WM_LBUTTONUP, 0, at(20 + dy));
        break;
    }
    }
}

class EditorState : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        com = new ComScope(COINIT_APARTMENTTHREADED);
        skin = new Skin(pluginModule().handle());
    }
    static void TearDownTestSuite() {
        delete skin;
        delete com;
    }
    void SetUp() override {
        ASSERT_TRUE(pluginModule().loaded()) << DORN_PLUGIN_FILE;
        Plugin probe(pluginModule());
        if (!probe.hasEditor()) GTEST_SKIP() << "this build has no editor";
        automation().clear();
    }
    static ComScope* com;
    static Skin* skin;
};

ComScope* EditorState::com = nullptr;
Skin* EditorState::skin = nullptr;

TEST_F(EditorState, ReopenedEditorDrawsTheCurvesAtOnce) {
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    p.set(0, 1.0f);
    ASSERT_TRUE(p.openEditor(host.get()));
    {
        AudioThread audio(p.get(), Signal::silence);
        ASSERT_TRUE(audio.waitBlocks(20));
        pumpFor(kTick);
    }
    const Image first = capture(host.get());
    ASSERT_GT(pixelsWhere(first, kResponse, yellowish).size(), 100u);
    ASSERT_GT(pixelsWhere(first, kResponse, reddish).size(), 100u);

    // Nothing changes between the close and the reopen.
    p.closeEditor();
    pumpFor(kTick);
    ASSERT_TRUE(p.openEditor(host.get()));
    pumpFor(kTick);
    const Image reopened = capture(host.get());
    saveShot(reopened, "state_reopened_curves");
    EXPECT_EQ(pixelsWhere(reopened, kResponse, yellowish), pixelsWhere(first, kResponse, yellowish)) << "PRE-EQ";
    EXPECT_EQ(pixelsWhere(reopened, kResponse, reddish), pixelsWhere(first, kResponse, reddish)) << "POST-EQ";
    p.closeEditor();
}

// A host that destroys its window and opens the editor in a new one without
// effEditClose in between.
TEST_F(EditorState, NewHostWindowWithoutACloseGetsEveryControl) {
    Plugin p(pluginModule());
    {
        HostWindow first(0, 0);
        ASSERT_TRUE(p.openEditor(first.get()));
        pumpFor(kTick);
    }
    HostWindow second(0, 0);
    ASSERT_TRUE(p.openEditor(second.get()));
    pumpFor(kTick);
    HWND editor = second.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(controlsOf(editor).size(), 37u);
    const Image s = capture(second.get());
    saveShot(s, "state_second_host_window");
    p.set(kKnobs[1].param, 0.3f);
    pumpFor(kTick);
    EXPECT_NEAR(skin->knobValue(capture(second.get()), kKnobs[1]), 30, 1.5);

    // The knobs answer the user in the new window.
    automation().clear();
    perform(knobWindow(editor, kKnobs[1]), Gesture::wheelUp);
    tick(editor);
    EXPECT_EQ(automation().values(kKnobs[1].param, p.get()), std::vector<float>{31 * 0.01f});
    p.closeEditor();
    pump();
    const char* const suffixes[] = {"CLedButtonWindowClass", "CDashKnobWindowClass", "CLedIconWindowClass",
                                    "CLed7SegWindowClass", "CScopeXYWindowClass"};
    for (const char* c : suffixes)
        EXPECT_FALSE(pluginModule().classRegistered(pluginModule().controlClass(c))) << c << " left registered";
}

// A repaint between the user's move and the next refresh (a system repaint,
// a host's RedrawWindow) keeps the move.
TEST_F(EditorState, KnobMoveSurvivesARepaintBeforeTheRefresh) {
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    ASSERT_TRUE(p.openEditor(host.get()));
    HWND editor = host.editor();
    passStartupChase(editor);  // the readout shows the move
    const KnobSpec& k = kKnobs[1];  // BUZZ
    HWND knob = knobWindow(editor, k);
    ASSERT_NE(knob, nullptr);
    struct Case {
        Gesture gesture;
        int expected;
    };
    const Case cases[] = {{Gesture::wheelUp, 51}, {Gesture::wheelDown, 49}, {Gesture::dragUp, 54}, {Gesture::dragDown, 46}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        p.set(k.param, 0.5f);
        tick(editor);
        pump();
        automation().clear();
        perform(knob, c.gesture);
        RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        tick(editor);
        EXPECT_EQ(p.get(k.param), c.expected * 0.01f);
        EXPECT_EQ(automation().values(k.param, p.get()), std::vector<float>{c.expected * 0.01f});
        pump();
        const Image s = capture(host.get());
        EXPECT_NEAR(skin->knobValue(s, k), c.expected, 1.5);
        EXPECT_EQ(skin->readout(s), c.expected);
    }
}

// Closed while the About panel shows, then reopened: the first gesture moves
// the knob from where it stands.
TEST_F(EditorState, FirstGestureAfterAReopenFromAboutStartsAtTheKnobsValue) {
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    const KnobSpec& k = kKnobs[1];  // BUZZ
    for (Gesture g : {Gesture::wheelUp, Gesture::dragUp}) {
        p.set(k.param, 0.5f);
        ASSERT_TRUE(p.openEditor(host.get()));
        pumpFor(kTick);
        User user(host);
        user.click(kButtons[ABOUT].centreX(), kButtons[ABOUT].centreY());
        pumpFor(kTick);
        ASSERT_FALSE(IsWindowVisible(knobWindow(host.editor(), k))) << "the About panel hides the knobs";
        p.closeEditor();
        pump();

        ASSERT_TRUE(p.openEditor(host.get()));
        HWND editor = host.editor();
        automation().clear();
        perform(knobWindow(editor, k), g);  // before any timer tick
        tick(editor);
        const float expected = (g == Gesture::wheelUp ? 51 : 54) * 0.01f;
        EXPECT_EQ(automation().values(k.param, p.get()), std::vector<float>{expected});
        EXPECT_EQ(p.get(k.param), expected);
        pumpFor(kTick);
        if (g == Gesture::dragUp) saveShot(capture(host.get()), "state_reopened_after_about");
        p.closeEditor();
        pump();
    }
}

// The host's callback of one automation blocks until released or timed out.
struct BlockingHost {
    static std::atomic<bool> armed;
    static HANDLE entered;   // the command reached the host
    static HANDLE released;  // the test lets it go on
    static VstIntPtr VSTCALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt) {
        if (opcode == audioMasterAutomate && armed.exchange(false)) {
            SetEvent(entered);
            WaitForSingleObject(released, 400);
        }
        return hostCallback(effect, opcode, index, value, ptr, opt);
    }
};
std::atomic<bool> BlockingHost::armed{false};
HANDLE BlockingHost::entered = nullptr;
HANDLE BlockingHost::released = nullptr;

// effClose on another thread while a button command is in progress waits
// for the command to finish.
TEST_F(EditorState, CloseOnAnotherThreadWaitsForAButtonCommand) {
    BlockingHost::entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    BlockingHost::released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto entry = reinterpret_cast<EntryProc>(
        reinterpret_cast<void*>(GetProcAddress(pluginModule().handle(), "VSTPluginMain")));
    ASSERT_NE(entry, nullptr);
    AEffect* effect = entry(BlockingHost::callback);
    ASSERT_NE(effect, nullptr);
    HostWindow host(0, 0);
    Plugin p(effect);
    p.set(0, 0.0f);
    ASSERT_TRUE(p.openEditor(host.get()));
    pumpFor(kTick);

    std::atomic<bool> closed{false}, closedDuringCommand{false};
    std::thread closer([&] {
        WaitForSingleObject(BlockingHost::entered, 5000);
        p.close();
        closed.store(true);
    });
    BlockingHost::armed.store(true);
    std::thread watcher([&] {
        // Let the command run on for a while with the close under way.
        WaitForSingleObject(BlockingHost::entered, 5000);
        Sleep(200);
        closedDuringCommand.store(closed.load());
        SetEvent(BlockingHost::released);
    });
    User user(host);
    user.click(kButtons[ENABLE].centreX(), kButtons[ENABLE].centreY());
    watcher.join();
    closer.join();
    pumpFor(kTick);
    EXPECT_TRUE(closed.load());
    EXPECT_FALSE(closedDuringCommand.load()) << "the plug-in went while its command ran";
    EXPECT_EQ(host.editor(), nullptr);
    CloseHandle(BlockingHost::entered);
    CloseHandle(BlockingHost::released);
}

// Every pixel of the level display returns to the empty display once the
// input falls silent, the line's side pixels beyond the plotting area too.
TEST_F(EditorState, LevelDisplayGoesDarkEverywhere) {
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    p.set(0, 1.0f);
    // Hiss mostly held down by the denoiser and LEVEL at 0: the output well
    // below the input, a short flat trail along the bottom rows.
    p.set(8, 0.0f);
    p.set(16, 1.0f);
    p.set(17, 0.65f);
    ASSERT_TRUE(p.openEditor(host.get()));
    pumpFor(kTick);
    const Image empty = capture(host.get());
    ASSERT_TRUE(pixelsWhere(empty, kLevelBox, yellowish).empty());
    AudioThread audio(p.get(), Signal::hiss);
    ASSERT_TRUE(audio.waitBlocks(200));
    pumpFor(2 * kTick);
    const Image lit = capture(host.get());
    saveShot(lit, "state_level_lit");
    ASSERT_GT(pixelsWhere(lit, kLevelBox, yellowish).size(), 10u);
    // Every drawn pixel fades within about 45 refreshes: watched until it
    // has, as a loaded machine delivers the editor's timer late.
    audio.setSignal(Signal::silence);
    audio.waitBlocks(100);
    pumpUntil([&] { return pixelsWhere(capture(host.get()), kLevelBox, yellowish).empty(); }, 15000);
    const Image dark = capture(host.get());
    saveShot(dark, "state_level_dark");
    const std::vector<int> left = pixelsWhere(dark, kLevelBox, yellowish);
    EXPECT_TRUE(left.empty()) << left.size() << " pixels still lit, the first at display ("
                              << (left.empty() ? 0 : left[0] % dark.width - kLevelBox.left) << ", "
                              << (left.empty() ? 0 : left[0] / dark.width - kLevelBox.top) << ")";
    p.closeEditor();
}

// Counts the paints a control window receives, in front of its own procedure.
struct PaintCounter {
    static WNDPROC original;
    static std::atomic<int> paints;
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_PAINT) ++paints;
        return CallWindowProcA(original, w, m, wp, lp);
    }
};
WNDPROC PaintCounter::original = nullptr;
std::atomic<int> PaintCounter::paints{0};

// A held oversampling button stays lit through the refreshes: nothing
// repaints it until the release.
TEST_F(EditorState, HeldOversamplingButtonIsNotRepaintedByTheRefresh) {
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    p.set(15, 0.0f);
    ASSERT_TRUE(p.openEditor(host.get()));
    pumpFor(kTick);
    const ButtonSpec& b = kButtons[X4];
    HWND button = findControl(host.editor(), "CLedButtonWindowClass", b.centreX(), b.centreY()).window;
    ASSERT_NE(button, nullptr);
    PaintCounter::original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintCounter::proc)));
    User user(host);
    user.moveTo(b.centreX(), b.centreY());
    user.press();
    pumpFor(kTick);  // the press paints the held frame
    PaintCounter::paints = 0;
    pumpFor(300);  // about nine refreshes
    EXPECT_EQ(PaintCounter::paints.load(), 0);
    EXPECT_EQ(skin->buttonFrame(capture(host.get()), b), 3) << "lit and held";
    user.release();
    pumpFor(kTick);
    EXPECT_EQ(skin->buttonFrame(capture(host.get()), b), 2);
    EXPECT_EQ(p.get(15), 0.33333334f);
    SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintCounter::original));
    p.closeEditor();
}

}  // namespace
