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
#include "editor/linux/SkinImages.h"
#include "editor/linux/TextRenderer.h"
#include "plugin/PreampEffect.h"
#include "tests/linux/ScaledPicture.h"

namespace {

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

using scaled::PictureSetting;
using scaled::PictureState;
using scaled::scaleName;

constexpr int kBlock = 441;  // 10 ms at the plug-in's own rate

// The face at `scale` in `state`: the plug-in run as the picture programs
// run it, the core refreshed past its start-up chase, everything painted.
scaled::Picture composedFace(const PictureState& state, UiScale scale, TextRenderer& text) {
    PreampEffect fx;
    for (const PictureSetting& s : state.settings) fx.parameters().set(s.parameter, s.value);
    FacePainter face;
    if (!face.load(decodedSkinImage, scale)) return {};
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

class FaceScales : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(text.load()) << "no bold sans (fonts-dejavu-core)"; }
    TextRenderer text;
};

TEST_F(FaceScales, ReducedTo1xEachStateIsThe1xFaceWithEveryControlInPlace) {
    const std::string dir = "editor-screenshots/scales";
    for (const PictureState& state : scaled::pictureStates()) {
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
            scaled::expectThe1xFace(big, one, scale, state);
        }
    }
}

}  // namespace
