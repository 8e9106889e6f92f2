// The VST2 shell over the effect: the host settings it checks, the
// automation it sends, and the editor it wraps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "vst/VstEffect.h"

namespace {

// The list is static and outlives each effect, so a test that counts entries must clear it first.
// Each pair holds the parameter index and the value sent with it.
std::vector<std::pair<VstInt32, float>>& automated() {
    static std::vector<std::pair<VstInt32, float>> calls;
    return calls;
}

// audioMasterSizeWindow's width and height, and what the host answers.
struct SizeWindowCalls {
    std::vector<std::pair<VstInt32, VstIntPtr>> asked;
    // Nonzero means the host agrees to the resize. Assigning {} to the whole struct puts this back
    // to 1.
    VstIntPtr answer = 1;
};
SizeWindowCalls sizeWindow;

// A plain function pointer with no state of its own, so what it sees goes into the globals above.
// Opcodes without a branch here get 0.
VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt) {
    if (opcode == audioMasterAutomate) automated().emplace_back(index, opt);
    if (opcode == audioMasterSizeWindow) {
        sizeWindow.asked.emplace_back(index, value);
        return sizeWindow.answer;
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Both limits are exclusive: 10000 and 200000 are refused, while 10001 and 199999 are taken. The
// negative rate and NAN are refused as well.
TEST(VstEffect, SampleRateBoundsThroughTheDispatcher) {
    VstEffect fx(host, nullptr);
    struct Case {
        float rate;
        float expected;
    } cases[] = {{10000.0f, 44100.0f}, {200000.0f, 44100.0f}, {-1.0f, 44100.0f}, {NAN, 44100.0f},
                 {48000.0f, 48000.0f}, {10001.0f, 10001.0f}, {199999.0f, 199999.0f}};
    // One effect runs through the whole table, so order counts: the refused rates come before the
    // first accepted one and all expect 44100.
    for (const Case& c : cases) {
        fx.dispatcher(effSetSampleRate, 0, 0, nullptr, c.rate);
        EXPECT_EQ(fx.getSampleRate(), c.expected) << c.rate;
    }
}

// The range includes both ends: 1 and 65536 are taken, while 0, -4 and 65537 leave 256. The size
// travels in the dispatcher's value argument, unlike the sample rate, which uses the float.
TEST(VstEffect, BlockSizeBounds) {
    VstEffect fx(host, nullptr);
    EXPECT_EQ(fx.getBlockSize(), 256);
    struct Case {
        VstIntPtr size;
        VstInt32 expected;
    } cases[] = {{0, 256}, {65537, 256}, {-4, 256}, {65536, 65536}, {1, 1}};
    for (const Case& c : cases) {
        fx.dispatcher(effSetBlockSize, 0, c.size, nullptr, 0.0f);
        EXPECT_EQ(fx.getBlockSize(), c.expected) << c.size;
    }
}

// One input channel offered: Stereo on still renders channel 0 to both outputs.
TEST(VstEffect, SpeakerArrangementTakesTheSmallerCount) {
    VstEffect fx(host, nullptr);
    fx.setParameter(kStereo, 1.0f);
    VstSpeakerArrangement in{}, out{};
    in.numChannels = 1;
    out.numChannels = 2;
    EXPECT_TRUE(fx.setSpeakerArrangement(&in, &out));
    // A null on either side is answered with false. The render below still follows the one-channel
    // input set before, so these two calls must not disturb it.
    EXPECT_FALSE(fx.setSpeakerArrangement(nullptr, &out));
    EXPECT_FALSE(fx.setSpeakerArrangement(&in, nullptr));
    // The two inputs hold different constants, so any use of channel 1 would show: both outputs
    // must be exactly 0.25, with no trace of -0.5.
    std::vector<float> l(64, 0.25f), r(64, -0.5f), outL(64), outR(64);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {outL.data(), outR.data()};
    fx.processReplacing(ins, outs, 64);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, l);
}

// An editor that records what the shell asks of it.
struct Calls {
    int opens = 0, closes = 0, idles = 0, closings = 0, destroyed = 0;
    void* parent = nullptr;
    void* hostDisplay = nullptr;
    std::vector<double> hostScales;
    EditorHost* host = nullptr;
};
// Kept outside the editor because the shell owns and destroys that object, and the counts are
// still read afterwards.
Calls calls;

class FakeEditor final : public EditorWindow {
public:
    ~FakeEditor() override { ++calls.destroyed; }
    EditorSize size() const override { return {320, 200}; }
    bool open(void* parent, void* hostDisplay) override {
        ++calls.opens;
        calls.parent = parent;
        calls.hostDisplay = hostDisplay;
        // Failing on a null parent lets a test see how the shell passes a refused open on to the
        // host.
        return parent != nullptr;
    }
    void close() override { ++calls.closes; }
    void idle() override { ++calls.idles; }
    // The notice has to come while the editor still exists. The check reads the shared destroyed
    // count, which must therefore be 0 when it arrives.
    void effectClosing() override {
        EXPECT_EQ(calls.destroyed, 0) << "told after it went";
        ++calls.closings;
    }
    void setHostScale(double factor) override { calls.hostScales.push_back(factor); }
    void setHost(EditorHost* host) override { calls.host = host; }
};

EditorPort* fakesPort = nullptr;
// Handed to VstEffect as its editor factory. It keeps the port's address so that a test can play
// the part of the user moving a control.
std::unique_ptr<EditorWindow> makeFake(EditorPort& port) {
    fakesPort = &port;
    return std::make_unique<FakeEditor>();
}

// What the user changes in the editor reaches the host as automation.
TEST(VstEffect, EditorChangesReachTheHostAsAutomation) {
    automated().clear();
    VstEffect fx(host, makeFake);
    ASSERT_NE(fakesPort, nullptr);
    fakesPort->setParameterAutomated(kDrive, 0.4f);
    ASSERT_EQ(automated().size(), 1u);
    EXPECT_EQ(automated()[0].first, kDrive);
    EXPECT_EQ(automated()[0].second, 0.4f);
    EXPECT_EQ(fx.getParameter(kDrive), 0.4f);
    // Echoing a host's own change would report it twice, so the count must stay at the single
    // entry from the editor's change.
    fx.setParameter(kDrive, 0.0f);  // from the host: not sent back
    EXPECT_EQ(automated().size(), 1u);
}

TEST(VstEffect, WithoutAnEditorNoneIsAnnounced) {
    VstEffect fx(host, nullptr);
    EXPECT_FALSE(fx.getAeffect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(fx.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 0);
    EXPECT_EQ(fx.dispatcher(effEditOpen, 0, 0, &rect, 0.0f), 0);
}

TEST(VstEffect, TheEditorIsWrappedForTheHost) {
    // Clears counts left by fakes of earlier tests, including destroyed, which effectClosing
    // checks.
    calls = {};
    {
        // The inner scope ends the effect's life before the last two checks, which look at what
        // its destruction did to the editor.
        VstEffect fx(host, makeFake);
        EXPECT_TRUE(fx.getAeffect()->flags & effFlagsHasEditor);
        ERect* rect = nullptr;
        ASSERT_EQ(fx.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        // The rectangle starts at 0, 0, so right and bottom equal the fake's size of 320 by 200.
        EXPECT_EQ(rect->right, 320);
        EXPECT_EQ(rect->bottom, 200);
        int parent = 0, display = 0;
        EXPECT_EQ(fx.dispatcher(effEditOpen, 0, 0, &parent, 0.0f), 1);
        EXPECT_EQ(calls.parent, &parent);
        EXPECT_EQ(calls.hostDisplay, nullptr);
        // The value of effEditOpen, where some Linux hosts give their display.
        EXPECT_EQ(fx.dispatcher(effEditOpen, 0, reinterpret_cast<VstIntPtr>(&display), &parent, 0.0f), 1);
        EXPECT_EQ(calls.hostDisplay, &display);
        // The null parent makes the fake's open return false, which the host sees as 0. The call
        // still counts, hence three opens below.
        EXPECT_EQ(fx.dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 0);
        fx.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        fx.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(calls.opens, 3);
        EXPECT_EQ(calls.idles, 1);
        EXPECT_EQ(calls.closes, 1);
        // Closing the editor window is not closing the effect: the editor object lives on and is
        // told only when the effect itself goes.
        EXPECT_EQ(calls.closings, 0);
    }
    EXPECT_EQ(calls.closings, 1);
    EXPECT_EQ(calls.destroyed, 1);
}

// The host's scale word reaches the editor as it was sent, other vendor
// messages do not; the editor's size requests reach the host as
// audioMasterSizeWindow with its answer; the shell says it takes the word.
TEST(VstEffect, ScaleWordsAndSizeRequestsPassTheShell) {
    calls = {};
    sizeWindow = {};
    VstEffect fx(host, makeFake);
    // Four ASCII characters packed into one integer, highest byte first: 0x50, 0x72, 0x65, 0x53
    // spell PreS, and the next constant spells AeCs in the same way.
    constexpr VstInt32 kPreS = 0x50726553;
    constexpr VstIntPtr kAeCs = 0x41654373;
    const struct {
        VstInt32 index;
        VstIntPtr value;
        float opt;
        VstIntPtr answer;
    } words[] = {
        {kPreS, kAeCs, 2.0f, 1}, {kPreS, kAeCs, 1.25f, 1}, {kPreS, kAeCs, NAN, 1},
        {kPreS, 0, 1.5f, 0},     {0, kAeCs, 1.5f, 0},      {kPreS + 1, kAeCs, 1.5f, 0},
    };
    for (const auto& w : words)
        EXPECT_EQ(fx.dispatcher(effVendorSpecific, w.index, w.value, nullptr, w.opt), w.answer) << w.index;
    ASSERT_EQ(calls.hostScales.size(), 3u) << "only 'PreS' with 'AeCs' is the scale word";
    EXPECT_EQ(calls.hostScales[0], 2.0);
    EXPECT_EQ(calls.hostScales[1], 1.25);
    // NaN compares unequal even to itself, so an equality check could not confirm that it came
    // through.
    EXPECT_TRUE(std::isnan(calls.hostScales[2])) << "the editor judges the factor";

    // Writable arrays, because the dispatcher takes a void pointer and a string literal does not
    // convert to one.
    char scaling[] = "supportsViewDpiScaling", other[] = "receiveVstEvents";
    EXPECT_EQ(fx.dispatcher(effCanDo, 0, 0, scaling, 0.0f), 1);
    EXPECT_EQ(fx.dispatcher(effCanDo, 0, 0, other, 0.0f), 0);
    EXPECT_EQ(fx.dispatcher(effCanDo, 0, 0, nullptr, 0.0f), 0);

    ASSERT_NE(calls.host, nullptr);
    EXPECT_TRUE(calls.host->requestSize({1706, 760}));
    // From here the host refuses. The refusal must come back as false, yet the request is still
    // recorded, so both sizes appear below.
    sizeWindow.answer = 0;
    EXPECT_FALSE(calls.host->requestSize({1280, 570}));
    // Width arrives as the index and height as the value, in the order the editor asked.
    EXPECT_EQ(sizeWindow.asked, (std::vector<std::pair<VstInt32, VstIntPtr>>{{1706, 760}, {1280, 570}}));

    // Without an editor there is nothing to scale.
    VstEffect bare(host, nullptr);
    EXPECT_EQ(bare.dispatcher(effVendorSpecific, kPreS, kAeCs, nullptr, 2.0f), 0);
    EXPECT_EQ(bare.dispatcher(effCanDo, 0, 0, scaling, 0.0f), 0);
}

}  // namespace
