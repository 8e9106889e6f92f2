// The editor core's refresh and the painting it asks for, at 1x, 1.5x and
// 2x, without a window: busy (every knob moved by the host, loud audio
// lighting the lamps, the level plot and the curves) and idle (nothing
// changed since the last refresh). What a platform layer adds, sending the
// painted areas to its window, is left out. The counter face_bytes is what
// the painter holds at the scale: face, pictures, display rasters.
//   build/native/dorn_face_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "editor/core/EditorCore.h"
#include "editor/core/FacePainter.h"
#include "editor/linux/SkinImages.h"
#include "plugin/PreampEffect.h"

namespace {

constexpr int kBlock = 256;

// A platform layer's part of a refresh: the controls the core marked are
// painted into the face, as the Linux editor does before it sends them.
class PaintingView final : public EditorView {
public:
    explicit PaintingView(FacePainter& face) : face(face) {}
    void repaint(int32_t slot, bool) override {
        if (slot >= 0 && slot < kControlCount) dirty[slot] = true;
    }
    bool shown(int32_t) override { return true; }
    ScopeRaster& raster(int32_t display) override { return face.raster(display); }
    bool commitRaster(int32_t display) override { return face.commitRaster(display); }
    void aboutModeChanged(bool, bool) override {}
    void paintDirty(EditorCore& core) {
        for (int32_t slot = 0; slot < kControlCount; ++slot) {
            if (!dirty[slot]) continue;
            dirty[slot] = false;
            face.paintControl(core, slot);
        }
    }

private:
    FacePainter& face;
    bool dirty[kControlCount] = {};
};

void refreshes(benchmark::State& state, UiScale scale, bool busy) {
    PreampEffect fx;
    fx.parameters().set(kEnable, 1.0f);
    FacePainter face;
    if (!face.load(decodedSkinImage, scale)) {
        state.SkipWithError("no skin at this scale");
        return;
    }
    PaintingView view(face);
    EditorCore core(fx.editorPort(), view);
    core.opened();
    std::vector<float> in(kBlock), out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    int64_t phase = 0;
    auto blocks = [&](float gain) {
        for (int b = 0; b < 8; ++b) {
            for (int i = 0; i < kBlock; ++i) in[i] = gain * std::sin(0.05f * static_cast<float>(phase++));
            fx.process(ins, outs, kBlock);
        }
    };
    // Past the start-up chase of the readout, which changes it on every refresh.
    for (int i = 0; i < 40; ++i) {
        blocks(0.0f);
        core.refresh();
        view.paintDirty(core);
    }
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (busy) {
            ++step;
            for (const KnobBinding& k : kKnobTable)
                fx.parameters().set(k.parameter, static_cast<float>((step * 7 + k.slot * 3) % 100) * 0.01f);
            blocks(step % 2 ? 4.0f : 0.5f);
        }
        state.ResumeTiming();
        core.refresh();
        view.paintDirty(core);
        benchmark::DoNotOptimize(face.pixels()[0]);
    }
    state.counters["face_bytes"] = static_cast<double>(face.pictureBytes());
}

void BM_FaceRefreshBusy(benchmark::State& state) { refreshes(state, static_cast<UiScale>(state.range(0)), true); }
void BM_FaceRefreshIdle(benchmark::State& state) { refreshes(state, static_cast<UiScale>(state.range(0)), false); }
// The argument is the scale in halves: 2 is 1x, 3 is 1.5x, 4 is 2x.
BENCHMARK(BM_FaceRefreshBusy)->Arg(kUiScale1x)->Arg(kUiScale1_5x)->Arg(kUiScale2x)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceRefreshIdle)->Arg(kUiScale1x)->Arg(kUiScale1_5x)->Arg(kUiScale2x)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
