// The bundle's X11 UI as an LV2 host loads it: its binary through
// lv2ui_descriptor, instantiated in a host window with the idle interface,
// driven by real pointer input, told of port values, and pictured beside
// the VST2 editor in the same state.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "editor/core/FacePainter.h"
#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "lv2/Ports.h"
#include "plugin/ProgramBank.h"
#include "tests/linux/X11Host.h"
#include "tests/win/editor/EditorCases.h"

namespace {

using namespace x11host;
using Write = std::pair<uint32_t, float>;  // port, value

// The list is one static shared by the C callback and the tests, in the order the writes arrive.
// It outlives a single test, so SetUp empties it.
std::vector<Write>& writes() {
    static std::vector<Write> w;
    return w;
}

// Protocol 0 is LV2's plain float for a control port. A write of another size or protocol fails
// the test and returns here before it is recorded.
void writeFunction(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    ASSERT_EQ(size, sizeof(float));
    ASSERT_EQ(protocol, 0u);
    float v;
    std::memcpy(&v, buffer, sizeof v);
    writes().push_back({port, v});
}

struct Resized {
    int width = 0, height = 0, calls = 0;
};

// The handle is the fixture's resizeData, so a test can check both the size asked for and how
// often it was asked. Returning 0 tells the UI that the host agreed.
int resize(LV2UI_Feature_Handle handle, int width, int height) {
    Resized& r = *static_cast<Resized*>(handle);
    r = {width, height, r.calls + 1};
    return 0;
}

// Ids are the position in the list plus one, because LV2 reserves 0 for no id. The first URI asked
// for gets 1, the next new one 2, and asking for the first again gives 1. The list is static, so
// ids stay the same across instantiations.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    static std::vector<std::string> uris;
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris.push_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

// Each test gets a freshly opened library, X connection, host window and simulated pointer. A
// fatal failure in SetUp skips the test body but not TearDown, which is why TearDown checks what
// it releases.
class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.get(), nullptr) << "no X display";
        ASSERT_TRUE(user.available());
        // RTLD_NOW makes an unresolved symbol fail at this line instead of at a later call.
        library = dlopen(DORN_LV2_UI_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->URI, lv2port::kUiUri);
        // A host counts descriptors upwards until it gets null, so this pins the binary to a
        // single UI.
        EXPECT_EQ(entry(1), nullptr);
        writes().clear();
    }
    void TearDown() override {
        // The cleanup code lives in the library, so it has to run before dlclose. A test that
        // cleans up by itself sets the handle to null, or the UI would be cleaned up twice here.
        if (handle) descriptor->cleanup(handle);
        if (library) dlclose(library);
    }

    // With `sampleRate`, the host tells it among its options.
    void instantiate(float sampleRate = 0.0f) {
        handle = tryInstantiate(parent, sampleRate);
        ASSERT_NE(handle, nullptr);
        startIdle();
    }
    // Needs a handle already made by tryInstantiate. The 150 ms come to four idle rounds, at 0,
    // 40, 80 and 120, which give the UI time to map and draw before a test looks at it.
    void startIdle() {
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(descriptor->extension_data, nullptr);
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idleInterface, nullptr);
        idle(150);
    }
    // The host's ui:scaleFactor option: its type's URI, size and value.
    struct ScaleOption {
        const char* type;
        uint32_t size;
        const void* value;
    };
    // The UI in `parentWindow`, or null when it refuses; the widget in `widget`.
    LV2UI_Handle tryInstantiate(Window parentWindow, float sampleRate = 0.0f,
                                std::optional<ScaleOption> scale = std::nullopt) {
        // Reset first, so that after a refusal a null widget shows that the UI did not write one.
        widget = nullptr;
        // The window id itself is carried in the data pointer; it is not the address of a variable
        // holding the id.
        const LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parentWindow))};
        LV2UI_Resize resizer = {&resizeData, resize};
        const LV2_Feature resizeFeature = {LV2_UI__resize, &resizer};
        LV2_URID_Map map = {nullptr, mapUri};
        const LV2_Feature mapFeature = {LV2_URID__map, &map};
        // Room for a sample rate, a scale and the zeroed entry that ends an LV2 option list.
        LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_PARAMETERS__sampleRate), sizeof(float),
             mapUri(nullptr, LV2_ATOM__Float), &sampleRate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        // Without a sample rate the scale takes entry 0 in place of the rate, and entry 1 ends the
        // list. With both, the scale takes entry 1 and entry 2 ends it.
        if (scale)
            options[sampleRate > 0.0f ? 1 : 0] = {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_UI__scaleFactor),
                                                  scale->size, mapUri(nullptr, scale->type), scale->value};
        const LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
        // With neither option the third feature is null, which ends the feature array there: the
        // UI then sees neither the map nor the options, and the rate of 0 in entry 0 is not
        // offered to it.
        const bool mapped = sampleRate > 0.0f || scale;
        const LV2_Feature* features[] = {&parentFeature, &resizeFeature, mapped ? &mapFeature : nullptr,
                                         &optionsFeature, nullptr};
        return descriptor->instantiate(descriptor, lv2port::kPluginUri, DORN_LV2_BUNDLE, writeFunction, this, &widget,
                                       features);
    }
    // The host's idle every 40 ms, as the VST2 picture program calls it.
    void idle(int ms) {
        // The duration is rounded up to whole rounds of 40 ms: 60 gives two and 120 gives three.
        for (int t = 0; t < ms; t += 40) {
            // A nonzero result would mean that the UI wants to close, which no test here expects.
            ASSERT_EQ(idleInterface->idle(handle), 0);
            // The host's own events are thrown away so its queue does not grow; XPending also
            // sends the requests still buffered on that connection.
            XEvent e;
            while (XPending(host)) XNextEvent(host, &e);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }
    void event(uint32_t port, float v) { descriptor->port_event(handle, port, sizeof v, 0, &v); }
    // What the parent shows once `ready` holds, idling meanwhile, or after
    // about five seconds: the server may serve a capture before the UI's
    // last drawing.
    template <class Ready>
    Screenshot shotWhen(Window window, Ready&& ready) {
        // Forty tries of 120 ms make the limit 4.8 seconds. The last capture is returned even when
        // the condition never held, so callers test the picture again afterwards.
        Screenshot shot;
        for (int i = 0; i < 40; ++i) {
            shot = capture(host, window);
            // An empty capture is never handed to the condition: it contains no background pixel
            // and would pass as a fully covered window.
            if (!shot.pixels.empty() && ready(shot)) break;
            idle(120);
        }
        return shot;
    }
    template <class Ready>
    Screenshot shotWhen(Ready&& ready) {
        return shotWhen(parent, ready);
    }
    std::vector<float> sent(uint32_t port) const {
        std::vector<float> v;
        for (const Write& w : writes())
            if (w.first == port) v.push_back(w.second);
        return v;
    }
    // Parameter ports lie in a row in ParamIndex order, beginning at kFirstParameter.
    static uint32_t portOf(ParamIndex p) { return lv2port::kFirstParameter + static_cast<uint32_t>(p); }
    static std::pair<int, int> centre(int32_t slot) {
        const PixelArea a = controlArea(slot);
        return {a.x + a.width / 2, a.y + a.height / 2};
    }
    // The UI is idled between press and release so that it handles them as separate events, and
    // again afterwards so that its writes have arrived when the caller looks.
    void click(int32_t slot) {
        const auto [x, y] = centre(slot);
        user.moveTo(parent, x, y);
        user.button(1, true);
        idle(60);
        user.button(1, false);
        idle(120);
    }

    // The connection is declared before the window and the input that use it, so it is built first
    // and destroyed last.
    HostDisplay host;
    HostWindow parent{host, kEditorWidth, kEditorHeight};
    Input user{host};
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    Resized resizeData;
};

// Compares pixel for pixel, without tolerance, at the unscaled layout position of the slot. Both
// pictures must therefore be of an editor at scale 1.
bool sameArea(const Screenshot& a, const Screenshot& b, int32_t slot) {
    const PixelArea r = controlArea(slot);
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

TEST_F(Lv2Ui, OpensInTheHostWindowAtTheEditorSize) {
    instantiate();
    EXPECT_NE(widget, nullptr);
    // The parent must have exactly one child, and it must be the window handed out as the widget.
    EXPECT_EQ(childrenOf(host, parent.id()), std::vector<Window>{static_cast<Window>(reinterpret_cast<uintptr_t>(widget))});
    EXPECT_EQ(resizeData.calls, 1);
    EXPECT_EQ(resizeData.width, kEditorWidth);
    EXPECT_EQ(resizeData.height, kEditorHeight);
    EXPECT_TRUE(writes().empty()) << "opening changes no parameter";
    screenshot(host, parent, "lv2-ui-open");
}

// The host's ui:scaleFactor: present, absent, of another type; the UI asks
// ui:resize for its size at the scale, once, and its window has that size.
TEST_F(Lv2Ui, ScaleFactorGivesTheSizeAskedOfTheHost) {
    // Cleared so that a setting in the environment of whoever runs the tests cannot take part in
    // the sizes expected below.
    unsetenv("DORN_UI_SCALE");
    const float two = 2.0f, oneAndAHalf = 1.5f, nan = std::nanf("");
    const double twoAsDouble = 2.0;
    const int32_t twoAsInt = 2;
    // The unscaled size is 853 by 380. At 1.5 the width is 1279.5 and is expected as 1280. NaN, an
    // integer and a float whose size is given as 8 bytes are all expected to leave the size
    // unscaled, while a double is accepted.
    const struct {
        const char* what;
        std::optional<ScaleOption> option;
        int width, height;
    } cases[] = {
        {"2", ScaleOption{LV2_ATOM__Float, sizeof two, &two}, 1706, 760},
        {"1.5", ScaleOption{LV2_ATOM__Float, sizeof oneAndAHalf, &oneAndAHalf}, 1280, 570},
        {"2 as a double", ScaleOption{LV2_ATOM__Double, sizeof twoAsDouble, &twoAsDouble}, 1706, 760},
        {"absent", std::nullopt, 853, 380},
        {"NaN", ScaleOption{LV2_ATOM__Float, sizeof nan, &nan}, 853, 380},
        {"an integer", ScaleOption{LV2_ATOM__Int, sizeof twoAsInt, &twoAsInt}, 853, 380},
        {"a float of the wrong size", ScaleOption{LV2_ATOM__Float, sizeof twoAsDouble, &twoAsDouble}, 853, 380},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As large as the biggest case, so that at scale 2 the UI has to cover the whole parent.
        HostWindow large(host, 1706, 760);
        // Reset for each case, or the count of resize calls would add up over the table.
        resizeData = {};
        handle = tryInstantiate(large, 0.0f, c.option);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(resizeData.calls, 1);
        EXPECT_EQ(resizeData.width, c.width);
        EXPECT_EQ(resizeData.height, c.height);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(host, static_cast<Window>(reinterpret_cast<uintptr_t>(widget)), &a));
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        // At the smaller sizes part of the parent stays bare, so looking for leftover background
        // makes sense just for the two rows at scale 2.
        if (c.width == 1706) {
            startIdle();
            const Screenshot shot = shotWhen(large, [](const Screenshot& s) {
                return std::count(s.pixels.begin(), s.pixels.end(), 0x203040u) == 0;
            });
            savePng(shot, screenshotPath("lv2-ui-2x"));
            EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), 0x203040u), 0) << "the face covers the window";
        }
        // The UI goes before its parent, which is destroyed at the end of this round.
        descriptor->cleanup(handle);
        handle = nullptr;
    }
}

TEST_F(Lv2Ui, RefusesWithoutAParentOrForAnotherPlugin) {
    const LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent.id()))};
    const LV2_Feature* none[] = {nullptr};
    // A valid parent is given here, so the foreign plugin URI alone has to cause the second
    // refusal.
    const LV2_Feature* withParent[] = {&parentFeature, nullptr};
    EXPECT_EQ(descriptor->instantiate(descriptor, lv2port::kPluginUri, DORN_LV2_BUNDLE, writeFunction, this, &widget, none),
              nullptr);
    EXPECT_EQ(descriptor->instantiate(descriptor, "urn:other", DORN_LV2_BUNDLE, writeFunction, this, &widget, withParent),
              nullptr);
}

TEST_F(Lv2Ui, GesturesWriteTheParameterPorts) {
    instantiate();
    float defaults[kNumParams];
    // Program 0 serves as the state the UI opens in, against which the changes are judged.
    ProgramBank::instance().loadValues(0, defaults);

    // A knob dragged up writes rising values to its own port only.
    const KnobLayout& k = kKnobLayout[0];
    const auto [x, y] = centre(0);
    user.moveTo(parent, x, y);
    user.button(1, true);
    idle(60);
    // Y grows downwards, so 30 pixels less is a drag upwards.
    user.moveTo(parent, x, y - 30);
    idle(60);
    user.button(1, false);
    idle(120);
    const std::vector<float> knob = sent(portOf(k.parameter));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(knob.empty());
    EXPECT_GT(knob.back(), defaults[k.parameter]);
    EXPECT_LE(knob.back(), 1.0f);
    EXPECT_EQ(knob.size(), writes().size()) << "no other port written";

    // A switch button flips its parameter.
    writes().clear();
    click(buttonSlot(kButtonLimiter));
    const std::vector<float> limiter = sent(portOf(kLimiter));
    // Press and release together must give one write; a second would flip the switch back.
    ASSERT_EQ(limiter.size(), 1u);
    EXPECT_NE(switchLit(limiter[0]), switchLit(defaults[kLimiter]));

    // One wheel notch: one step from the value the host reported.
    const KnobLayout& w = kKnobLayout[editorcases::kWheelSlot];
    // The value 0.5 puts the knob at 50, so one notch up is expected to write exactly the
    // parameter value of 51.
    event(portOf(w.parameter), 0.5f);
    idle(120);
    // Emptied after the event has been handled, so what is found below comes from the wheel.
    writes().clear();
    const auto [wx, wy] = centre(editorcases::kWheelSlot);
    user.moveTo(parent, wx, wy);
    user.wheel(1);
    idle(120);
    EXPECT_EQ(sent(portOf(w.parameter)), std::vector<float>{parameterFromKnobValue(51)});
}

TEST_F(Lv2Ui, LearnSetsTheTriggerAndWritesTheLearntThreshold) {
    instantiate();
    click(kLearnSlot);
    EXPECT_EQ(sent(lv2port::kLearn), std::vector<float>{1.0f});
    // The plug-in answers: the trigger is let go, nothing learnt yet.
    event(lv2port::kLearning, 1.0f);
    idle(120);
    EXPECT_EQ(sent(lv2port::kLearn), (std::vector<float>{1.0f, 0.0f}));
    EXPECT_TRUE(sent(portOf(kPsiThr)).empty());
    // Settled: the threshold goes to PSI_Thr once.
    event(lv2port::kLearntThreshold, 0.42f);
    event(lv2port::kLearning, 0.0f);
    idle(240);
    const std::vector<float> thr = sent(portOf(kPsiThr));
    ASSERT_EQ(thr.size(), 1u);
    EXPECT_NEAR(thr[0], 0.42f, 1e-6f);
    screenshot(host, parent, "lv2-ui-learnt");
}

TEST_F(Lv2Ui, PictureFollowsPortEvents) {
    instantiate();
    const Screenshot before = screenshot(host, parent, "lv2-ui-before-events");
    const int32_t lamp = kFirstIndicatorSlot + 2;
    event(portOf(kKnobLayout[1].parameter), 1.0f);
    event(lv2port::kFirstLamp + 2, 255.0f);
    // Waits for both changes at once, as a capture may fall between the drawing of the knob and
    // that of the lamp.
    const Screenshot after = shotWhen(
        [&](const Screenshot& s) { return !sameArea(before, s, 1) && !sameArea(before, s, lamp); });
    savePng(after, screenshotPath("lv2-ui-after-events"));
    EXPECT_FALSE(sameArea(before, after, 1)) << "the knob did not turn";
    EXPECT_FALSE(sameArea(before, after, lamp)) << "the lamp did not light";
    // The neighbouring knob got no event and must keep its picture.
    EXPECT_TRUE(sameArea(before, after, 0));
    event(lv2port::kFirstLamp + 2, 0.0f);
    const Screenshot out = shotWhen([&](const Screenshot& s) { return sameArea(before, s, lamp); });
    EXPECT_TRUE(sameArea(before, out, lamp)) << "the lamp did not go out";
    EXPECT_TRUE(writes().empty()) << "a host's change is not written back";
}

TEST_F(Lv2Ui, CurvesAreDrawnAtTheHostsSampleRate) {
    instantiate();
    const Screenshot own = screenshot(host, parent, "lv2-ui-44k1");
    // The first UI is removed before the second opens in the same parent, so the second picture
    // shows one UI.
    descriptor->cleanup(handle);
    handle = nullptr;
    instantiate(96000.0f);
    const Screenshot told = shotWhen([&](const Screenshot& s) { return !sameArea(own, s, kResponseDisplaySlot); });
    savePng(told, screenshotPath("lv2-ui-96k"));
    EXPECT_FALSE(sameArea(own, told, kResponseDisplaySlot));
    // The level display does not depend on the sample rate, so a difference there would mean that
    // more than the response curve had changed.
    EXPECT_TRUE(sameArea(own, told, kLevelDisplaySlot));
}

// Parents that are no window to draw in, never come, or come late from
// another connection of the host: the UI fails for the first two, and hands
// over its own window, made in the parent, for the last.
TEST_F(Lv2Ui, ParentsThatAreNoWindowOrNeverComeFailTheUi) {
    const NoWindowParents no(host, kEditorWidth, kEditorHeight);
    const struct {
        const char* what;
        Window parent;
    } refused[] = {
        {"a pixmap", no.pixmap},
        {"an InputOnly window", no.inputOnly},
        {"an id no client made", 0x12345678},
        {"a destroyed window", no.destroyed},
    };
    // Counted after the test's own windows exist and before the first attempt. An equal count
    // after four refusals shows that a failed instantiation leaves no descriptor open, such as
    // that of an X connection.
    const int fds = openFileDescriptors();
    for (const auto& c : refused) {
        EXPECT_EQ(tryInstantiate(c.parent), nullptr) << c.what;
        EXPECT_EQ(widget, nullptr) << c.what;
    }
    EXPECT_EQ(openFileDescriptors(), fds);
}

TEST_F(Lv2Ui, ParentMadeALittleAfterTheInstantiationGetsTheUi) {
    HostDisplay other;
    // Xlib chooses the id on the client side, so it is known here although the server has not yet
    // heard of the window.
    const Window late = XCreateWindow(other, other.root(), 0, 0, kEditorWidth, kEditorHeight, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, 0, nullptr);  // in the other connection's buffer
    // The window comes into being about 100 ms into the instantiation below. Until the join, this
    // thread alone uses the other connection.
    std::thread flusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XSync(other, False);
    });
    handle = tryInstantiate(late);
    // Joined before the fatal check, since leaving the test with a joinable thread would end the
    // program.
    flusher.join();
    ASSERT_NE(handle, nullptr);
    const auto own = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    EXPECT_NE(own, 0u);
    EXPECT_EQ(childrenOf(host, late), std::vector<Window>{own});
    descriptor->cleanup(handle);
    handle = nullptr;
    XSync(host, False);
    // Cleanup must remove the UI's own window from the parent, which belongs to the host and
    // stays.
    EXPECT_TRUE(childrenOf(host, late).empty());
    XDestroyWindow(other, late);
    XSync(other, False);
}

// A parent on the display's second screen: the UI's window is made there.
TEST_F(Lv2Ui, OpensOnTheParentsScreen) {
    if (ScreenCount(host.get()) < 2) GTEST_SKIP() << "one screen (tests/linux/with-xvfb.sh --two-screens)";
    HostWindow there(host, kEditorWidth, kEditorHeight, true, RootWindow(host.get(), 1));
    handle = tryInstantiate(there);
    ASSERT_NE(handle, nullptr);
    const auto own = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    EXPECT_EQ(childrenOf(host, there), std::vector<Window>{own});
    // Fetched here because startIdle is not used, and shotWhen idles through this pointer.
    idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    const Screenshot shot = shotWhen(there, [](const Screenshot& s) {
        return std::count(s.pixels.begin(), s.pixels.end(), 0x203040u) == 0;
    });
    savePng(shot, screenshotPath("lv2-ui-second-screen"));
    EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), 0x203040u), 0) << "the face covers the window";
}

// The same state through both doors: the VST2 editor's picture program and
// this UI given the values as port events.
TEST_F(Lv2Ui, PictureEqualsTheVst2Editor) {
    const std::pair<ParamIndex, float> state[] = {
        {kKnobLayout[0].parameter, 0.8f}, {kKnobLayout[4].parameter, 0.25f}, {kLimiter, 1.0f}, {kPsiThr, 0.3f}};
    std::string command = std::string(DORN_PICTURE_PROGRAM) + " " + DORN_PLUGIN_FILE + " " +
                          screenshotPath("lv2-ui-vst2-side");
    // Values go on the command line as name=value with six decimals, so 0.8 becomes 0.800000.
    // Parameters not listed keep their opening values on both sides.
    for (const auto& [p, v] : state) command += std::string(" ") + kParamTable[p].name + "=" + std::to_string(v);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    instantiate();
    for (const auto& [p, v] : state) event(portOf(p), v);
    // Sets the ports from the first lamp to the last port to zero, so that no lamp is lit in this
    // picture.
    for (uint32_t port = lv2port::kFirstLamp; port < lv2port::kPortCount; ++port) event(port, 0.0f);
    // Forty rounds, to let the drawing settle before a single capture that is not repeated.
    idle(1600);
    screenshot(host, parent, "lv2-ui-lv2-side");
    const std::string diff = std::string(DORN_PICTURE_PROGRAM) + " --diff " + screenshotPath("lv2-ui-vst2-side") + " " +
                             screenshotPath("lv2-ui-lv2-side");
    // The program's exit status is the verdict: 0 when it accepts the two pictures as equal.
    EXPECT_EQ(std::system(diff.c_str()), 0) << diff;
}

}  // namespace
