// The native editor's refresh as the host's idle call runs it, under an X
// display (run through tests/linux/with-xvfb.sh): idle, with nothing
// changed since the last refresh, and busy, with every knob moved by the
// host and loud audio lighting the lamps, the level plot and the curves.
// Each measured call is one refresh: the wait for the refresh period is
// left out of the timing. And the idle while another client floods the
// editor's window: 10 000 exposes queued before each idle, or a 400 x 200
// window mapped and unmapped over the editor without pause (the longest
// idle is the counter longest_ms). Each at 1x, 1.5x and 2x: the argument is
// the scale in halves (2, 3, 4), told to the editor as a host's word. And
// the heap an open editor holds at each scale (the counter open_MB: what
// malloc counts in use, in its heap and in blocks of their own, after the
// open and its first idles, less before).
// Our headers first: Xlib defines names (None) that they use.
#include "editor/graphics/EditorLayout.h"
#include "tests/linux/HostileClient.h"
#include "vst/AEffect.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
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

size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // large blocks are mapped apart from the heap
}

class OpenEditor {
public:
    explicit OpenEditor(UiScale scale) {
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
        fx->dispatcher(fx, effVendorSpecific, 0x50726553, 0x41654373, nullptr, uiScaleFactor(scale));
        ERect* rect = nullptr;
        if (dispatch(effEditGetRect, 0, &rect) != 1 || !rect) return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, rect->right - rect->left,
                                     rect->bottom - rect->top, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        heapBeforeOpen = heapInUse();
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
    size_t heapBeforeOpen = 0;
};

UiScale scaleOf(const benchmark::State& state) { return static_cast<UiScale>(state.range(0)); }

void runRefreshes(benchmark::State& state, bool busy) {
    OpenEditor editor(scaleOf(state));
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

// The editor's own window: the one child of the host's.
Window editorWindowOf(const OpenEditor& editor) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(editor.display, editor.parent, &root, &parent, &children, &count) && count == 1) found = children[0];
    if (children) XFree(children);
    return found;
}

void runUnderFlood(benchmark::State& state, bool mapping) {
    OpenEditor editor(scaleOf(state));
    if (!editor.opened) {
        state.SkipWithError("no display or no editor");
        return;
    }
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(kPastRefreshPeriod);
        editor.idle();
    }
    const Window window = editorWindowOf(editor);
    x11host::HostileClient other(kEditorWidth / 4, kEditorHeight / 4);
    if (!window || !other.connected()) {
        state.SkipWithError("no editor window or no second connection");
        return;
    }
    if (mapping) other.startFlood(static_cast<uint32_t>(window));
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (mapping)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));  // a host's idle period
        else
            other.queueExposes(static_cast<uint32_t>(window), 10000);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        editor.idle();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    other.stop();
    state.counters["longest_ms"] = longest;
}

void BM_EditorOpenHeap(benchmark::State& state) {
    for (auto _ : state) {
        OpenEditor editor(scaleOf(state));
        if (!editor.opened) {
            state.SkipWithError("no display or no editor");
            return;
        }
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(kPastRefreshPeriod);
            editor.idle();
        }
        state.counters["open_MB"] = static_cast<double>(heapInUse() - editor.heapBeforeOpen) / 1e6;
    }
}
BENCHMARK(BM_EditorOpenHeap)->DenseRange(kUiScale1x, kUiScale2x)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EditorIdleRefreshUnchanged(benchmark::State& state) { runRefreshes(state, false); }
void BM_EditorIdleRefreshBusy(benchmark::State& state) { runRefreshes(state, true); }
BENCHMARK(BM_EditorIdleRefreshUnchanged)
    ->DenseRange(kUiScale1x, kUiScale2x)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorIdleRefreshBusy)->DenseRange(kUiScale1x, kUiScale2x)->Iterations(60)->Unit(benchmark::kMicrosecond);

void BM_EditorIdleAfter10000Exposes(benchmark::State& state) { runUnderFlood(state, false); }
void BM_EditorIdleUnderMapUnmapFlood(benchmark::State& state) { runUnderFlood(state, true); }
BENCHMARK(BM_EditorIdleAfter10000Exposes)
    ->DenseRange(kUiScale1x, kUiScale2x)
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorIdleUnderMapUnmapFlood)
    ->DenseRange(kUiScale1x, kUiScale2x)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
