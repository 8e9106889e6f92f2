// The editor's face composed at 1.5x and 2x, without a window: the states
// the 1x pictures show (defaults; knobs and switches moved; oversampled),
// one with the lamps lit, the level trail and the readout showing a knob
// being turned, and the About panel. Each is reduced to 1x by a box filter
// and compared with the face composed at 1x: a small mean difference over
// the whole face, and every control where it belongs. The pictures are
// saved to editor-screenshots/scales/ to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/AboutPanel.h"
#include "editor/core/EditorCore.h"
#include "editor/core/FacePainter.h"
#include "editor/linux/PngDecode.h"
#include "editor/linux/SkinImages.h"
#include "editor/linux/TextRenderer.h"
#include "plugin/PreampEffect.h"
#include "tests/linux/ScaledPicture.h"

namespace {

SkinPicture skinPicture(int id) {
    SkinPicture picture;
    size_t size = 0;
    const uint8_t* bytes = skinPng(id, size);
    PngPicture png;
    if (!bytes || !decodePng(bytes, size, png)) return picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.pixels = std::move(png.pixels);
    return picture;
}

// The core's view onto one painter; repaints are left to the final paintAll.
class FaceView final : public EditorView {
public:
    explicit FaceView(FacePainter& face) : face(face) {}
    void repaint(int32_t, bool) override {}
    bool shown(int32_t) override { return true; }
    ScopeRaster& raster(int32_t display) override { return face.raster(display); }
    bool commitRaster(int32_t display) override { return face.commitRaster(display); }
    void aboutModeChanged(bool, bool) override {}

private:
    FacePainter& face;
};

struct Setting {
    ParamIndex parameter;
    float value;
};

struct State {
    const char* name;
    std::vector<Setting> settings;
    bool loud;   // a sine loud enough to clip the stages, lighting the lamps and the level plot
    bool turn;   // the user turns LEVEL, which the readout shows
    bool about;  // the About panel over the face
};

const State kStates[] = {
    {"defaults", {}, false, false, false},
    {"moved",
     {{kDrive, 0.6f}, {kLow, 0.3f}, {kHigh, 0.85f}, {kLevel, 1.0f}, {kStereo, 1.0f}, {kLimiter, 1.0f}},
     false, false, false},
    {"oversampled",
     {{kOverSmp, 1.0f}, {kSoftClip, 1.0f}, {kAsymm, 1.0f}, {kPreamp, 0.1f}, {kSpkReso, 0.2f}, {kSpkRoll, 0.4f}},
     false, false, false},
    {"playing", {{kEnable, 1.0f}, {kPreamp, 0.9f}, {kBuzz, 0.8f}, {kCrunch, 0.7f}, {kDrive, 0.9f}, {kLevel, 0.8f}},
     true, true, false},
    {"about", {}, false, false, true},
};

constexpr int kBlock = 441;  // 10 ms at the plug-in's own rate

// The face at `scale` in `state`: the plug-in run as the picture programs
// run it, the core refreshed past its start-up chase, everything painted.
scaled::Picture composedFace(const State& state, UiScale scale, TextRenderer& text) {
    PreampEffect fx;
    for (const Setting& s : state.settings) fx.parameters().set(s.parameter, s.value);
    FacePainter face;
    if (!face.load(skinPicture, scale)) return {};
    FaceView view(face);
    EditorCore core(fx.editorPort(), view);
    core.opened();
    static float in[2][kBlock], out[2][kBlock];
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    double phase = 0.0;
    for (int tick = 0; tick < 48; ++tick) {
        for (int b = 0; b < 3; ++b) {
            for (int i = 0; i < kBlock; ++i) {
                in[0][i] = in[1][i] = state.loud ? static_cast<float>(4.0 * std::sin(phase)) : 0.0f;
                phase += 2.0 * 3.141592653589793 * 110.0 / 44100.0;
            }
            fx.process(ins, outs, kBlock);
        }
        if (state.turn && tick == 40) {
            // Ten 1x rows upward on LEVEL: five steps, shown on the readout.
            const int32_t level = knobSlotOf(kLevel);
            KnobState& k = core.knobs[level];
            knobPress(k, kKnobLayout[level].defaultValue, 100, false);
            knobMove(k, 90, false);
            knobRelease(k);
        }
        core.refresh();
    }
    face.paintAll(core);
    if (state.about) {
        face.dim();
        drawAboutText(text, face.pixels(), face.width(), face.height(), scale, "Linux");
    }
    scaled::Picture p;
    p.width = face.width();
    p.height = face.height();
    p.pixels.assign(face.pixels(), face.pixels() + static_cast<size_t>(p.width) * p.height);
    return p;
}

std::string scaleName(UiScale s) { return s == kUiScale1x ? "1x" : s == kUiScale1_5x ? "1.5x" : "2x"; }

class FaceScales : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(text.load()) << "no bold sans (fonts-dejavu-core)"; }
    TextRenderer text;
};

TEST_F(FaceScales, ReducedTo1xEachStateIsThe1xFaceWithEveryControlInPlace) {
    const std::string dir = "editor-screenshots/scales";
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        const scaled::Picture one = composedFace(state, kUiScale1x, text);
        ASSERT_EQ(one.width, kEditorWidth);
        scaled::savePng(one, dir, std::string(state.name) + "-1x");
        for (UiScale scale : {kUiScale1_5x, kUiScale2x}) {
            SCOPED_TRACE(scaleName(scale));
            const scaled::Picture big = composedFace(state, scale, text);
            ASSERT_EQ(big.width, editorWidthAt(scale));
            ASSERT_EQ(big.height, editorHeightAt(scale));
            scaled::savePng(big, dir, std::string(state.name) + "-" + scaleName(scale));
            // Under the About panel's text only the whole face is compared.
            const scaled::FaceComparison c = scaled::compareFace(big, one, scale, !state.about);
            std::printf("%s at %s: %.2f over the face, at most %.2f over a control\n", state.name,
                        scaleName(scale).c_str(), c.whole, c.worstControl);
            EXPECT_LT(c.whole, scaled::kFaceBound);
            EXPECT_TRUE(c.outOfBound.empty()) << "slot " << c.outOfBound.front() << " over the bound";
            EXPECT_TRUE(c.misplaced.empty()) << "slot " << c.misplaced.front() << " fits better beside its place";
        }
    }
}

}  // namespace
