// The native editor through the plug-in's entry point under a virtual
// display: its window, the gestures of knobs and buttons as real pointer
// input, host automation, the About panel, another client flooding its
// window, hosts on another display or screen, parents that are late, never
// come or are no window, and screenshots of each state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/linux/X11Window.h"
#include "tests/linux/HostileClient.h"
#include "tests/linux/X11Host.h"
#include "tests/win/editor/EditorCases.h"

namespace {

using namespace x11host;

constexpr IdleStyle kStyle = IdleStyle::hostDisplay;
constexpr int kTickMs = 120;  // a few refreshes at the host's idle period

class LinuxEditor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.get(), nullptr) << "no X display";
        ASSERT_NE(plugin.get(), nullptr);
        ASSERT_TRUE(user.available());
        // The log of automation calls is shared between tests, so calls left by an earlier one
        // would be counted here.
        testhost::automateCalls().clear();
    }
    // Also runs after tests that have closed the editor themselves, so a second close must be
    // accepted.
    void TearDown() override { plugin.dispatch(effEditClose); }

    void open() {
        ASSERT_EQ(openEditor(plugin, host, parent, kStyle), 1);
        idle(kTickMs);
    }
    void idle(int ms) { editorIdle(plugin, host, kStyle, ms); }
    std::vector<float> sent(int index) const { return testhost::automatedValues(index); }
    void press(int x, int y) {
        user.moveTo(parent, x, y);
        user.button(1, true);
        idle(50);
    }
    void release() {
        user.button(1, false);
        idle(50);
    }
    void click(int x, int y) {
        press(x, y);
        release();
    }
    void key(KeySym sym, bool down) { user.key(sym, down); }
    // Past the readout's start-up chase, counted in refreshes: each
    // editorIdle holds at least one.
    void passChase() {
        for (int32_t i = 0; i < kChaseTicks; ++i) editorIdle(plugin, host, kStyle, 1);
    }
    // What `window` of `d` shows once `ready` holds, idling meanwhile, or
    // after about six seconds: the server may serve a capture before the
    // editor's last drawing.
    template <class Ready>
    Screenshot shotWhen(Display* d, Window window, Ready&& ready) {
        Screenshot shot;
        for (int i = 0; i < 50; ++i) {
            shot = capture(d, window);
            if (!shot.pixels.empty() && ready(shot)) break;
            editorIdle(plugin, d, kStyle, kTickMs);
        }
        return shot;
    }
    template <class Ready>
    Screenshot shotWhen(Ready&& ready) {
        return shotWhen(host, parent, ready);
    }

    HostDisplay host;
    testhost::Instance plugin;
    HostWindow parent{host, kEditorWidth, kEditorHeight};
    Input user{host};
};

// Averages all three channels to one value from 0 to 255, so a pure red picture gives 85. An empty
// picture gives 0 instead of dividing by zero.
double meanBrightness(const Screenshot& s) {
    double sum = 0;
    for (uint32_t p : s.pixels) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return s.pixels.empty() ? 0 : sum / (3.0 * s.pixels.size());
}

// Pixels of the host's window the editor leaves uncovered.
int uncovered(const Screenshot& s) { return static_cast<int>(std::count(s.pixels.begin(), s.pixels.end(), 0x203040u)); }

TEST_F(LinuxEditor, OpensAsAChildWindowAtTheFaceSize) {
    EXPECT_NE(plugin->flags & effFlagsHasEditor, 0);
    for (bool opened : {false, true}) {
        if (opened) open();
        ERect* rect = nullptr;
        ASSERT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, kEditorWidth);
        EXPECT_EQ(rect->bottom - rect->top, kEditorHeight);
    }
    const std::vector<Window> children = childrenOf(host, parent);
    ASSERT_EQ(children.size(), 1u);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(host, children[0], &a));
    EXPECT_EQ(a.width, kEditorWidth);
    EXPECT_EQ(a.height, kEditorHeight);
    const Screenshot shot = shotWhen([](const Screenshot& s) { return uncovered(s) == 0; });
    savePng(shot, screenshotPath("linux-editor-open"));
    EXPECT_EQ(uncovered(shot), 0) << "the face covers the host's window";
}

TEST_F(LinuxEditor, KnobDragsReachTheHost) {
    open();
    for (const editorcases::DragCase& c : editorcases::kDrags) {
        const KnobLayout& k = kKnobLayout[c.slot];
        const ParamIndex p = k.parameter;
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " from " << c.start << (c.shift ? " with Shift " : " ")
                                        << c.pixels << " pixels");
        plugin.set(p, parameterFromKnobValue(c.start));
        // The host's own change must settle before the log is cleared, so that what is counted
        // afterwards comes from the drag.
        idle(kTickMs);
        testhost::automateCalls().clear();
        const int x = static_cast<int>(k.centreX), y = static_cast<int>(k.centreY);
        // Shift goes down before the button and comes up after it, so the whole drag runs with the
        // key held.
        if (c.shift) key(XK_Shift_L, true);
        press(x, y);
        // Row by row, as a hand moves.
        for (int step = 1; step <= std::abs(c.pixels); ++step) user.moveTo(parent, x, y + (c.pixels < 0 ? -step : step));
        idle(50);
        release();
        if (c.shift) key(XK_Shift_L, false);
        idle(kTickMs);
        // Exact comparison works because the expected value comes from the same conversion and is
        // not a rounded literal.
        EXPECT_EQ(plugin.get(p), parameterFromKnobValue(c.expected));
        const std::vector<float> v = sent(p);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back(), parameterFromKnobValue(c.expected));
        // The values on the way depend on how the moves are grouped between refreshes, so they are
        // checked against the drag's path and not against a fixed list.
        for (float f : v) EXPECT_TRUE(editorcases::onTheWay(c, f)) << f;
    }
}

TEST_F(LinuxEditor, ControlClickRestoresTheDefault) {
    open();
    for (int slot : editorcases::kControlClickSlots) {
        const KnobLayout& k = kKnobLayout[slot];
        SCOPED_TRACE(slot);
        plugin.set(k.parameter, 0.77f);
        idle(kTickMs);
        testhost::automateCalls().clear();
        const int x = static_cast<int>(k.centreX), y = static_cast<int>(k.centreY);
        // Control is held over both the press and the release, so the editor sees it for the whole
        // click.
        key(XK_Control_L, true);
        click(x, y);
        key(XK_Control_L, false);
        idle(kTickMs);
        // Comparing the whole list checks the value and also that just one message was sent.
        EXPECT_EQ(sent(k.parameter), std::vector<float>{parameterFromKnobValue(k.defaultValue)});
        // No drag started: a move with the button up changes nothing.
        user.moveTo(parent, x, y - 30);
        idle(kTickMs);
        // Still the one message from the click, since the log has not been cleared in between.
        EXPECT_EQ(sent(k.parameter).size(), 1u);
    }
}

TEST_F(LinuxEditor, WheelMovesOneStepPerNotch) {
    open();
    const KnobLayout& k = kKnobLayout[editorcases::kWheelSlot];
    plugin.set(k.parameter, 0.5f);
    idle(kTickMs);
    // Neither the log nor the knob is reset inside the loop. Each expected value therefore builds
    // on the case before it, and the count at the end covers all the notches together.
    testhost::automateCalls().clear();
    for (const editorcases::WheelCase& c : editorcases::kWheel) {
        // The pointer's wheel turns by whole notches only.
        if (c.delta % 120 != 0) continue;
        SCOPED_TRACE(c.delta);
        user.moveTo(parent, static_cast<int>(k.centreX), static_cast<int>(k.centreY));
        // A delta of 120 stands for one notch, so -240 becomes -2 and keeps its direction.
        user.wheel(c.delta / 120);
        idle(kTickMs);
        EXPECT_EQ(plugin.get(k.parameter), parameterFromKnobValue(c.expected));
    }
    EXPECT_EQ(sent(k.parameter).size(), 3u) << "one message to the host per change";
}

TEST_F(LinuxEditor, OversamplingButtonsChooseOneFactor) {
    open();
    for (const editorcases::OversamplingCase& c : editorcases::kOversampling) {
        SCOPED_TRACE(c.button);
        // Cleared for each button, so the list below holds this click's message alone. The factor
        // chosen by the previous case stays in force, as it would for a user.
        testhost::automateCalls().clear();
        const ButtonLayout& b = kButtonLayout[c.button];
        // Half the width and height from the corner puts the pointer in the middle of the button.
        click(b.x + kButtonWidth / 2, b.y + kButtonHeight / 2);
        idle(kTickMs);
        EXPECT_EQ(sent(kOverSmp), std::vector<float>{c.value});
        EXPECT_EQ(plugin.get(kOverSmp), c.value);
    }
}

TEST_F(LinuxEditor, SwitchesSendTheirParameters) {
    open();
    struct Case {
        ButtonId button;
        ParamIndex parameter;
        float before;
        float expected;
    };
    // Each case sets its own starting value, so the order does not matter. Enable is tried in both
    // directions, which shows that a click toggles it and does not just set one state.
    const Case cases[] = {
        {kButtonEnable, kEnable, 1.0f, 0.0f},  {kButtonEnable, kEnable, 0.0f, 1.0f},
        {kButtonStereo, kStereo, 0.0f, 1.0f},  {kButtonLimiter, kLimiter, 1.0f, 0.0f},
        {kButtonPsiEnable, kPsiEn, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button);
        // Set as the host would, then given time to reach the editor, so that the click toggles
        // from this value.
        plugin.set(c.parameter, c.before);
        idle(kTickMs);
        testhost::automateCalls().clear();
        const ButtonLayout& b = kButtonLayout[c.button];
        click(b.x + kButtonWidth / 2, b.y + kButtonHeight / 2);
        idle(kTickMs);
        EXPECT_EQ(sent(c.parameter), std::vector<float>{c.expected});
        EXPECT_EQ(plugin.get(c.parameter), c.expected);
    }
}

TEST_F(LinuxEditor, HostAutomationMovesTheKnobPicture) {
    open();
    const KnobLayout& k = kKnobLayout[9];  // LEVEL
    plugin.set(k.parameter, 0.0f);
    idle(kTickMs);
    const Screenshot low = capture(host, parent);
    plugin.set(k.parameter, 1.0f);
    // Pixels near the knob that changed.
    const auto changed = [&](const Screenshot& high) {
        int n = 0;
        for (int y = 0; y < kEditorHeight; ++y)
            for (int x = 0; x < kEditorWidth; ++x)
                n += low.at(x, y) != high.at(x, y) && std::abs(x - k.centreX) <= k.outerRadius + 3 &&
                     std::abs(y - k.centreY) <= k.outerRadius + 3;
        return n;
    };
    const Screenshot high = shotWhen([&](const Screenshot& s) { return changed(s) > 10; });
    savePng(high, screenshotPath("linux-editor-level-100"));
    EXPECT_GT(changed(high), 10);
    EXPECT_TRUE(sent(k.parameter).empty()) << "the host's own change is not sent back";
}

TEST_F(LinuxEditor, AboutPanelDimsTheFaceAndAClickReturns) {
    open();
    passChase();
    const Screenshot before = capture(host, parent);
    const ButtonLayout& about = kButtonLayout[kButtonAbout];
    click(about.x + kButtonWidth / 2, about.y + kButtonHeight / 2);
    const Screenshot panel =
        shotWhen([&](const Screenshot& s) { return meanBrightness(s) < 0.5 * meanBrightness(before); });
    savePng(panel, screenshotPath("linux-editor-about"));
    EXPECT_LT(meanBrightness(panel), 0.5 * meanBrightness(before));
    click(kEditorWidth / 2, 20);
    const Screenshot after =
        shotWhen([&](const Screenshot& s) { return std::abs(meanBrightness(s) - meanBrightness(before)) < 1.0; });
    savePng(after, screenshotPath("linux-editor-after-about"));
    EXPECT_NEAR(meanBrightness(after), meanBrightness(before), 1.0);
}

// A host that destroys its window before closing the editor, and opens it
// again in a new window: the editor follows, in either host's idle style.
TEST_F(LinuxEditor, SurvivesTheHostWindowGoingFirst) {
    open();
    parent.destroy();
    XSync(host, False);
    idle(kTickMs);
    plugin.dispatch(effEditClose);
    HostWindow second(host, kEditorWidth, kEditorHeight);
    ASSERT_EQ(openEditor(plugin, host, second, IdleStyle::noDisplay), 1);
    editorIdle(plugin, host, IdleStyle::noDisplay, 2 * kTickMs);
    EXPECT_EQ(childrenOf(host, second).size(), 1u);
    const Screenshot shot = shotWhen(host, second, [](const Screenshot& s) { return uncovered(s) == 0; });
    savePng(shot, screenshotPath("linux-editor-second-host-window"));
    EXPECT_EQ(uncovered(shot), 0);
    plugin.dispatch(effEditClose);
    XSync(host, False);
    EXPECT_TRUE(childrenOf(host, second).empty());
}

// Open in About mode is left by a close: the editor opens without the panel.
TEST_F(LinuxEditor, ClosingInAboutModeReopensOnTheControls) {
    open();
    passChase();
    const double controls = meanBrightness(capture(host, parent));
    const ButtonLayout& about = kButtonLayout[kButtonAbout];
    click(about.x + kButtonWidth / 2, about.y + kButtonHeight / 2);
    shotWhen([&](const Screenshot& s) { return meanBrightness(s) < 0.5 * controls; });
    plugin.dispatch(effEditClose);
    open();
    const Screenshot reopened =
        shotWhen([&](const Screenshot& s) { return std::abs(meanBrightness(s) - controls) < 1.0; });
    savePng(reopened, screenshotPath("linux-editor-reopened-after-about"));
    EXPECT_NEAR(meanBrightness(reopened), controls, 1.0);
}

// LEARN on hiss: the threshold the denoiser settles on is written back to
// PSI_Thr once, and THRESHOLD follows it.
TEST_F(LinuxEditor, LearnWritesTheSettledThresholdBack) {
    // The denoiser is switched on and processing is started before the editor opens, so the audio
    // blocks below run through it.
    plugin.set(kPsiEn, 1.0f);
    plugin.dispatch(effMainsChanged, 0, 1);
    open();
    constexpr int kFrames = 256;
    static float in[2][kFrames], out[2][kFrames];
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    // A fixed seed gives the same noise in every run. The 32-bit product wraps around, which the
    // generator relies on.
    uint32_t noise = 12345;
    auto hiss = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kFrames; ++i) {
                // Uniform noise with an RMS of 0.001 (-60 dBFS).
                noise = noise * 1664525u + 1013904223u;
                // Dividing by 2^32 and rescaling gives -1 up to just below 1. The RMS of uniform
                // noise is its peak divided by the square root of 3, so 0.001 needs a peak of
                // 0.001 * 1.7320508. Both channels get the same sample.
                in[0][i] = in[1][i] = static_cast<float>((noise / 4294967296.0 * 2.0 - 1.0) * 0.0017320508);
            }
            plugin->processReplacing(plugin.get(), ins, outs, kFrames);
        }
    };
    // 20 blocks of 256 frames, 5120 in all, go through before LEARN is clicked, so learning does
    // not begin on silence.
    hiss(20);
    testhost::automateCalls().clear();
    const ButtonLayout& learn = kButtonLayout[kButtonLearn];
    click(learn.x + kButtonWidth / 2, learn.y + kButtonHeight / 2);
    // Alternates audio and editor time until the first message arrives: 8 blocks are 2048 frames
    // for each 40 ms of idling. At most 750 rounds run, so a threshold that never settles fails
    // the count below instead of hanging the test.
    for (int waited = 0; waited < 30000 && sent(kPsiThr).empty(); waited += 40) {
        hiss(8);
        idle(40);
    }
    // Waits on after the first message, so a repeated write would be caught by the count.
    idle(kTickMs);
    const std::vector<float> written = sent(kPsiThr);
    // Has to be fatal, because the checks below read the first element.
    ASSERT_EQ(written.size(), 1u) << "PSI_Thr receives the learnt value once";
    EXPECT_GT(written[0], 0.0f);
    EXPECT_LT(written[0], 1.0f);
    // The plug-in's own parameter must hold the very value the host was told.
    EXPECT_EQ(plugin.get(kPsiThr), written[0]);
    screenshot(host, parent, "linux-editor-learnt");
}

// Another client floods the editor's window: 10 000 exposes queued before
// an idle, then its own 400 x 200 window mapped and unmapped over the editor
// as fast as the server goes, with more exposes, while the host idles. No
// idle is held by the flood (what an idle costs meanwhile is measured in
// bench/editor), and once the flood ends the editor shows its face again.
TEST_F(LinuxEditor, IdleReturnsWhileAnotherClientFloodsTheWindow) {
    using clock = std::chrono::steady_clock;
    constexpr auto kIdleBound = std::chrono::seconds(1);
    const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    open();
    passChase();
    const Screenshot face = capture(host, parent);
    const std::vector<Window> editorWindow = childrenOf(host, parent);
    ASSERT_EQ(editorWindow.size(), 1u);
    HostileClient other(kEditorWidth / 4, kEditorHeight / 4);
    ASSERT_TRUE(other.connected());
    const VstIntPtr value = reinterpret_cast<VstIntPtr>(host.get());
    // An idle held by the flood would be held for minutes: after a while the
    // flood ends and the editor's connection is cut, so that the idle
    // returns and is reported.
    const clock::rep heldTooLong = std::chrono::duration_cast<clock::duration>(10 * kIdleBound).count();
    std::atomic<clock::rep> idleSince{0};  // when the idle under way began; 0 outside an idle
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done.load()) {
            const clock::rep since = idleSince.load();
            if (since && clock::now().time_since_epoch().count() - since > heldTooLong) {
                other.stop();
                other.killOwnerOf(editorWindow[0]);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto timedIdle = [&] {
        const auto start = clock::now();
        idleSince = start.time_since_epoch().count();
        plugin.dispatch(effEditIdle, 0, value);
        idleSince = 0;
        return clock::now() - start;
    };

    other.queueExposes(editorWindow[0], 10000);
    const auto queued = timedIdle();
    EXPECT_LT(ms(queued), ms(kIdleBound)) << "the idle after 10 000 exposes";

    // At the host's period until the flood has run a good while.
    other.startFlood(editorWindow[0]);
    auto longest = clock::duration::zero();
    int idles = 0;
    const auto deadline = clock::now() + HostileClient::kLongestFlood;
    while ((idles < 25 || other.turns() < 5000) && clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(idlePeriodMs(kStyle)));
        longest = std::max(longest, timedIdle());
        ++idles;
    }
    const long turns = other.turns();
    done = true;
    watchdog.join();
    other.stop();
    std::printf("    after 10 000 exposes: %.1f ms; flood of %ld map/unmap turns: %d idles, the longest %.1f ms\n",
                ms(queued), turns, idles, ms(longest));
    EXPECT_GE(turns, 5000) << "the flood ran";
    EXPECT_LT(ms(longest), ms(kIdleBound));

    // The flood's window left its colour on the editor's; the editor paints
    // over it from the exposes it has still to read.
    const Screenshot left = capture(host, parent);
    savePng(left, screenshotPath("linux-editor-flooded"));
    EXPECT_NE(left.pixels, face.pixels) << "nothing to repaint: the test shows nothing";
    const Screenshot after = shotWhen([&](const Screenshot& s) { return s.pixels == face.pixels; });
    savePng(after, screenshotPath("linux-editor-after-flood"));
    EXPECT_TRUE(after.pixels == face.pixels) << "the face is not whole again";
}

// A host on another display than DISPLAY, its window on that display's
// second screen: the editor follows the host's Display* to both.
TEST_F(LinuxEditor, OpensOnTheHostsDisplayAndTheParentsScreen) {
    const char* name = std::getenv("DORN_SECOND_DISPLAY");
    if (!name) GTEST_SKIP() << "no second display (tests/linux/with-xvfb.sh --two-screens --second-display)";
    HostDisplay other(name);
    ASSERT_NE(other.get(), nullptr);
    ASSERT_GE(ScreenCount(other.get()), 2);
    HostWindow there(other, kEditorWidth, kEditorHeight, true, RootWindow(other.get(), 1));
    ASSERT_EQ(openEditor(plugin, other, there, IdleStyle::hostDisplay), 1);
    editorIdle(plugin, other, IdleStyle::hostDisplay, kTickMs);
    EXPECT_EQ(childrenOf(other, there).size(), 1u);
    EXPECT_TRUE(childrenOf(host, parent).empty());
    const Screenshot shot = shotWhen(other, there, [](const Screenshot& s) { return uncovered(s) == 0; });
    savePng(shot, screenshotPath("linux-editor-other-display-second-screen"));
    EXPECT_EQ(uncovered(shot), 0);
    plugin.dispatch(effEditClose);
    XSync(other, False);
    EXPECT_TRUE(childrenOf(other, there).empty());
}

// Parents the server reports as no window to draw in are refused at once;
// ids it does not know (yet) are taken and waited for.
TEST_F(LinuxEditor, OpenAnswersForParentsThatAreNoWindow) {
    const NoWindowParents no(host, kEditorWidth, kEditorHeight);
    const struct {
        const char* what;
        Window parent;
        VstIntPtr expected;
    } cases[] = {
        {"a pixmap", no.pixmap, 0},
        {"an InputOnly window", no.inputOnly, 0},
        {"an id no client made", 0x12345678, 1},
        {"a destroyed window", no.destroyed, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openEditor(plugin, host, c.parent, kStyle), c.expected) << c.what;
        idle(kTickMs);
        plugin.dispatch(effEditClose);
    }
    EXPECT_TRUE(childrenOf(host, no.inputOnly).empty());
}

// A parent whose request reaches the server late, from another connection
// of the host: a little after the open it gets the editor; after the wait's
// bound the editor has stopped looking for it.
TEST_F(LinuxEditor, LateParentIsTakenWithinTheBoundOnly) {
    const struct {
        const char* what;
        std::chrono::milliseconds late;
        bool shown;
    } cases[] = {
        {"a little after the open", std::chrono::milliseconds(100), true},
        {"after the bound", X11Window::kParentWait + std::chrono::milliseconds(500), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostDisplay other;
        XSetWindowAttributes a{};
        a.background_pixel = 0x203040;
        const Window late = XCreateWindow(other, other.root(), 0, 0, kEditorWidth, kEditorHeight, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWBackPixel, &a);
        XMapWindow(other, late);  // both still in the other connection's buffer
        ASSERT_EQ(openEditor(plugin, host, late, kStyle), 1);
        idle(static_cast<int>(c.late.count()));
        XSync(other, False);
        idle(3 * kTickMs);
        EXPECT_EQ(childrenOf(host, late).size(), c.shown ? 1u : 0u);
        if (c.shown) {
            const Screenshot shot = shotWhen(host, late, [](const Screenshot& s) { return uncovered(s) == 0; });
            savePng(shot, screenshotPath("linux-editor-late-parent"));
            EXPECT_EQ(uncovered(shot), 0);
        }
        plugin.dispatch(effEditClose);
        XDestroyWindow(other, late);
        XSync(other, False);
    }
}

}  // namespace
