// Times the editor's refresh tick through its window: WM_TIMER with the
// editor's timer id sent to the editor window, the SendMessage timed with the
// performance counter. An idle tick has nothing new to show; a busy tick
// follows a parameter change and a full level ring, so it redraws both
// response curves and the level plot. Then audio blocks run on their own
// thread while the editor refreshes busily, to show that the audio thread
// never waits for the editor. With --scale the host's word gives the
// editor that scale (1, 1.5 or 2) before it opens.
//
//   dorn_editor_bench [MODULE] [--ticks N] [--scale F]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/host/EditorHost.h"

#include <psapi.h>

using namespace edhost;

namespace {

constexpr UINT_PTR kEditorTimer = 0x1234;

double micros(const LARGE_INTEGER& a, const LARGE_INTEGER& b) {
    static LARGE_INTEGER f = [] {
        LARGE_INTEGER x;
        QueryPerformanceFrequency(&x);
        return x;
    }();
    return (b.QuadPart - a.QuadPart) * 1e6 / static_cast<double>(f.QuadPart);
}

// The process's committed private memory (its commit charge, which wine
// keeps where it leaves PrivateUsage at 0): what an open editor adds is the
// growth.
size_t committedBytes() {
    PROCESS_MEMORY_COUNTERS m{};
    m.cb = sizeof m;
    return GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m) ? m.PagefileUsage : 0;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

void report(const char* name, const std::vector<double>& t, const char* goal) {
    std::printf("%-28s %10.1f %10.1f %10.1f %10.1f %8zu   %s\n", name, quantile(t, 0.5), quantile(t, 0.9),
                quantile(t, 0.999), quantile(t, 1.0), t.size(), goal);
}

// Runs audio blocks on this thread: the displays' inputs without a second thread.
struct Blocks {
    explicit Blocks(AEffect* e) : effect(e), in(2 * 256), out(2 * 256) {
        for (int i = 0; i < 256; ++i) in[i] = in[256 + i] = static_cast<float>(0.9 * std::sin(i * 0.0157));
    }
    void run(int n) {
        float* ins[2] = {in.data(), in.data() + 256};
        float* outs[2] = {out.data(), out.data() + 256};
        for (int i = 0; i < n; ++i) effect->processReplacing(effect, ins, outs, 256);
    }
    AEffect* effect;
    std::vector<float> in, out;
};

}  // namespace

int main(int argc, char** argv) {
    const char* file = DORN_PLUGIN_FILE;
    int ticks = 2000;
    float scale = 1.0f;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc)
            ticks = std::max(10, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
            scale = static_cast<float>(std::atof(argv[++i]));
        else
            file = argv[i];
    }
    ComScope com;
    Module module(file);
    Plugin plugin(module);
    if (!plugin || !plugin.hasEditor()) {
        std::fprintf(stderr, "%s: no plug-in with an editor\n", file);
        return 1;
    }
    plugin.set(0, 1.0f);   // processing on
    plugin.set(15, 0.5f);  // 4x oversampling
    plugin.dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, scale);  // the host's scale word
    const SIZE size = plugin.editorSize();
    HostWindow host(0, 0, size.cx, size.cy);
    const size_t beforeOpen = committedBytes();
    if (!plugin.openEditor(host.get())) {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    HWND editor = host.editor();
    Blocks blocks(plugin.get());
    blocks.run(8);
    pumpFor(1200);  // past the start-up chase

    std::printf("editor at %ld x %ld: open, it holds %.1f MB more committed memory\n", size.cx, size.cy,
                static_cast<double>(committedBytes() - beforeOpen) / 1e6);
    std::printf("%-28s %10s %10s %10s %10s %8s\n", "editor refresh (us)", "median", "p90", "p99.9", "max", "ticks");

    // One refresh tick, sent as the timer sends it; answers microseconds.
    auto timedTick = [&] {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        SendMessageA(editor, WM_TIMER, kEditorTimer, 0);
        QueryPerformanceCounter(&t1);
        return micros(t0, t1);
    };
    // Idle: the timer's own ticks are not pumped meanwhile, so every tick is ours.
    std::vector<double> idle;
    idle.reserve(ticks);
    for (int i = 0; i < ticks; ++i) {
        if (i % 64 == 0) pump();
        idle.push_back(timedTick());
    }
    report("idle tick", idle, "goal < 50");

    // Busy: a tone-stack change gives new response curves; six blocks of 256
    // frames at 44.1 kHz fill the 64-entry level ring (about 1310 frames).
    std::vector<double> busy;
    const int busyTicks = std::max(10, ticks / 4);
    busy.reserve(busyTicks);
    for (int i = 0; i < busyTicks; ++i) {
        pump();  // paints from the previous tick, outside the timing
        plugin.set(6, (i & 1) ? 0.3f : 0.7f);
        blocks.run(6);
        busy.push_back(timedTick());
    }
    report("busy tick (curves + ring)", busy, "goal < 300");

    // The same, with the painting the tick asks for done at once: the knob,
    // both displays and what else changed drawn into their windows.
    std::vector<double> painted;
    painted.reserve(busyTicks);
    for (int i = 0; i < busyTicks; ++i) {
        pump();
        plugin.set(6, (i & 1) ? 0.3f : 0.7f);
        blocks.run(6);
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        SendMessageA(editor, WM_TIMER, kEditorTimer, 0);
        RedrawWindow(editor, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        QueryPerformanceCounter(&t1);
        painted.push_back(micros(t0, t1));
    }
    report("busy tick and its painting", painted, "");

    // The audio thread beside a busily refreshing editor, against the same
    // thread alone.
    auto audioRun = [&](bool refresh) {
        AudioThread audio(plugin.get(), Signal::loud);
        audio.waitBlocks(50);
        audio.recordTimes(true);
        const long target = audio.blocks() + 4000;
        int n = 0;
        while (audio.blocks() < target) {
            if (refresh) {
                plugin.set(6, (++n & 1) ? 0.3f : 0.7f);
                SendMessageA(editor, WM_TIMER, kEditorTimer, 0);
            }
            pump();
            Sleep(1);
        }
        audio.stop();
        return audio.blockMicros();
    };
    const std::vector<double> alone = audioRun(false), beside = audioRun(true);
    std::printf("\n%-28s %10s %10s %10s %10s %8s\n", "audio block, 256 frames (us)", "median", "p90", "p99.9", "max",
                "blocks");
    report("without the editor", alone, "");
    report("beside busy refreshes", beside, "");
    std::printf("longest block / median: %.1f alone, %.1f beside the editor\n",
                quantile(alone, 1.0) / quantile(alone, 0.5), quantile(beside, 1.0) / quantile(beside, 0.5));
    plugin.closeEditor();
    return 0;
}
