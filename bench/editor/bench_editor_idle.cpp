// The native editor's refresh as the host's idle call runs it, under an X
// display (run through tests/linux/with-xvfb.sh): idle, with nothing
// changed since the last refresh, and busy, with every knob moved by the
// host and loud audio lighting the lamps, the level plot and the curves.
// Each measured call is one refresh: the wait for the refresh period is
// left out of the timing.
// Our headers first: Xlib defines names (None) that they use.
#include "editor/graphics/EditorLayout.h"
#include "vst/AEffect.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr auto kPastRefreshPeriod = std::chrono::milliseconds(kEditorTimerPeriodMs + 2);

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

class OpenEditor {
public:
    OpenEditor() {
        display = XOpenDisplay(nullptr);
        library = dlopen(DORN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!display || !library) return;
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        fx = entry ? entry(hostCallback) : nullptr;
        if (!fx) return;
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, nullptr, 48000.0f);
        dispatch(effSetBlockSize, kBlock);
        dispatch(effMainsChanged, 1);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kEditorWidth, kEditorHeight, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        opened = dispatch(effEditOpen, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))) == 1;
    }
    ~OpenEditor() {
        if (fx) {
            dispatch(effEditClose);
            dispatch(effClose);
        }
        if (library) dlclose(library);
        if (display) XCloseDisplay(display);
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    VstIntPtr dispatch(VstInt32 op, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return fx->dispatcher(fx, op, 0, value, ptr, opt);
    }
    void idle() { dispatch(effEditIdle, reinterpret_cast<VstIntPtr>(display)); }
    void loudBlock(float gain) {
        static std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        static std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        for (int i = 0; i < kBlock; ++i) in[0][i] = in[1][i] = gain * std::sin(0.05f * static_cast<float>(phase++));
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        fx->processReplacing(fx, ins, outs, kBlock);
    }

    Display* display = nullptr;
    void* library = nullptr;
    AEffect* fx = nullptr;
    Window parent = 0;
    bool opened = false;
    int64_t phase = 0;
};

void runRefreshes(benchmark::State& state, bool busy) {
    OpenEditor editor;
    if (!editor.opened) {
        state.SkipWithError("no display or no editor");
        return;
    }
    // Past the start-up chase of the readout, which changes it on every refresh.
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(kPastRefreshPeriod);
        editor.idle();
    }
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (busy) {
            ++step;
            for (const KnobBinding& k : kKnobTable)
                editor.fx->setParameter(editor.fx, k.parameter, static_cast<float>((step * 7 + k.slot * 3) % 100) * 0.01f);
            for (int b = 0; b < 8; ++b) editor.loudBlock(step % 2 ? 4.0f : 0.5f);
        }
        std::this_thread::sleep_for(kPastRefreshPeriod);
        state.ResumeTiming();
        editor.idle();
    }
}

void BM_EditorIdleRefreshUnchanged(benchmark::State& state) { runRefreshes(state, false); }
void BM_EditorIdleRefreshBusy(benchmark::State& state) { runRefreshes(state, true); }
BENCHMARK(BM_EditorIdleRefreshUnchanged)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorIdleRefreshBusy)->Iterations(60)->Unit(benchmark::kMicrosecond);

}  // namespace
