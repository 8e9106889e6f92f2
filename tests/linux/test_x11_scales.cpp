// The native editor at 1.5x and 2x through the plug-in's entry point under a
// virtual display: the size each scale input gives (the host's 'PreS' word,
// the display's Xft.dpi, the user's DORN_UI_SCALE), the host asked for a new
// size when the word changes while open or the host's display says another
// scale than DISPLAY, a host that refuses the size, the windows' pictures
// reduced to 1x against the 1x window, and the shared gestures at 2x.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "editor/core/FacePainter.h"
#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "tests/linux/ScaledPicture.h"
#include "tests/linux/X11Host.h"
#include "tests/win/editor/EditorCases.h"

namespace {

using namespace x11host;

constexpr IdleStyle kStyle = IdleStyle::hostDisplay;
constexpr int kTickMs = 120;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Size {
    int width, height;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.width << " x " << s.height; }
constexpr Size k1x{853, 380}, k1_5x{1280, 570}, k2x{1706, 760};
Size sizeAt(UiScale s) { return {editorWidthAt(s), editorHeightAt(s)}; }

// The host's scale word, as hosts send it.
VstIntPtr sendScale(const testhost::Instance& plugin, float factor) {
    return plugin.dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, factor);
}

Size rectOf(const testhost::Instance& plugin) {
    ERect* r = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &r) != 1 || !r) return {0, 0};
    return {r->right - r->left, r->bottom - r->top};
}

// The display's resources as xrdb leaves them (null: none), for as long as
// the object lives.
class Resources {
public:
    Resources(Display* d, const char* text) : display_(d) { set(text); }
    ~Resources() { set(nullptr); }
    void set(const char* text) {
        const Window root = RootWindow(display_, 0);
        if (text)
            XChangeProperty(display_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
        else
            XDeleteProperty(display_, root, XA_RESOURCE_MANAGER);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// The user's setting in the environment (null: unset) while the object lives.
class UserSetting {
public:
    explicit UserSetting(const char* value) {
        if (value)
            setenv("DORN_UI_SCALE", value, 1);
        else
            unsetenv("DORN_UI_SCALE");
    }
    ~UserSetting() { unsetenv("DORN_UI_SCALE"); }
};

Size windowSize(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return {0, 0};
    return {a.width, a.height};
}

double meanBrightness(const Screenshot& s) {
    double sum = 0;
    for (uint32_t p : s.pixels) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return s.pixels.empty() ? 0 : sum / (3.0 * s.pixels.size());
}

int uncovered(const Screenshot& s) { return static_cast<int>(std::count(s.pixels.begin(), s.pixels.end(), 0x203040u)); }

scaled::Picture pictureOf(const Screenshot& s) {
    scaled::Picture p;
    p.width = s.width;
    p.height = s.height;
    p.pixels = s.pixels;
    return p;
}

using scaled::scaleName;

// The pictures of the scales go to editor-screenshots/scales/.
std::string scalesPath(const std::string& name) {
    mkdir("editor-screenshots", 0755);
    mkdir("editor-screenshots/scales", 0755);
    return "editor-screenshots/scales/" + name + ".png";
}

class EditorScales : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.get(), nullptr) << "no X display";
        ASSERT_TRUE(user.available());
        unsetenv("DORN_UI_SCALE");
        testhost::automateCalls().clear();
        testhost::sizeRequests().clear();
        testhost::sizeAnswer() = 0;
    }
    void TearDown() override { testhost::sizeAnswer() = 0; }

    void idle(const testhost::Instance& plugin, int ms) { editorIdle(plugin, host, kStyle, ms); }
    // The editor's one child window of `parent`.
    Window editorWindow(Window parent) {
        const std::vector<Window> children = childrenOf(host, parent);
        return children.size() == 1 ? children[0] : 0;
    }
    // What `parent` shows once `ready` holds, idling meanwhile, or after
    // about six seconds.
    template <class Ready>
    Screenshot shotWhen(const testhost::Instance& plugin, Window parent, Ready&& ready) {
        Screenshot shot;
        for (int i = 0; i < 50; ++i) {
            shot = capture(host, parent);
            if (!shot.pixels.empty() && ready(shot)) break;
            idle(plugin, kTickMs);
        }
        return shot;
    }

    HostDisplay host;
    Input user{host};
};

// Each input alone and the order between them, against the size
// effEditGetRect answers before the open and the window the open makes in a
// host window of that size, as hosts make theirs: a host told the size is
// not asked again.
TEST_F(EditorScales, EachScaleInputGivesItsSize) {
    struct Case {
        const char* what;
        const char* userSetting;
        const char* resources;
        std::optional<float> hostScale;
        Size size;
    };
    const Case cases[] = {
        {"nothing said", nullptr, nullptr, std::nullopt, k1x},
        {"PreS 1", nullptr, nullptr, 1.0f, k1x},
        {"PreS 1.25", nullptr, nullptr, 1.25f, k1_5x},
        {"PreS 1.5", nullptr, nullptr, 1.5f, k1_5x},
        {"PreS 2", nullptr, nullptr, 2.0f, k2x},
        {"PreS 3", nullptr, nullptr, 3.0f, k2x},
        {"PreS 0", nullptr, nullptr, 0.0f, k1x},
        {"PreS NaN", nullptr, nullptr, kNaN, k1x},
        {"PreS negative", nullptr, nullptr, -2.0f, k1x},
        {"Xft.dpi 96", nullptr, "Xft.dpi:\t96\n", std::nullopt, k1x},
        {"Xft.dpi 120", nullptr, "Xft.antialias:\t1\nXft.dpi:\t120\n", std::nullopt, k1_5x},
        {"Xft.dpi 144", nullptr, "Xft.dpi:\t144\n", std::nullopt, k1_5x},
        {"Xft.dpi 192", nullptr, "Xft.dpi:\t192\n", std::nullopt, k2x},
        {"Xft.dpi absent", nullptr, "Xft.antialias:\t1\n", std::nullopt, k1x},
        {"Xft.dpi garbage", nullptr, "Xft.dpi:\tlarge\n", std::nullopt, k1x},
        {"PreS 1 over Xft.dpi 192", nullptr, "Xft.dpi:\t192\n", 1.0f, k1x},
        {"PreS NaN, Xft.dpi 144", nullptr, "Xft.dpi:\t144\n", kNaN, k1_5x},
        {"DORN_UI_SCALE 2 over PreS 1", "2", nullptr, 1.0f, k2x},
        {"DORN_UI_SCALE 1 over Xft.dpi 192", "1", "Xft.dpi:\t192\n", std::nullopt, k1x},
        {"DORN_UI_SCALE 1.5x over PreS 2", "1.5x", nullptr, 2.0f, k1_5x},
        {"DORN_UI_SCALE garbage, PreS 1.5", "big", nullptr, 1.5f, k1_5x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserSetting setting(c.userSetting);
        Resources resources(host, c.resources);
        testhost::Instance plugin;
        ASSERT_NE(plugin.get(), nullptr);
        if (c.hostScale) {
            EXPECT_EQ(sendScale(plugin, *c.hostScale), 1);
        }
        const Size before = rectOf(plugin);
        EXPECT_EQ(before, c.size);
        HostWindow parent(host, before.width, before.height);
        ASSERT_EQ(openEditor(plugin, host, parent, kStyle), 1);
        idle(plugin, kTickMs);
        EXPECT_EQ(windowSize(host, editorWindow(parent)), c.size);
        EXPECT_EQ(rectOf(plugin), c.size);
        EXPECT_TRUE(testhost::sizeRequests().empty()) << "the host knew the size";
        plugin.dispatch(effEditClose);
    }
}

// A new word while open asks the host for the new size; a host that takes
// it gets the face at the new scale, one that refuses gets the scale its
// window allows, never a face cut off.
TEST_F(EditorScales, ANewWordWhileOpenAsksTheHostForTheNewSize) {
    testhost::Instance plugin;
    ASSERT_EQ(rectOf(plugin), k1x);
    HostWindow parent(host, k1x.width, k1x.height);
    plugin.set(kEnable, 1.0f);
    ASSERT_EQ(openEditor(plugin, host, parent, kStyle), 1);
    // Blocks give the curves; none come after the change, so the curves
    // seen at 2x are the kept ones drawn again.
    static float in[2][256], out[2][256];
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    for (int i = 0; i < 8; ++i) plugin->processReplacing(plugin.get(), ins, outs, 256);
    idle(plugin, kTickMs);
    for (int32_t i = 0; i < kChaseTicks; ++i) editorIdle(plugin, host, kStyle, 1);
    ASSERT_TRUE(testhost::sizeRequests().empty());
    const Screenshot one = shotWhen(plugin, parent, [](const Screenshot& s) { return uncovered(s) == 0; });

    // Taken: the host resizes its window as it answers, the editor follows.
    testhost::sizeAnswer() = 1;
    EXPECT_EQ(sendScale(plugin, 2.0f), 1);
    ASSERT_EQ(testhost::sizeRequests().size(), 1u);
    EXPECT_EQ(testhost::sizeRequests()[0].width, k2x.width);
    EXPECT_EQ(testhost::sizeRequests()[0].height, k2x.height);
    EXPECT_EQ(rectOf(plugin), k2x);
    XResizeWindow(host, parent, k2x.width, k2x.height);
    idle(plugin, kTickMs);
    EXPECT_EQ(windowSize(host, editorWindow(parent)), k2x);
    const Screenshot two = shotWhen(plugin, parent, [](const Screenshot& s) { return uncovered(s) == 0; });
    savePng(two, scalesPath("linux-window-after-PreS-2"));
    ASSERT_EQ(two.width, k2x.width);
    const scaled::FaceComparison c = scaled::compareFace(pictureOf(two), pictureOf(one), kUiScale2x);
    EXPECT_LT(c.whole, scaled::kFaceBound) << "redrawn at 2x";
    EXPECT_TRUE(c.outOfBound.empty() && c.misplaced.empty());
    EXPECT_EQ(sendScale(plugin, 2.0f), 1);
    EXPECT_EQ(testhost::sizeRequests().size(), 1u) << "the same word asks nothing";

    // Back to 1x.
    EXPECT_EQ(sendScale(plugin, 1.0f), 1);
    ASSERT_EQ(testhost::sizeRequests().size(), 2u);
    EXPECT_EQ(testhost::sizeRequests()[1].width, k1x.width);
    XResizeWindow(host, parent, k1x.width, k1x.height);
    idle(plugin, kTickMs);
    EXPECT_EQ(windowSize(host, editorWindow(parent)), k1x);
    EXPECT_EQ(rectOf(plugin), k1x);

    // Refused: the scale that fits the host's window, asked for each time.
    testhost::sizeAnswer() = 0;
    const struct {
        const char* what;
        Size hostWindow;
        float word;
        Size shown;
    } refused[] = {
        {"a 1x window", k1x, 2.0f, k1x},
        {"a window a little larger than 1.5x", {1300, 600}, 2.0f, k1_5x},
        {"a window larger than 2x", {1800, 800}, 2.0f, k2x},
        {"a smaller word in the large window", {1800, 800}, 1.0f, k1x},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        XResizeWindow(host, parent, r.hostWindow.width, r.hostWindow.height);
        XSync(host, False);
        testhost::sizeRequests().clear();
        EXPECT_EQ(sendScale(plugin, r.word), 1);
        EXPECT_EQ(testhost::sizeRequests().size(), 1u);
        idle(plugin, kTickMs);
        EXPECT_EQ(windowSize(host, editorWindow(parent)), r.shown);
        EXPECT_EQ(rectOf(plugin), r.shown);
    }
    plugin.dispatch(effEditClose);
}

// The host's display says another scale than DISPLAY: the size told before
// the open was DISPLAY's, so the open asks for the one of the host's display.
TEST_F(EditorScales, AScaleFirstLearntAtTheOpenIsAskedFor) {
    const char* name = std::getenv("DORN_SECOND_DISPLAY");
    if (!name) GTEST_SKIP() << "no second display (tests/linux/with-xvfb.sh --second-display)";
    HostDisplay other(name);
    ASSERT_NE(other.get(), nullptr);
    Resources resources(other, "Xft.dpi:\t192\n");
    for (const VstIntPtr answer : {1, 0}) {
        SCOPED_TRACE(answer ? "taken" : "refused");
        testhost::sizeRequests().clear();
        testhost::sizeAnswer() = answer;
        testhost::Instance plugin;
        EXPECT_EQ(rectOf(plugin), k1x) << "DISPLAY has no Xft.dpi";
        HostWindow there(other, k1x.width, k1x.height);
        ASSERT_EQ(openEditor(plugin, other, there, IdleStyle::hostDisplay), 1);
        ASSERT_EQ(testhost::sizeRequests().size(), 1u);
        EXPECT_EQ(testhost::sizeRequests()[0].width, k2x.width);
        EXPECT_EQ(testhost::sizeRequests()[0].height, k2x.height);
        if (answer) XResizeWindow(other, there, k2x.width, k2x.height);
        editorIdle(plugin, other, IdleStyle::hostDisplay, kTickMs);
        const Size shown = answer ? k2x : k1x;
        EXPECT_EQ(windowSize(other, childrenOf(other, there).at(0)), shown);
        EXPECT_EQ(rectOf(plugin), shown);
        plugin.dispatch(effEditClose);
    }
}

// The windows in the states of the 1x pictures, at 1.5x and 2x, reduced to
// 1x against the 1x window: the bounds of the composed face; the About
// panel beside them, its text drawn at the scaled size.
TEST_F(EditorScales, WindowPicturesReducedTo1xAreThe1xWindow) {
    double faceBrightness = 0;  // of the first state's 1x face
    for (const scaled::PictureState& state : scaled::pictureStates()) {
        if (state.loud) continue;  // played through only in the composed face test
        SCOPED_TRACE(state.name);
        scaled::Picture one;
        for (UiScale scale : kUiScales) {
            SCOPED_TRACE(scaleName(scale));
            testhost::Instance plugin;
            for (const scaled::PictureSetting& s : state.settings) plugin.set(s.parameter, s.value);
            plugin.dispatch(effMainsChanged, 0, 1);
            if (scale != kUiScale1x) sendScale(plugin, uiScaleFactor(scale));
            const Size size = rectOf(plugin);
            ASSERT_EQ(size, sizeAt(scale));
            HostWindow parent(host, size.width, size.height);
            ASSERT_EQ(openEditor(plugin, host, parent, kStyle), 1);
            // Silent blocks give the curves; the readout's chase runs out.
            static float in[2][256], out[2][256];
            float* ins[2] = {in[0], in[1]};
            float* outs[2] = {out[0], out[1]};
            for (int i = 0; i < 8; ++i) plugin->processReplacing(plugin.get(), ins, outs, 256);
            for (int32_t i = 0; i < kChaseTicks + 4; ++i) editorIdle(plugin, host, kStyle, 1);
            if (state.about) {
                const PixelArea a = controlArea(kAboutSlot, scale);
                user.moveTo(parent, a.x + a.width / 2, a.y + a.height / 2);
                user.button(1, true);
                user.button(1, false);
            }
            Screenshot previous;
            const Screenshot shot = shotWhen(plugin, parent, [&](const Screenshot& s) {
                const bool still = uncovered(s) == 0 && s.pixels == previous.pixels;
                previous = s;
                return still && (!state.about || meanBrightness(s) < 0.5 * faceBrightness);
            });
            if (!faceBrightness) faceBrightness = meanBrightness(shot);
            savePng(shot, scalesPath("linux-window-" + std::string(state.name) + "-" + scaleName(scale)));
            ASSERT_EQ(uncovered(shot), 0);
            if (state.about) {
                ASSERT_LT(meanBrightness(shot), 0.5 * faceBrightness) << "the About panel shows";
            }
            plugin.dispatch(effEditClose);
            if (scale == kUiScale1x) {
                one = pictureOf(shot);
                continue;
            }
            scaled::expectThe1xFace(pictureOf(shot), one, scale, state);
        }
    }
}

// ---- the shared gestures at 2x ---------------------------------------------

// The editor at 2x in a host window of its size; pointer positions in
// device pixels of the editor pixel the 1x suite aims at.
class EditorAt2x : public EditorScales {
protected:
    void SetUp() override {
        EditorScales::SetUp();
        ASSERT_NE(plugin.get(), nullptr);
        sendScale(plugin, 2.0f);
        ASSERT_EQ(rectOf(plugin), k2x);
        ASSERT_EQ(openEditor(plugin, host, parent, kStyle), 1);
        idle(kTickMs);
    }
    void TearDown() override {
        plugin.dispatch(effEditClose);
        EditorScales::TearDown();
    }
    static int at(int editorPixel) { return deviceEdge(editorPixel, kUiScale2x); }
    void idle(int ms) { EditorScales::idle(plugin, ms); }
    std::vector<float> sent(int index) const { return testhost::automatedValues(index); }
    void click(int x, int y) {
        user.moveTo(parent, x, y);
        user.button(1, true);
        idle(50);
        user.button(1, false);
        idle(50);
    }

    testhost::Instance plugin;
    HostWindow parent{host, k2x.width, k2x.height};
};

// A drag of 2N device pixels is the 1x drag of N pixels: the same values
// reach the host.
TEST_F(EditorAt2x, KnobDragsSendWhatThe1xDragsSend) {
    for (const editorcases::DragCase& c : editorcases::kDrags) {
        const KnobLayout& k = kKnobLayout[c.slot];
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " from " << c.start << (c.shift ? " with Shift " : " ")
                                        << 2 * c.pixels << " device pixels");
        plugin.set(k.parameter, parameterFromKnobValue(c.start));
        idle(kTickMs);
        testhost::automateCalls().clear();
        const int x = at(static_cast<int>(k.centreX)), y = at(static_cast<int>(k.centreY));
        if (c.shift) user.key(XK_Shift_L, true);
        user.moveTo(parent, x, y);
        user.button(1, true);
        idle(50);
        for (int step = 1; step <= 2 * std::abs(c.pixels); ++step)
            user.moveTo(parent, x, y + (c.pixels < 0 ? -step : step));
        idle(50);
        user.button(1, false);
        idle(50);
        if (c.shift) user.key(XK_Shift_L, false);
        idle(kTickMs);
        EXPECT_EQ(plugin.get(k.parameter), parameterFromKnobValue(c.expected));
        const std::vector<float> v = sent(k.parameter);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back(), parameterFromKnobValue(c.expected));
        for (float f : v) EXPECT_TRUE(editorcases::onTheWay(c, f)) << f;
    }
}

TEST_F(EditorAt2x, ControlClickAndWheelAsAt1x) {
    for (int slot : editorcases::kControlClickSlots) {
        const KnobLayout& k = kKnobLayout[slot];
        SCOPED_TRACE(slot);
        plugin.set(k.parameter, 0.77f);
        idle(kTickMs);
        testhost::automateCalls().clear();
        user.key(XK_Control_L, true);
        click(at(static_cast<int>(k.centreX)), at(static_cast<int>(k.centreY)));
        user.key(XK_Control_L, false);
        idle(kTickMs);
        EXPECT_EQ(sent(k.parameter), std::vector<float>{parameterFromKnobValue(k.defaultValue)});
    }
    const KnobLayout& w = kKnobLayout[editorcases::kWheelSlot];
    plugin.set(w.parameter, 0.5f);
    idle(kTickMs);
    testhost::automateCalls().clear();
    for (const editorcases::WheelCase& c : editorcases::kWheel) {
        if (c.delta % 120 != 0) continue;  // the pointer's wheel turns by whole notches
        SCOPED_TRACE(c.delta);
        user.moveTo(parent, at(static_cast<int>(w.centreX)), at(static_cast<int>(w.centreY)));
        user.wheel(c.delta / 120);
        idle(kTickMs);
        EXPECT_EQ(plugin.get(w.parameter), parameterFromKnobValue(c.expected));
    }
    EXPECT_EQ(sent(w.parameter).size(), 3u) << "one message to the host per change";
}

// Buttons are found where their device rectangles are: their corners too.
TEST_F(EditorAt2x, ButtonsAnswerOverTheirWholeDeviceArea) {
    for (const editorcases::OversamplingCase& c : editorcases::kOversampling) {
        SCOPED_TRACE(c.button);
        const PixelArea a = controlArea(buttonSlot(c.button), kUiScale2x);
        testhost::automateCalls().clear();
        click(a.x + a.width - 1, a.y + a.height - 1);
        idle(kTickMs);
        EXPECT_EQ(sent(kOverSmp), std::vector<float>{c.value});
    }
    // Just outside a button: nothing.
    const PixelArea a = controlArea(buttonSlot(kButton1x), kUiScale2x);
    testhost::automateCalls().clear();
    click(a.x - 1, a.y + a.height / 2);
    idle(kTickMs);
    EXPECT_TRUE(sent(kOverSmp).empty());
}

}  // namespace
