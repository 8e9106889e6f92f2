// The native editor through the plug-in's entry point under a virtual
// display: its window, the gestures of knobs and buttons as real pointer
// input, host automation, the About panel, and screenshots of each state.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "tests/linux/X11Host.h"
#include "tests/win/editor/EditorCases.h"

namespace {

using namespace x11host;

constexpr IdleStyle kStyle = IdleStyle::hostDisplay;
constexpr int kTickMs = 120;  // a few refreshes at the host's idle period

// The display is declared before the window and the input that use it, so it is created first and
// destroyed last. TearDown runs before any member is destroyed, so the editor is closed while the
// plug-in and the display still exist.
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

    // A failed ASSERT in here returns from this helper and not from the test that called it. The
    // idle time afterwards lets the editor draw before a test looks at it.
    void open() {
        ASSERT_EQ(openEditor(plugin, host, parent, kStyle), 1);
        idle(kTickMs);
    }
    void idle(int ms) { editorIdle(plugin, host, kStyle, ms); }
    // The values sent to the host for one parameter, oldest first. Tests clear the log just before
    // a gesture so that this list holds that gesture's messages and not those of the setup.
    std::vector<float> sent(int index) const {
        std::vector<float> v;
        for (const testhost::AutomateCall& c : testhost::automateCalls())
            if (c.index == index) v.push_back(c.value);
        return v;
    }
    // The pointer moves first because the button goes down wherever it is. The idle time lets the
    // editor handle the press before the test goes on.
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
    // Does not idle by itself; the press or release that follows does.
    void key(KeySym sym, bool down) { user.key(sym, down); }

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

TEST_F(LinuxEditor, OpensAsAChildWindowAtTheFaceSize) {
    EXPECT_NE(plugin->flags & effFlagsHasEditor, 0);
    // The host may ask for the size before it opens the editor, so the answer must be the same in
    // both states.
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
    const Screenshot shot = screenshot(host, parent, "linux-editor-open");
    int uncovered = 0;
    // 0x203040 is the background of the host's window, so a pixel of this colour is a place the
    // editor did not paint.
    for (uint32_t p : shot.pixels) uncovered += p == 0x203040u;
    EXPECT_EQ(uncovered, 0) << "the face covers the host's window";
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
    // Captured with the knob at its lowest value, as the reference for the picture at the highest.
    const Screenshot low = capture(host, parent);
    plugin.set(k.parameter, 1.0f);
    idle(kTickMs);
    const Screenshot high = screenshot(host, parent, "linux-editor-level-100");
    int changed = 0, elsewhere = 0;
    for (int y = 0; y < kEditorHeight; ++y)
        for (int x = 0; x < kEditorWidth; ++x) {
            if (low.at(x, y) == high.at(x, y)) continue;
            // A square around the knob's centre, three pixels wider than its outer radius on each
            // side, so that soft edges still count as part of the knob.
            const bool near = std::abs(x - k.centreX) <= k.outerRadius + 3 && std::abs(y - k.centreY) <= k.outerRadius + 3;
            (near ? changed : elsewhere) += 1;
        }
    EXPECT_GT(changed, 10);
    // The log was last cleared in SetUp, so this covers both changes. An editor that echoed them
    // would send the host its own automation back.
    EXPECT_TRUE(sent(k.parameter).empty()) << "the host's own change is not sent back";
}

TEST_F(LinuxEditor, AboutPanelDimsTheFaceAndAClickReturns) {
    open();
    idle(1500);  // past the start-up chase
    const Screenshot before = capture(host, parent);
    const ButtonLayout& about = kButtonLayout[kButtonAbout];
    click(about.x + kButtonWidth / 2, about.y + kButtonHeight / 2);
    idle(kTickMs);
    const Screenshot panel = screenshot(host, parent, "linux-editor-about");
    // Under half the brightness can be told apart from small changes in the picture, and the test
    // needs no exact panel pixels.
    EXPECT_LT(meanBrightness(panel), 0.5 * meanBrightness(before));
    // A point near the top middle of the face, away from the About button, closes the panel.
    click(kEditorWidth / 2, 20);
    idle(kTickMs);
    const Screenshot after = screenshot(host, parent, "linux-editor-after-about");
    // Compares the averages within one level of 255, so a small moving detail does not fail the
    // test.
    EXPECT_NEAR(meanBrightness(after), meanBrightness(before), 1.0);
}

// A host that destroys its window before closing the editor, and opens it
// again in a new window: the editor follows, in either host's idle style.
TEST_F(LinuxEditor, SurvivesTheHostWindowGoingFirst) {
    open();
    // Destroying a window in X11 also destroys its children, so the editor loses its own window
    // without being told by the host.
    parent.destroy();
    // Makes the server carry out the destruction before the idle calls, so they really run against
    // a window that is gone.
    XSync(host, False);
    idle(kTickMs);
    plugin.dispatch(effEditClose);
    HostWindow second(host, kEditorWidth, kEditorHeight);
    // The second opening uses the other idle style, in which the idle call passes 0 instead of the
    // display.
    ASSERT_EQ(openEditor(plugin, host, second, IdleStyle::noDisplay), 1);
    editorIdle(plugin, host, IdleStyle::noDisplay, 2 * kTickMs);
    EXPECT_EQ(childrenOf(host, second).size(), 1u);
    const Screenshot shot = screenshot(host, second, "linux-editor-second-host-window");
    int uncovered = 0;
    for (uint32_t p : shot.pixels) uncovered += p == 0x203040u;
    EXPECT_EQ(uncovered, 0);
    plugin.dispatch(effEditClose);
    XSync(host, False);
    EXPECT_TRUE(childrenOf(host, second).empty());
}

// Open in About mode is left by a close: the editor opens without the panel.
TEST_F(LinuxEditor, ClosingInAboutModeReopensOnTheControls) {
    open();
    idle(1500);  // past the start-up chase
    // Taken after the start-up chase and compared with a picture taken after the same wait, so
    // both show the face at rest.
    const double controls = meanBrightness(capture(host, parent));
    const ButtonLayout& about = kButtonLayout[kButtonAbout];
    click(about.x + kButtonWidth / 2, about.y + kButtonHeight / 2);
    idle(kTickMs);
    // Closed while the panel is still showing, with no click to leave it first.
    plugin.dispatch(effEditClose);
    open();
    idle(1500);
    EXPECT_NEAR(meanBrightness(screenshot(host, parent, "linux-editor-reopened-after-about")), controls, 1.0);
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

}  // namespace
