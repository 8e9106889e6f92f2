// Editor lifetime and bad input through the entry point: two editors in one
// process, open/close cycles and effClose with the editor open (GDI objects
// counted by headroom), hostile call orders, other threads, and plug-in
// builds whose skin lacks pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/win/editor/EditorScreen.h"

using namespace edhost;
using namespace edscreen;

namespace {

constexpr int kTick = 100;

Module& pluginModule() {
    static Module m(DORN_PLUGIN_FILE);
    return m;
}

const char* const kControlSuffixes[] = {"CLedButtonWindowClass", "CDashKnobWindowClass", "CLedIconWindowClass",
                                        "CLed7SegWindowClass", "CScopeXYWindowClass"};

class Lifetime : public ::testing::Test {
protected:
    static void SetUpTestSuite() { com = new ComScope(COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { delete com; }
    void SetUp() override {
        ASSERT_TRUE(pluginModule().loaded()) << DORN_PLUGIN_FILE;
        Plugin probe(pluginModule());
        if (!probe.hasEditor()) GTEST_SKIP() << "this build has no editor";
        automation().clear();
    }
    // Presses ENABLE in the editor of the given host; answers what the host was told.
    static std::vector<float> pressEnable(const HostWindow& host, const Plugin& p) {
        User user(host);
        const ButtonSpec& b = kButtons[ENABLE];
        const size_t before = automation().values(0, p.get()).size();
        user.click(b.centreX(), b.centreY());
        pumpFor(kTick);
        std::vector<float> v = automation().values(0, p.get());
        return std::vector<float>(v.begin() + static_cast<long>(std::min(before, v.size())), v.end());
    }
    static ComScope* com;
};

ComScope* Lifetime::com = nullptr;

TEST_F(Lifetime, TwoEditorsKeepTheClassesUntilTheLastCloses) {
    HostWindow hostA(0, 0), hostB(0, 400);
    Plugin a(pluginModule()), b(pluginModule());
    ASSERT_TRUE(a.openEditor(hostA.get()));
    ASSERT_TRUE(b.openEditor(hostB.get()));
    pumpFor(kTick);
    for (const char* s : kControlSuffixes) EXPECT_TRUE(pluginModule().classRegistered(pluginModule().controlClass(s))) << s;

    a.closeEditor();
    pumpFor(kTick);
    EXPECT_EQ(hostA.editor(), nullptr);
    for (const char* s : kControlSuffixes)
        EXPECT_TRUE(pluginModule().classRegistered(pluginModule().controlClass(s))) << s << " after one close";
    EXPECT_TRUE(pluginModule().classRegistered("QenFerrotoneDornWndClass"));
    // The other editor still works.
    b.set(0, 0.0f);
    pumpFor(kTick);
    EXPECT_EQ(pressEnable(hostB, b), std::vector<float>{1.0f});

    // Reopening the first one while the second is open.
    ASSERT_TRUE(a.openEditor(hostA.get()));
    pumpFor(kTick);
    EXPECT_EQ(controlsOf(hostA.editor()).size(), 37u);
    a.closeEditor();
    b.closeEditor();
    pumpFor(kTick);
    for (const char* s : kControlSuffixes)
        EXPECT_FALSE(pluginModule().classRegistered(pluginModule().controlClass(s))) << s << " after the last close";

    // Destroying one plug-in keeps the editor class for the other.
    a.close();
    EXPECT_TRUE(pluginModule().classRegistered("QenFerrotoneDornWndClass"));
    ASSERT_TRUE(b.openEditor(hostB.get()));
    pumpFor(kTick);
    EXPECT_EQ(controlsOf(hostB.editor()).size(), 37u);
    b.closeEditor();
}

// Each editor shows its own instance: lamps, knobs and curves of one do not
// leak into the other.
TEST_F(Lifetime, TwoEditorsShowTheirOwnInstance) {
    Skin skin(pluginModule().handle());
    HostWindow hostA(0, 0), hostB(0, 400);
    Plugin a(pluginModule()), b(pluginModule());
    for (Plugin* p : {&a, &b}) {
        p->set(0, 1.0f);
        p->set(4, 1.0f);
        p->set(5, 1.0f);
    }
    a.set(6, 0.0f);
    b.set(6, 1.0f);
    ASSERT_TRUE(a.openEditor(hostA.get()));
    ASSERT_TRUE(b.openEditor(hostB.get()));
    AudioThread loud(a.get(), Signal::loud), quiet(b.get(), Signal::silence);
    loud.waitBlocks(100);
    quiet.waitBlocks(100);
    pumpFor(2 * kTick);
    const Image sa = capture(hostA.get()), sb = capture(hostB.get());
    int litA = 0, litB = 0;
    for (int j = 0; j < 6; ++j) {
        litA += skin.lampBrightness(sa, j) > 200.0;
        litB += skin.lampBrightness(sb, j) > 8.0;
    }
    EXPECT_GE(litA, 1);
    EXPECT_EQ(litB, 0);
    EXPECT_NEAR(skin.knobValue(sa, kKnobs[5]), 0, 1.5);
    EXPECT_NEAR(skin.knobValue(sb, kKnobs[5]), 100, 1.5);
    EXPECT_NE(pixelsWhere(sa, kResponse, reddish), pixelsWhere(sb, kResponse, reddish)) << "POST-EQ of LOW 0 and 100";
    EXPECT_EQ(pixelsWhere(sb, kLevelBox, yellowish).size(), 0u) << "no trail without input";
    a.closeEditor();
    b.closeEditor();
}

TEST_F(Lifetime, OpenCloseCyclesAndCloseWithTheEditorOpenLeakNoGdiObjects) {
    HostWindow host(0, 0);
    {
        // Warm-up: first-use allocations of the system libraries are no leak.
        Plugin p(pluginModule());
        ASSERT_TRUE(p.openEditor(host.get()));
        pumpFor(kTick);
        p.closeEditor();
    }
    pump();
    const int before = gdiHeadroom();
    ASSERT_GT(before, 10000);
    {
        Plugin p(pluginModule());
        AudioThread audio(p.get(), Signal::loud);
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(p.openEditor(host.get())) << i;
            pumpFor(i % 10 == 0 ? kTick : 10);
            p.closeEditor();
            ASSERT_EQ(host.editor(), nullptr) << i;
        }
    }
    pump();
    const int afterCycles = gdiHeadroom();
    EXPECT_LE(before - afterCycles, 5) << "GDI objects lost over 50 open/close cycles";

    for (int i = 0; i < 5; ++i) {
        Plugin p(pluginModule());
        ASSERT_TRUE(p.openEditor(host.get()));
        pumpFor(kTick);
        HWND editor = host.editor();
        ASSERT_NE(editor, nullptr);
        p.close();  // effClose without effEditClose
        pump();
        EXPECT_FALSE(IsWindow(editor)) << "the editor window goes with the plug-in";
    }
    pump();
    EXPECT_LE(afterCycles - gdiHeadroom(), 5) << "GDI objects lost by effClose with the editor open";
}

// Painting keeps nothing: a busy session with every control repainting many
// times costs no GDI objects.
TEST_F(Lifetime, BusyRefreshesLeakNoGdiObjects) {
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    p.set(0, 1.0f);
    ASSERT_TRUE(p.openEditor(host.get()));
    AudioThread audio(p.get(), Signal::loud);
    audio.waitBlocks(50);
    pumpFor(kTick);
    const int before = gdiHeadroom();
    for (int i = 0; i < 60; ++i) {
        for (const KnobSpec& k : kKnobs) p.set(k.param, (i % 3) * 0.5f);
        for (const ButtonSpec& b : kButtons)
            if (b.param >= 0) p.set(b.param, static_cast<float>(i & 1));
        p.set(15, (i % 3) * 0.5f);
        audio.setSignal(i % 4 == 3 ? Signal::silence : Signal::loud);
        pumpFor(40);
    }
    pumpFor(kTick);
    EXPECT_LE(before - gdiHeadroom(), 5);
    p.closeEditor();
}

TEST_F(Lifetime, HostileCallOrdersDoNoHarm) {
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    EXPECT_EQ(p.dispatch(effEditOpen, 0, 0, nullptr), 0) << "null parent";
    EXPECT_EQ(p.dispatch(effEditGetRect, 0, 0, nullptr), 0) << "null rectangle pointer";
    p.dispatch(effEditIdle);
    p.closeEditor();  // close without open
    p.closeEditor();
    EXPECT_EQ(host.editorCount(), 0);

    // Open twice without close: one close leaves no window behind.
    ASSERT_TRUE(p.openEditor(host.get()));
    p.openEditor(host.get());
    pumpFor(kTick);
    EXPECT_EQ(host.editorCount(), 1);
    p.closeEditor();
    pumpFor(kTick);
    EXPECT_EQ(host.editorCount(), 0);

    // Refresh ticks queued while closing, and after.
    ASSERT_TRUE(p.openEditor(host.get()));
    HWND editor = host.editor();
    for (int i = 0; i < 20; ++i) PostMessageA(editor, WM_TIMER, 0x1234, 0);
    SendMessageA(editor, WM_TIMER, 0x1234, 0);
    p.closeEditor();
    for (int i = 0; i < 5; ++i) SendMessageA(editor, WM_TIMER, 0x1234, 0);
    pumpFor(kTick);

    // Still a working editor afterwards.
    ASSERT_TRUE(p.openEditor(host.get()));
    pumpFor(kTick);
    EXPECT_EQ(controlsOf(host.editor()).size(), 37u);
    p.set(0, 0.0f);
    pumpFor(kTick);
    EXPECT_EQ(pressEnable(host, p), std::vector<float>{1.0f});
    p.closeEditor();
}

// Hosts that destroy their own window before effEditClose take the editor's
// windows with it: the close that follows must cope, and the class counts
// stay right for the next open in another window.
TEST_F(Lifetime, HostWindowDestroyedBeforeTheClose) {
    Plugin p(pluginModule());
    {
        HostWindow warmUp(0, 0);  // first-use allocations of the system libraries are no leak
        ASSERT_TRUE(p.openEditor(warmUp.get()));
        pumpFor(kTick);
        p.closeEditor();
    }
    pump();
    const int before = gdiHeadroom();
    {
        HostWindow first(0, 0);
        ASSERT_TRUE(p.openEditor(first.get()));
        pumpFor(kTick);
    }  // the host's window goes first
    p.closeEditor();
    pump();
    for (const char* s : kControlSuffixes)
        EXPECT_FALSE(pluginModule().classRegistered(pluginModule().controlClass(s))) << s << " left registered";
    EXPECT_LE(before - gdiHeadroom(), 5) << "GDI objects lost by the close after the host's window went";

    HostWindow second(0, 0);
    ASSERT_TRUE(p.openEditor(second.get()));
    pumpFor(kTick);
    EXPECT_EQ(controlsOf(second.editor()).size(), 37u);
    p.set(0, 0.0f);
    pumpFor(kTick);
    EXPECT_EQ(pressEnable(second, p), std::vector<float>{1.0f});
    p.closeEditor();
    pump();
    for (const char* s : kControlSuffixes)
        EXPECT_FALSE(pluginModule().classRegistered(pluginModule().controlClass(s))) << s << " after the second close";
    EXPECT_LE(before - gdiHeadroom(), 5);
}

// Host automation and program changes from a thread of the host's own while
// audio runs and the user drags: the editor ends up showing the last values.
TEST_F(Lifetime, AutomationFromAnotherThreadWhileTheUserDrags) {
    Skin skin(pluginModule().handle());
    HostWindow host(0, 0);
    Plugin p(pluginModule());
    // The program bank is shared by every instance of the process: keep the
    // records this test switches through, to put them back afterwards.
    float saved[4][22];
    for (int program = 0; program < 4; ++program) {
        p.dispatch(effSetProgram, 0, program);
        for (int index = 0; index < 22; ++index) saved[program][index] = p.get(index);
    }
    ASSERT_TRUE(p.openEditor(host.get()));
    AudioThread audio(p.get(), Signal::loud);
    std::atomic<bool> run{true};
    std::thread automationThread([&] {
        for (int i = 0; run.load(); ++i) {
            for (int index = 1; index < 22; ++index)
                if (index != 2) p.set(index, static_cast<float>((i * 7 + index) % 11) / 10.0f);
            if (i % 50 == 0) p.dispatch(effSetProgram, 0, (i / 50) % 4);
            Sleep(1);
        }
    });
    User user(host);
    for (int i = 0; i < 4; ++i) user.drag(static_cast<int>(kKnobs[1].cx), static_cast<int>(kKnobs[1].cy), i % 2 ? 20 : -20);
    run.store(false);
    automationThread.join();
    for (const KnobSpec& k : kKnobs) p.set(k.param, 0.3f);
    pumpFor(kTick);
    const Image s = capture(host.get());
    for (const KnobSpec& k : kKnobs) EXPECT_NEAR(skin.knobValue(s, k), 30, 1.5) << k.name;
    p.closeEditor();
    audio.stop();
    // Leaving a program stores the live values into it.
    for (int program = 3; program >= 0; --program) {
        p.dispatch(effSetProgram, 0, program);
        for (int index = 0; index < 22; ++index) p.set(index, saved[program][index]);
    }
    p.dispatch(effSetProgram, 0, 1);
    p.dispatch(effSetProgram, 0, 0);
}

// A host that creates the plug-in on one thread and runs its user interface
// on another (here one that never initialised COM).
TEST_F(Lifetime, EditorOpenedOnAnotherThreadThanTheConstruction) {
    AEffect* effect = nullptr;
    std::thread([&] { effect = pluginModule().create(); }).join();
    ASSERT_NE(effect, nullptr);
    Plugin p(effect);
    size_t controls = 0;
    std::vector<float> pressed;
    std::thread ui([&] {
        HostWindow host(0, 0);
        p.set(0, 0.0f);
        if (!p.openEditor(host.get())) return;
        pumpFor(kTick);
        controls = controlsOf(host.editor()).size();
        pressed = pressEnable(host, p);
        p.closeEditor();
    });
    ui.join();
    EXPECT_EQ(controls, 37u);
    EXPECT_EQ(pressed, std::vector<float>{1.0f});
}

// ---- builds with pictures missing ---------------------------------------------

// A few refreshes with audio running.
void startAndStopAudio(const Plugin& p) {
    AudioThread audio(p.get(), Signal::loud);
    audio.waitBlocks(50);
    pumpFor(kTick);
}

struct BadBuild {
    const char* file;
    bool hasFace;
};

class MissingPictures : public ::testing::TestWithParam<BadBuild> {
protected:
    static void SetUpTestSuite() { com = new ComScope(COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { delete com; }
    static ComScope* com;
};
ComScope* MissingPictures::com = nullptr;

TEST_P(MissingPictures, ControlsWithoutTheirPictureHaveNoWindowAndTheRestWorks) {
    const BadBuild& build = GetParam();
    if (GetFileAttributesA(build.file) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << build.file << " not built";
    Module m(build.file);
    ASSERT_TRUE(m.loaded());
    Skin skin(m.handle());
    ASSERT_EQ(skin.has(123), build.hasFace);
    HostWindow host(0, 0);
    Plugin p(m);
    ASSERT_TRUE(p);
    const SIZE size = p.editorSize();
    if (!build.hasFace) {
        EXPECT_EQ(size.cx, 0);
        EXPECT_EQ(size.cy, 0);
    } else {
        EXPECT_EQ(size.cx, 853);
        EXPECT_EQ(size.cy, 380);
    }
    if (!p.openEditor(host.get())) {
        EXPECT_FALSE(build.hasFace) << "only a build without a face may refuse to open";
        return;
    }
    pumpFor(kTick);
    HWND editor = host.editor();
    if (!build.hasFace) {
        // A 0 x 0 editor: nothing to show, nothing to break.
        startAndStopAudio(p);
        p.closeEditor();
        pumpFor(10);
        EXPECT_EQ(host.editor(), nullptr);
        return;
    }
    ASSERT_NE(editor, nullptr);
    // Knobs need no picture; every other control exists exactly when its pictures do.
    for (const KnobSpec& k : kKnobs)
        EXPECT_NE(findControl(editor, "CDashKnobWindowClass", k.cx, k.cy).window, nullptr) << k.name;
    for (const ButtonSpec& b : kButtons)
        EXPECT_EQ(findControl(editor, "CLedButtonWindowClass", b.centreX(), b.centreY()).window != nullptr,
                  skin.has(b.image))
            << b.name;
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(findControl(editor, "CLedIconWindowClass", kLampX[j] + 19, kLampY + 19).window != nullptr,
                  skin.has(136 + j))
            << "lamp " << j;
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(findControl(editor, "CLed7SegWindowClass", kDigitX[d] + 19, kDigitY + 25).window != nullptr,
                  skin.has(d == 0 ? 152 : 144))
            << "digit " << d;
    EXPECT_EQ(findControl(editor, "CScopeXYWindowClass", kResponse.left + 80, kResponse.top + 40).window != nullptr,
              skin.has(142));
    EXPECT_EQ(findControl(editor, "CScopeXYWindowClass", kLevelBox.left + 45, kLevelBox.top + 45).window != nullptr,
              skin.has(143));

    // The editor runs on: refreshes with audio, a knob drag reaches the host.
    {
        AudioThread audio(p.get(), Signal::loud);
        audio.waitBlocks(50);
        const KnobSpec& k = kKnobs[1];
        p.set(k.param, 0.5f);
        pumpFor(kTick);
        automation().clear();
        User user(host);
        user.drag(static_cast<int>(k.cx), static_cast<int>(k.cy), -20);
        pumpFor(kTick);
        const std::vector<float> v = automation().values(k.param, p.get());
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back(), 60 * 0.01f);
    }
    p.closeEditor();
    pumpFor(10);
    EXPECT_EQ(host.editor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Builds, MissingPictures,
                         ::testing::Values(BadBuild{"FerrotoneDornMissingParts.dll", true},
                                           BadBuild{"FerrotoneDornNoFace.dll", false}),
                         [](const ::testing::TestParamInfo<BadBuild>& info) {
                             return std::string(info.param.hasFace ? "MissingParts" : "NoFace");
                         });

}  // namespace
