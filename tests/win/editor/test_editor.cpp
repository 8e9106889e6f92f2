// The editor through the plug-in's entry point, as a host and a user drive it:
// a top-level host window, effEditGetRect/effEditOpen, messages pumped on this
// thread, audio blocks on another, synthetic mouse and keyboard input, and the
// results read from the host callback and from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <iterator>
#include <map>
#include <set>

#include "tests/win/editor/EditorCases.h"
#include "tests/win/editor/EditorScreen.h"

using namespace edhost;
using namespace edscreen;

namespace {

constexpr int kTick = 100;  // pumping this long covers one 33 ms refresh with room to spare

// What the host receives for a knob value: value x 0.01 in single precision.
float knobParameter(int value) { return static_cast<float>(value) * 0.01f; }

// Resolves the folder once and keeps it in a static, so later calls return the same absolute path
// and the line below is printed a single time. An unset or empty DORN_SCREENSHOT_DIR falls back to
// editor-screenshots under the working directory.
std::string screenshotDir() {
    static std::string dir;
    if (dir.empty()) {
        const char* env = std::getenv("DORN_SCREENSHOT_DIR");
        std::string d = env && *env ? env : "editor-screenshots";
        // The result is ignored because the call also fails when the folder is left from an
        // earlier run. It makes just the last part of the path, so the parent folders must exist.
        CreateDirectoryA(d.c_str(), nullptr);
        char full[MAX_PATH] = {};
        GetFullPathNameA(d.c_str(), MAX_PATH, full, nullptr);
        dir = full;
        std::printf("screenshots: %s\n", dir.c_str());
    }
    return dir;
}

// A picture that can't be written marks the test as failed but doesn't end it, so the checks after
// it still run.
void saveShot(const Image& shot, const char* name) {
    const std::string path = screenshotDir() + "\\" + name;
    EXPECT_TRUE(savePng(shot, path)) << path;
}

// The module beside the test: the plug-in, or one of its bad-input builds.
Module& pluginModule() {
    // Loaded on the first call and shared by the tests of this file. Being static, it outlives the
    // Skin, which is built from its handle and deleted in TearDownTestSuite.
    static Module m(DORN_PLUGIN_FILE);
    return m;
}

// Outside the controls the screen is the face as it is.
void expectFaceOutsideControls(const Skin& skin, const Image& s, const std::vector<Control>& controls) {
    // Differences are counted and checked once at the end, so a wrong layout gives one failure
    // with a number instead of up to 853 x 380 = 324140 failures.
    long differing = 0;
    for (int y = 0; y < 380; ++y)
        for (int x = 0; x < 853; ++x) {
            bool inControl = false;
            for (const Control& c : controls) inControl = inControl || c.contains(x, y);
            if (!inControl && s.at(x, y) != skin.face.colour.at(x, y)) ++differing;
        }
    EXPECT_EQ(differing, 0) << "pixels outside the controls differ from the face";
}

// Each test gets its own plug-in and host window, while the COM scope and the Skin serve the whole
// suite. A test sets parameters, calls open(), starts audio if it needs any, then acts as the user
// or the host. Pumping lets the editor's refresh run on this thread. What followed is read in two
// places: sent() for what the host was told, and shot() for what the screen shows, decoded by the
// Skin.
class Editor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made before the Skin and deleted after it, so the Skin lives wholly inside this thread's
        // COM scope.
        com = new ComScope(COINIT_APARTMENTTHREADED);  // as a host's user-interface thread
        skin = new Skin(pluginModule().handle());
    }
    static void TearDownTestSuite() {
        delete skin;
        delete com;
    }

    void SetUp() override {
        ASSERT_TRUE(pluginModule().loaded()) << DORN_PLUGIN_FILE;
        plugin.reset(new Plugin(pluginModule()));
        ASSERT_TRUE(*plugin);
        if (!plugin->hasEditor()) GTEST_SKIP() << "this build has no editor";
        // The record is shared between tests and looked up by effect address, which a new plug-in
        // may reuse, so entries left from an earlier test must go.
        automation().clear();
    }
    // The order matters: the audio thread works on the effect, so it goes first, then the editor
    // closes while its host window still exists, then the plug-in goes. The last pump handles
    // messages still queued. GoogleTest also runs this after a failed or skipped SetUp, hence the
    // check for a null plugin.
    void TearDown() override {
        audio.reset();
        if (plugin && plugin->get()) plugin->closeEditor();
        plugin.reset();
        pump();
    }

    // Parameters set before this call are what the editor first shows. The pump at the end lets at
    // least one refresh pass before the test looks at the screen.
    void open() {
        ASSERT_TRUE(plugin->openEditor(host.get()));
        editor = host.editor();
        ASSERT_NE(editor, nullptr);
        pumpFor(kTick);
    }
    // Needs open() first, since editor is null until then. Tests that read the number display call
    // this, because the chase writes to the same digits.
    void passChase() { passStartupChase(editor); }
    Image shot() const { return capture(host.get()); }
    // Called once per test. To change the input use setSignal on the running thread: reset builds
    // the new thread before it drops the old one, so a second call would have two threads on one
    // effect for a moment.
    void startAudio(Signal s = Signal::silence) { audio.reset(new AudioThread(plugin->get(), s)); }
    // The values the host received for one parameter, in order, since the last
    // automation().clear(). Tests clear just before the action whose messages they count.
    std::vector<float> sent(int index) const { return automation().values(index, plugin->get()); }

    static ComScope* com;
    static Skin* skin;
    HostWindow host{23, 17};  // off the screen origin: hit tests must use window coordinates
    User user{host};
    // Declared after host and before audio: members are destroyed in reverse, so the audio thread
    // would go before the plug-in and the plug-in before the window even without the resets in
    // TearDown.
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<AudioThread> audio;
    HWND editor = nullptr;
};

ComScope* Editor::com = nullptr;
Skin* Editor::skin = nullptr;

// ---- window and layout --------------------------------------------------------

TEST_F(Editor, OpensAtTheFaceSizeWithEveryControlInPlace) {
    // Asked before the editor is open, as a host needs the size to make its window.
    const SIZE before = plugin->editorSize();
    EXPECT_EQ(before.cx, 853);
    EXPECT_EQ(before.cy, 380);
    open();
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    RECT r{};
    GetClientRect(editor, &r);
    EXPECT_EQ(r.right, 853);
    EXPECT_EQ(r.bottom, 380);
    EXPECT_TRUE(IsWindowVisible(editor));

    const std::vector<Control> all = controlsOf(editor);
    // The sum of the counts expected per class below: 14 + 12 + 3 + 6 + 2 = 37.
    EXPECT_EQ(all.size(), 37u);
    // Every class is named after the module's file: "FerrotoneDorn.dll" + the class suffix.
    ASSERT_EQ(pluginModule().controlClass(""), DORN_PLUGIN_FILE);
    std::map<std::string, int> perClass;
    for (const Control& c : all) perClass[c.className]++;
    const std::map<std::string, int> expected = {
        {pluginModule().controlClass("CDashKnobWindowClass"), 14}, {pluginModule().controlClass("CLedButtonWindowClass"), 12},
        {pluginModule().controlClass("CLed7SegWindowClass"), 3},   {pluginModule().controlClass("CLedIconWindowClass"), 6},
        {pluginModule().controlClass("CScopeXYWindowClass"), 2},
    };
    // Comparing whole maps also catches a class that shouldn't be there, and a failure prints both
    // sides.
    EXPECT_EQ(perClass, expected);
    for (const KnobSpec& k : kKnobs) {
        SCOPED_TRACE(k.name);
        // The lookup goes by class and centre point; the four edges are then compared, so a knob
        // of the wrong size fails although its centre is right.
        const Control c = findControl(editor, "CDashKnobWindowClass", k.cx, k.cy);
        ASSERT_NE(c.window, nullptr);
        const RECT want = k.rect();
        EXPECT_EQ(c.rect.left, want.left);
        EXPECT_EQ(c.rect.top, want.top);
        EXPECT_EQ(c.rect.right, want.right);
        EXPECT_EQ(c.rect.bottom, want.bottom);
        EXPECT_EQ(c.className, pluginModule().controlClass("CDashKnobWindowClass"));
    }
    for (const ButtonSpec& b : kButtons) {
        SCOPED_TRACE(b.name);
        const Control c = findControl(editor, "CLedButtonWindowClass", b.centreX(), b.centreY());
        ASSERT_NE(c.window, nullptr);
        EXPECT_EQ(c.rect.left, b.x);
        EXPECT_EQ(c.rect.top, b.y);
        EXPECT_EQ(c.rect.right - c.rect.left, 30);
        EXPECT_EQ(c.rect.bottom - c.rect.top, 24);
    }
    // Lamps, digits and the two scopes are looked up by a point inside them; their edges are not
    // compared.
    for (int j = 0; j < 6; ++j)
        EXPECT_NE(findControl(editor, "CLedIconWindowClass", kLampX[j] + 19, kLampY + 19).window, nullptr) << j;
    for (int d = 0; d < 3; ++d)
        EXPECT_NE(findControl(editor, "CLed7SegWindowClass", kDigitX[d] + 19, kDigitY + 25).window, nullptr) << d;
    EXPECT_NE(findControl(editor, "CScopeXYWindowClass", kResponse.left + 80, kResponse.top + 40).window, nullptr);
    EXPECT_NE(findControl(editor, "CScopeXYWindowClass", kLevelBox.left + 45, kLevelBox.top + 45).window, nullptr);

    expectFaceOutsideControls(*skin, shot(), all);
}

// A control asked to paint into a given context draws there what the screen
// shows, and leaves its own window still to be painted.
TEST_F(Editor, ControlsPaintIntoAGivenContextAsOnTheScreen) {
    // ENABLE and STEREO on, with loud input below, so that lamps, scopes and switches have more
    // than their idle look to compare.
    plugin->set(0, 1.0f);
    plugin->set(13, 1.0f);
    open();
    startAudio(Signal::loud);
    ASSERT_TRUE(audio->waitBlocks(100));
    audio->stop();  // nothing changes from here on
    pumpFor(2 * kTick);
    const Image screen = shot();
    HDC screenDC = GetDC(editor);
    for (const Control& c : controlsOf(editor)) {
        SCOPED_TRACE(c.className + " at " + std::to_string(c.rect.left) + "," + std::to_string(c.rect.top));
        const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
        HDC dc = CreateCompatibleDC(screenDC);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, so px[y * w + x] is the pixel at column x
        // of row y, as in the screen image. At 32 bits a row has no padding.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, dib);
        // Black first, so a part the control leaves undrawn shows up as a difference wherever the
        // screen isn't black.
        PatBlt(dc, 0, 0, w, h, BLACKNESS);
        // Marks the window as due for a paint before the message is sent. A handler that ran
        // BeginPaint on its window would clear that mark, and GetUpdateRect below would return
        // false.
        InvalidateRect(c.window, nullptr, FALSE);
        SendMessageA(c.window, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        // GDI may hold drawing calls back in a batch; they must be carried out before the bitmap's
        // memory is read directly.
        GdiFlush();
        RECT pending{};
        EXPECT_TRUE(GetUpdateRect(c.window, &pending, FALSE)) << "the window's own paint is still due";
        long differing = 0;
        // The memory belongs to the bitmap, so it is read before DeleteObject. The comparison
        // masks off the top byte, which is no part of the colour.
        const uint32_t* px = static_cast<const uint32_t*>(bits);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += (px[y * w + x] & 0xFFFFFF) != screen.at(c.rect.left + x, c.rect.top + y);
        EXPECT_EQ(differing, 0);
        // The bitmap has to leave the context before it can be deleted, and the context gets its
        // own bitmap back before it goes.
        SelectObject(dc, old);
        DeleteObject(dib);
        DeleteDC(dc);
    }
    ReleaseDC(editor, screenDC);
    // The controls were left invalid above; this gives them their own paint before the teardown.
    pumpFor(kTick);
}

// The readout's start-up chase: one segment at a time on the two right-hand
// digits, the hundreds digit only on its right-hand pair, then blank; a later
// open of the same editor does not replay it.
TEST_F(Editor, StartUpChasePlaysOnceAfterConstruction) {
    plugin->set(0, 1.0f);
    startAudio(Signal::loud);
    // Opened directly and not through open(), whose pumping would let part of the chase pass
    // unwatched.
    ASSERT_TRUE(plugin->openEditor(host.get()));
    // Watched until it has circled: a loaded machine delivers the editor's
    // timer late, and the chase counts refreshes.
    std::set<int> segments;
    bool wellFormed = true;
    pumpUntil(
        [&] {
            const Image s = shot();
            const int m0 = skin->digitMask(s, 0), m1 = skin->digitMask(s, 1), m2 = skin->digitMask(s, 2);
            // The flag stays false after one bad frame. The hundreds digit may light bits 4 and 5
            // alone, and m & (m - 1) is 0 for no bit or a single one: 0x08 & 0x07 = 0 passes, 0x06
            // & 0x05 = 0x04 fails. Both right-hand digits must show the same segment.
            wellFormed = wellFormed && (m0 & ~0x30) == 0 && (m1 & (m1 - 1)) == 0 && m1 == m2;
            if (m1) segments.insert(m1);
            return segments.size() >= 5;
        },
        15000);
    EXPECT_TRUE(wellFormed);
    EXPECT_GE(segments.size(), 5u) << "the lit segment circles";
    // Takes the window from the host, because editor is set by open(), which this test doesn't
    // use.
    passStartupChase(host.editor());
    EXPECT_EQ(skin->readout(shot()), -1) << "blank once the chase is over";

    plugin->closeEditor();
    ASSERT_TRUE(plugin->openEditor(host.get()));
    bool blank = true;
    // The condition never returns true, so this pumps for the full 500 ms, about 15 refreshes, and
    // checks the display at each poll. One lit frame is enough to clear blank for good.
    pumpUntil(
        [&] {
            blank = blank && skin->readout(shot()) == -1;
            return false;
        },
        500);
    EXPECT_TRUE(blank) << "no chase on the second open";
}

// ---- buttons --------------------------------------------------------------------

TEST_F(Editor, SwitchPressSendsItsParameterAndLightsTheLed) {
    open();
    for (const ButtonSpec& b : kButtons) {
        // A negative param marks a button with no on/off parameter of its own.
        if (b.param < 0) continue;
        SCOPED_TRACE(b.name);
        plugin->set(b.param, 0.0f);
        pumpFor(kTick);
        ASSERT_FALSE(skin->lit(shot(), b));
        automation().clear();

        user.moveTo(b.centreX(), b.centreY());
        user.press();
        pumpFor(kTick);
        EXPECT_EQ(sent(b.param), std::vector<float>{1.0f});
        // The frame number is the button's state: bit 1 is lit and bit 0 is held. So 0 is dark, 1
        // dark and held, 2 lit, and 3 lit and held.
        EXPECT_EQ(skin->buttonFrame(shot(), b), 3);  // lit and held
        user.release();
        pumpFor(kTick);
        EXPECT_EQ(sent(b.param), std::vector<float>{1.0f}) << "a release sends nothing";
        EXPECT_EQ(skin->buttonFrame(shot(), b), 2);
        EXPECT_EQ(plugin->get(b.param), 1.0f);

        user.click(b.centreX(), b.centreY());
        pumpFor(kTick);
        // The record wasn't cleared after the first press, so both values are expected: 1 from
        // that press and 0 from this click.
        EXPECT_EQ(sent(b.param), (std::vector<float>{1.0f, 0.0f}));
        EXPECT_EQ(skin->buttonFrame(shot(), b), 0);
        EXPECT_EQ(plugin->get(b.param), 0.0f);
        // Counts the calls for all parameters; two in total means the two values above are the
        // only ones sent.
        EXPECT_EQ(automation().calls(plugin->get()).size(), 2u) << "presses touch no other parameter";
    }
}

// While held lit, a switch ignores its parameter reading off; after the
// release the refresh takes the host's value.
TEST_F(Editor, HeldSwitchWaitsForTheReleaseBeforeFollowingTheHost) {
    open();
    const ButtonSpec& b = kButtons[LIMITER];
    plugin->set(b.param, 0.0f);
    pumpFor(kTick);
    user.moveTo(b.centreX(), b.centreY());
    user.press();
    pumpFor(kTick);
    ASSERT_EQ(skin->buttonFrame(shot(), b), 3);
    // The press has already set the parameter to 1, so this is a real change that the next refresh
    // could pick up. The button must stay at frame 3 until the release, and then show 0.
    plugin->set(b.param, 0.0f);  // the host switches it off again
    pumpFor(kTick);
    EXPECT_EQ(skin->buttonFrame(shot(), b), 3);
    user.release();
    pumpFor(kTick);
    EXPECT_EQ(skin->buttonFrame(shot(), b), 0);
    EXPECT_EQ(sent(b.param), std::vector<float>{1.0f});
}

// Button commands as the editor window receives them: unknown ids are
// ignored, a switch's command follows bit 1 of its state.
TEST_F(Editor, SkinCommandsOutsideTheTableDoNothing) {
    open();
    const UINT kSkinCommand = WM_USER + 1;
    // Unknown and known ids both return 1, so the return value can't tell them apart; the empty
    // automation record is the proof that nothing was done.
    for (WPARAM id : {WPARAM(0), WPARAM(16), WPARAM(29), WPARAM(0xFFFF)})
        EXPECT_EQ(SendMessageA(editor, kSkinCommand, id, 2), 1) << id;
    pumpFor(kTick);
    EXPECT_TRUE(automation().calls(plugin->get()).empty());
    // The last argument is the button state. 3 is binary 11 and 1 is binary 01: the held bit is
    // set in both, so the values 1 and 0 sent for parameter 13 can come only from bit 1.
    EXPECT_EQ(SendMessageA(editor, kSkinCommand, 20, 3), 1);  // STEREO, lit and held
    EXPECT_EQ(SendMessageA(editor, kSkinCommand, 20, 1), 1);  // dark and held
    EXPECT_EQ(sent(13), (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(Editor, QuickDoubleClickTogglesOnce) {
    open();
    const ButtonSpec& b = kButtons[ENABLE];
    plugin->set(0, 0.0f);
    pumpFor(kTick);
    // If both presses counted, the switch would go on and off again, sending 1 and 0 and ending
    // dark. One value of 1 and frame 2 show that the pair acted as one press.
    user.doubleClick(b.centreX(), b.centreY());
    pumpFor(kTick);
    EXPECT_EQ(sent(0), std::vector<float>{1.0f});
    EXPECT_EQ(skin->buttonFrame(shot(), b), 2);
}

TEST_F(Editor, OversamplingButtonsChooseOneFactor) {
    open();
    for (const editorcases::OversamplingCase& c : editorcases::kOversampling) {
        SCOPED_TRACE(kButtons[c.button].name);
        automation().clear();
        user.click(kButtons[c.button].centreX(), kButtons[c.button].centreY());
        pumpFor(kTick);
        EXPECT_EQ(sent(15), std::vector<float>{c.value});
        EXPECT_EQ(plugin->get(15), c.value);
        const Image s = shot();
        // The buttons share parameter 15, so lighting one must darken the others. The loop relies
        // on X1 to X16 standing next to each other in kButtons.
        for (int b = X1; b <= X16; ++b) EXPECT_EQ(skin->buttonFrame(s, kButtons[b]), b == c.button ? 2 : 0) << b;
    }
}

// ---- knobs ----------------------------------------------------------------------

TEST_F(Editor, KnobDragsReachTheHostWithinOneRefresh) {
    open();
    passChase();  // the chase would overwrite the readout
    for (const editorcases::DragCase& c : editorcases::kDrags) {
        const KnobSpec& k = kKnobs[c.slot];
        SCOPED_TRACE(testing::Message() << k.name << " from " << c.start << (c.shift ? " with Shift " : " ")
                                        << c.pixels << " pixels");
        plugin->set(k.param, knobParameter(c.start));
        pumpFor(kTick);
        // Knob values are read back from the drawn pointer, so they are compared within 1.5 steps,
        // while parameters are compared exactly.
        EXPECT_NEAR(skin->knobValue(shot(), k), c.start, 1.5);
        automation().clear();
        {
            // The key is down only inside this block, which encloses the whole drag. Without Shift
            // the pointer is null and no key is touched.
            std::unique_ptr<KeyHeld> shift(c.shift ? new KeyHeld(VK_SHIFT) : nullptr);
            user.drag(static_cast<int>(k.cx), static_cast<int>(k.cy), c.pixels);
        }
        pumpFor(kTick);
        const std::vector<float> v = sent(k.param);
        ASSERT_FALSE(v.empty());
        // How many values a drag sends depends on where the refreshes fall, so just the last one
        // must match exactly; the earlier ones need only lie on the way. Exact float comparison
        // works because knobParameter gives the very value the host receives.
        EXPECT_EQ(v.back(), knobParameter(c.expected));
        for (float x : v) EXPECT_TRUE(editorcases::onTheWay(c, x)) << x;
        EXPECT_EQ(plugin->get(k.param), knobParameter(c.expected));
        const Image s = shot();
        EXPECT_NEAR(skin->knobValue(s, k), c.expected, 1.5);
        EXPECT_EQ(skin->readout(s), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(skin->digitMask(s, 1), 0x3F) << "0 reads 00";
        }
    }
}

TEST_F(Editor, ControlClickRestoresTheDefault) {
    open();
    for (int slot : editorcases::kControlClickSlots) {
        const KnobSpec& k = kKnobs[slot];
        SCOPED_TRACE(k.name);
        plugin->set(k.param, 0.77f);
        pumpFor(kTick);
        automation().clear();
        {
            KeyHeld control(VK_CONTROL);
            user.click(static_cast<int>(k.cx), static_cast<int>(k.cy));
        }
        pumpFor(kTick);
        EXPECT_EQ(sent(k.param), std::vector<float>{knobParameter(k.defaultValue)});
        // No drag started: moving with the button up changes nothing.
        user.moveTo(static_cast<int>(k.cx), static_cast<int>(k.cy) - 30);
        pumpFor(kTick);
        // Not cleared since the click, so a size of 1 means the movement added no message.
        EXPECT_EQ(sent(k.param).size(), 1u);
        EXPECT_NEAR(skin->knobValue(shot(), k), k.defaultValue, 1.5);
    }
}

TEST_F(Editor, WheelMovesOneStepPerNotch) {
    open();
    const KnobSpec& k = kKnobs[editorcases::kWheelSlot];
    plugin->set(k.param, 0.5f);
    pumpFor(kTick);
    // The value isn't reset between cases: each one starts where the one before it ended, so the
    // order of the table counts.
    for (const editorcases::WheelCase& c : editorcases::kWheel) {
        SCOPED_TRACE(c.delta);
        user.wheel(static_cast<int>(k.cx), static_cast<int>(k.cy), c.delta);
        pumpFor(kTick);
        EXPECT_EQ(plugin->get(k.param), knobParameter(c.expected));
    }
    // Covers the whole table, as the record is not cleared in the loop. A change to kWheel may
    // change this number too.
    EXPECT_EQ(sent(k.param).size(), 3u) << "one message to the host per change";
}

// ---- refresh from the host ----------------------------------------------------

TEST_F(Editor, HostAutomationMovesControlsAndLeavesTheReadout) {
    open();
    passChase();
    EXPECT_EQ(skin->readout(shot()), -1) << "blank after the chase";
    automation().clear();

    // The values sit near the limits: a switch is lit from 0.5, so 0.5 lights STEREO and 0.49
    // leaves ENABLE dark. For oversampling, 0.66 x 3 = 1.98 is cut to 1, the middle button.
    plugin->set(5, 0.37f);   // DRIVE
    plugin->set(13, 0.5f);   // STEREO lit
    plugin->set(0, 0.49f);   // ENABLE dark
    plugin->set(15, 0.66f);  // 4x
    plugin->set(1, 0.125f);  // PRE-AMP: ties go to even, 12
    pumpFor(kTick);
    Image s = shot();
    EXPECT_NEAR(skin->knobValue(s, kKnobs[4]), 37, 1.5);
    EXPECT_NEAR(skin->knobValue(s, kKnobs[0]), 12, 1.5);
    EXPECT_TRUE(skin->lit(s, kButtons[STEREO]));
    EXPECT_FALSE(skin->lit(s, kButtons[ENABLE]));
    EXPECT_EQ(skin->buttonFrame(s, kButtons[X4]), 2);
    EXPECT_EQ(skin->buttonFrame(s, kButtons[X1]), 0);
    EXPECT_EQ(skin->buttonFrame(s, kButtons[X16]), 0);
    // The number display answers the user's knob moves; a value set by the host moves the knob but
    // leaves the digits blank.
    EXPECT_EQ(skin->readout(s), -1);
    EXPECT_TRUE(automation().calls(plugin->get()).empty()) << "host changes are not echoed back";

    // The same controls the other way: 0.49 darkens STEREO, and 1.0 x 3 = 3 is limited to 2, the
    // last oversampling button.
    plugin->set(13, 0.49f);
    plugin->set(15, 1.0f);
    pumpFor(kTick);
    s = shot();
    EXPECT_FALSE(skin->lit(s, kButtons[STEREO]));
    EXPECT_EQ(skin->buttonFrame(s, kButtons[X16]), 2);
    EXPECT_EQ(skin->buttonFrame(s, kButtons[X4]), 0);
}

TEST_F(Editor, ProgramChangeMovesEveryControl) {
    open();
    for (int program : {1, 5, 0}) {
        SCOPED_TRACE(program);
        plugin->dispatch(effSetProgram, 0, program);
        pumpFor(kTick);
        const Image s = shot();
        for (const KnobSpec& k : kKnobs) {
            // Clamped to 0..1, the range the pointer can show.
            const float v = std::min(1.0f, std::max(0.0f, plugin->get(k.param)));
            EXPECT_NEAR(skin->knobValue(s, k), v * 100.0f, 1.5) << k.name;
        }
        for (const ButtonSpec& b : kButtons) {
            if (b.param < 0) continue;
            EXPECT_EQ(skin->lit(s, b), plugin->get(b.param) >= 0.5f) << b.name;
        }
        // Maps parameter 15 to a button index: 0.66 x 3 = 1.98 gives 1, and 1.0 x 3 = 3 is held at
        // 2 so that the top value doesn't run past X16.
        const int e = std::min(2, static_cast<int>(plugin->get(15) * 3.0f));
        for (int b = X1; b <= X16; ++b) EXPECT_EQ(skin->lit(s, kButtons[b]), b - X1 == e) << kButtons[b].name;
    }
    EXPECT_TRUE(automation().calls(plugin->get()).empty());
}

// ---- learn ----------------------------------------------------------------------

TEST_F(Editor, LearnFollowsTheThresholdOnHissAndWritesItBack) {
    plugin->set(16, 1.0f);  // PSI_En
    open();
    passChase();
    startAudio(Signal::hiss);
    audio->setPaced(true);  // slow enough to watch the threshold adapt
    // Hiss must already be flowing through the plug-in when the button is pressed.
    ASSERT_TRUE(audio->waitBlocks(20));
    automation().clear();

    const ButtonSpec& b = kButtons[LEARN];
    user.click(b.centreX(), b.centreY());
    std::set<int> shown;
    // Each poll notes the number on display and stops once LEARN is dark, which marks the end of
    // learning. The result is false if 30 seconds pass first.
    bool darkAgain = pumpUntil(
        [&] {
            const Image s = shot();
            shown.insert(skin->readout(s));
            return skin->buttonFrame(s, b) == 0;
        },
        30000);
    ASSERT_TRUE(darkAgain) << "learning never ended";
    pumpFor(kTick);
    const std::vector<float> written = sent(17);
    // Exactly one message: the values passed through while adapting appear on the display but are
    // not sent to the host.
    ASSERT_EQ(written.size(), 1u) << "PSI_Thr receives the learnt value once";
    const float t = written[0];
    EXPECT_GT(t, 0.0f);
    EXPECT_LT(t, 1.0f);
    EXPECT_EQ(plugin->get(17), t);
    EXPECT_GE(shown.size(), 3u) << "the readout follows the threshold while it adapts";
    for (int v : shown) std::printf("  readout while learning: %d\n", v);
    const Image s = shot();
    // The display cuts the fraction off: a threshold of 0.657 reads 65, not 66.
    EXPECT_EQ(skin->readout(s), static_cast<int>(t * 100.0f));
    EXPECT_NEAR(skin->knobValue(s, kKnobs[10]), t * 100.0f, 1.5) << "THRESHOLD follows the learnt value";
    // Learning must leave PSI_En and Enable alone.
    EXPECT_TRUE(sent(16).empty() && sent(0).empty());
}

// A press on a lit LEARN darkens it: the refresh stops following and writes
// nothing back.
TEST_F(Editor, LearnPressedAgainStopsTheReadoutAndTheWriteBack) {
    plugin->set(16, 1.0f);
    open();
    passChase();
    startAudio(Signal::hiss);
    audio->setPaced(true);
    ASSERT_TRUE(audio->waitBlocks(20));
    const ButtonSpec& b = kButtons[LEARN];
    user.click(b.centreX(), b.centreY());
    pumpFor(kTick);
    ASSERT_TRUE(skin->lit(shot(), b));
    user.click(b.centreX(), b.centreY());
    pumpFor(kTick);
    Image s = shot();
    EXPECT_EQ(skin->buttonFrame(s, b), 0);
    // The number depends on how far learning got before the second press, so it is noted here and
    // only required to stay the same.
    const int frozen = skin->readout(s);
    pumpFor(3000);  // longer than learning takes at this pace
    s = shot();
    EXPECT_EQ(skin->readout(s), frozen);
    EXPECT_EQ(skin->buttonFrame(s, b), 0);
    EXPECT_TRUE(sent(17).empty());
}

// ---- displays -------------------------------------------------------------------

TEST_F(Editor, LoudInputLightsTheClipLampsAndSilenceDarkensThem) {
    plugin->set(0, 1.0f);  // Enable
    plugin->set(1, 1.0f);  // Preamp up
    open();
    startAudio(Signal::silence);
    ASSERT_TRUE(audio->waitBlocks(50));
    pumpFor(kTick);
    Image s = shot();
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(skin->lampBrightness(s, j), 0.0, 8.0) << "silent lamp " << j;

    audio->setSignal(Signal::loud);
    ASSERT_TRUE(audio->waitBlocks(50));
    pumpFor(kTick);
    s = shot();
    int lit = 0;
    // Adds 1 for each lamp above 200, on a scale where 0 is the bare face and 255 the full lamp.
    for (int j = 0; j < 6; ++j) lit += skin->lampBrightness(s, j) > 200.0;
    EXPECT_GE(lit, 2) << "the driven stages clip";
    for (int j = 0; j < 6; ++j) {
        const double b = skin->lampBrightness(s, j);
        // The range 0 to 255, widened by 8 at both ends, the same tolerance the dark lamps get.
        EXPECT_TRUE(b > -8.0 && b < 263.0) << "lamp " << j << " shows a mix of lamp and face: " << b;
    }

    // Dark at the first refresh that reads silence alone: waited for, as a
    // loaded machine delivers the editor's timer late.
    audio->setSignal(Signal::silence);
    ASSERT_TRUE(audio->waitBlocks(400));
    const auto dark = [&](const Image& shot) {
        for (int j = 0; j < 6; ++j)
            if (std::abs(skin->lampBrightness(shot, j)) >= 8.0) return false;
        return true;
    };
    // The result isn't used: if the wait runs out, the loop below fails and names the lamps that
    // are still lit.
    pumpUntil([&] { return dark(shot()); }, 5000);
    s = shot();
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(skin->lampBrightness(s, j), 0.0, 8.0) << "lamp " << j << " again";
}

TEST_F(Editor, ResponseCurvesFollowTheirStages) {
    plugin->set(0, 1.0f);
    open();
    startAudio(Signal::silence);
    ASSERT_TRUE(audio->waitBlocks(20));
    pumpFor(kTick);
    Image before = shot();
    // The curves are told apart by colour: yellow for PRE-EQ, red for POST-EQ.
    std::vector<int> yellow = pixelsWhere(before, kResponse, yellowish), red = pixelsWhere(before, kResponse, reddish);
    EXPECT_GT(yellow.size(), 100u) << "PRE-EQ curve drawn";
    EXPECT_GT(red.size(), 100u) << "POST-EQ curve drawn";

    struct Case {
        const char* what;
        int param;
        bool preMoves, postMoves;
    };
    const Case cases[] = {
        {"Low", 6, false, true},
        {"High", 7, false, true},
        {"Buzz", 2, true, false},
    };
    // Pixels that left or joined a colour: a curve that moved changes many,
    // the other one only where the two cross.
    auto moved = [](const std::vector<int>& a, const std::vector<int>& b) {
        std::vector<int> d;
        // Needs both lists in ascending order, so it rests on pixelsWhere returning them that way.
        // {3, 4, 5} against {4, 5, 6} gives {3, 6}, a count of 2.
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
        return d.size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Goes to whichever end is farther, so the value moves by at least half its range: 0.3
        // goes to 1 and 0.5 goes to 0.
        plugin->set(c.param, plugin->get(c.param) < 0.5f ? 1.0f : 0.0f);  // to the far end
        // Blocks first, then the pump: the new setting has to pass through the audio thread before
        // a refresh can draw its curve.
        ASSERT_TRUE(audio->waitBlocks(10));
        pumpFor(kTick);
        const Image after = shot();
        const std::vector<int> y2 = pixelsWhere(after, kResponse, yellowish), r2 = pixelsWhere(after, kResponse, reddish);
        const size_t pre = moved(yellow, y2), post = moved(red, r2);
        std::printf("  %s: %zu PRE-EQ and %zu POST-EQ pixels changed\n", c.what, pre, post);
        EXPECT_GT(c.preMoves ? pre : post, 40u);
        // The limit scales with the curve that moved: if 90 of its pixels changed, fewer than 30
        // may change in the other.
        EXPECT_LT(c.preMoves ? post : pre, (c.preMoves ? pre : post) / 3) << "the other curve stays";
        EXPECT_GT(y2.size(), 100u);
        EXPECT_GT(r2.size(), 100u);
        // Settings are not put back between cases, so the next one is compared with this picture
        // and not with the first.
        yellow = y2;
        red = r2;
    }
}

// The frequency axis follows the sample rate: the same settings draw other
// curves at another rate, and the curves stay inside the display.
TEST_F(Editor, SampleRateChangesMoveTheCurvesAlongTheAxis) {
    plugin->set(0, 1.0f);
    open();
    startAudio(Signal::silence);
    ASSERT_TRUE(audio->waitBlocks(20));
    pumpFor(kTick);
    // The reference for both halves of the test: other rates must differ from it, and the return
    // to 44.1 kHz must match it.
    const Image at44 = shot();
    for (float rate : {96000.0f, 8000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        plugin->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        ASSERT_TRUE(audio->waitBlocks(10));
        pumpFor(kTick);
        const Image s = shot();
        EXPECT_NE(pixelsWhere(s, kResponse, yellowish), pixelsWhere(at44, kResponse, yellowish));
        EXPECT_GT(pixelsWhere(s, kResponse, yellowish).size(), 50u);
        // A curve drawn past its display would change pixels of the face, which this catches.
        expectFaceOutsideControls(*skin, s, controlsOf(editor));
    }
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    ASSERT_TRUE(audio->waitBlocks(10));
    pumpFor(kTick);
    // Compared pixel for pixel: with the same settings and rate, nothing may remain of the rates
    // in between.
    EXPECT_EQ(pixelsWhere(shot(), kResponse, yellowish), pixelsWhere(at44, kResponse, yellowish)) << "back at 44.1 kHz";
}

TEST_F(Editor, LevelPlotDrawsATrailThatFades) {
    plugin->set(0, 1.0f);
    open();
    // Later brightness is measured against this picture rather than the face, so whatever the
    // empty display draws doesn't count as trail.
    const Image empty = shot();
    EXPECT_LT(brightnessAbove(empty, skin->face.colour, kLevelBox), 1e5);
    startAudio(Signal::loud);
    ASSERT_TRUE(audio->waitBlocks(200));
    pumpFor(kTick);
    const double lit = brightnessAbove(shot(), empty, kLevelBox);
    EXPECT_GT(lit, 2000.0) << "the loud input draws a trail";

    // Silence adds no points (input level 0 is skipped): the trail fades,
    // refresh by refresh (watched until it has, as a loaded machine
    // delivers the editor's timer late).
    audio->setSignal(Signal::silence);
    std::vector<double> trail;
    // Takes at least 8 samples, then stops once the trail is below a fifth of its lit brightness,
    // or after 200 rounds. The size test comes first, so back() isn't called on an empty list.
    for (int i = 0; i < 200 && (trail.size() < 8 || trail.back() >= lit * 0.2); ++i) {
        audio->waitBlocks(40);
        pumpFor(60);
        trail.push_back(brightnessAbove(shot(), empty, kLevelBox));
    }
    EXPECT_LT(trail.back(), lit * 0.2);
    // Each sample may be at most 1.0 brighter than the one before, so 900, 700, 700.5 passes and
    // 900, 700, 750 fails.
    for (size_t i = 1; i < trail.size(); ++i) EXPECT_LE(trail[i], trail[i - 1] + 1.0) << i;
}

// ---- pictures ---------------------------------------------------------------------

// Every knob's pointer where its value says and nothing outside its reach.
void expectKnobsShow(const Skin& skin, const Image& s, const Plugin& p) {
    for (const KnobSpec& k : kKnobs) {
        const float v = std::min(1.0f, std::max(0.0f, p.get(k.param)));
        EXPECT_NEAR(skin.knobValue(s, k), v * 100.0f, 1.5) << k.name;
        EXPECT_EQ(skin.knobStrayPixels(s, k), 0) << k.name;
    }
}

TEST_F(Editor, ScreenshotsOfTheStatesOfAWorkingSession) {
    open();
    // With the 100 ms pumped in open() this makes 232 ms, about seven refreshes, while the chase
    // is still running.
    pumpFor(4 * 33);
    Image s = shot();
    saveShot(s, "1-open-chase.png");
    // Here -2 means segments are lit but form no number; a blank display reads -1.
    EXPECT_EQ(skin->readout(s), -2) << "the chase lights single segments, no number";

    // Several knobs and switches moved by the user.
    passChase();
    startAudio(Signal::silence);
    // Set from the host side to known starting points, so the drags below end on known numbers.
    // The switches start dark and oversampling at its first step, so each click below lights its
    // button.
    for (int slot : {0, 5, 12}) plugin->set(kKnobs[slot].param, knobParameter(slot == 0 ? 40 : 50));
    for (int b : {STEREO, LIMITER, PSI_ENABLE}) plugin->set(kButtons[b].param, 0.0f);
    plugin->set(15, 0.0f);
    pumpFor(kTick);
    // Two pixels make one step and upward, which is negative, raises the value: -30 pixels is +15.
    user.drag(static_cast<int>(kKnobs[0].cx), static_cast<int>(kKnobs[0].cy), -30);  // PRE-AMP 40 -> 55
    user.drag(static_cast<int>(kKnobs[5].cx), static_cast<int>(kKnobs[5].cy), 40);   // LOW 50 -> 30
    user.drag(static_cast<int>(kKnobs[12].cx), static_cast<int>(kKnobs[12].cy), -24);  // BIAS 50 -> 62
    for (int b : {STEREO, LIMITER, X4, PSI_ENABLE}) user.click(kButtons[b].centreX(), kButtons[b].centreY());
    pumpFor(2 * kTick);
    s = shot();
    saveShot(s, "2-moved.png");
    expectKnobsShow(*skin, s, *plugin);
    // BIAS was the last knob moved, and the button clicks after it leave its number standing.
    EXPECT_EQ(skin->readout(s), 62);
    for (int b : {STEREO, LIMITER, X4, PSI_ENABLE}) EXPECT_TRUE(skin->lit(s, kButtons[b])) << kButtons[b].name;

    // Loud input: lamps, both curves and the level trail.
    plugin->set(0, 1.0f);
    plugin->set(4, 0.6f);
    plugin->set(5, 0.5f);
    audio->setSignal(Signal::loud);
    ASSERT_TRUE(audio->waitBlocks(300));
    pumpFor(kTick);
    s = shot();
    saveShot(s, "3-loud.png");
    expectFaceOutsideControls(*skin, s, controlsOf(editor));
    EXPECT_GT(pixelsWhere(s, kResponse, yellowish).size(), 100u);
    EXPECT_GT(pixelsWhere(s, kResponse, reddish).size(), 100u);
    EXPECT_GT(pixelsWhere(s, kLevelBox, yellowish).size(), 30u);
    expectKnobsShow(*skin, s, *plugin);

    // Every knob at each end.
    for (float end : {0.0f, 1.0f}) {
        SCOPED_TRACE(end);
        for (const KnobSpec& k : kKnobs) plugin->set(k.param, end);
        ASSERT_TRUE(audio->waitBlocks(10));
        pumpFor(kTick);
        s = shot();
        saveShot(s, end == 0.0f ? "4-knobs-at-0.png" : "5-knobs-at-100.png");
        expectKnobsShow(*skin, s, *plugin);
    }
}

}  // namespace
