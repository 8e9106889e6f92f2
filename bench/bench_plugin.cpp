// The whole plug-in as a host drives it: blocks through processReplacing with
// every stage active, Stereo On and Off, with and without the input sections,
// at each oversampling factor and at three block sizes; and the bytes one
// instance holds. When the peer tube-amp plug-in is installed, its cost is
// measured too and ours is reported against it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vst/AEffect.h"
#include "vst/VstEffect.h"

namespace {

constexpr int kBlock = 256;  // the peer's block
constexpr double kRate = 48000;
constexpr const char* kPeerPath = "/usr/lib/vst/ZamTube-vst.so";

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// One instance created through the module's entry point, closed on destruction.
class Instance {
public:
    explicit Instance(const char* path) {
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        void* entry = dlsym(library, "VSTPluginMain");
        if (!entry) entry = dlsym(library, "main");
        if (entry) fx = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(entry)(hostCallback);
        if (fx && fx->magic != kEffectMagic) fx = nullptr;
        if (!fx) return;
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, nullptr, static_cast<float>(kRate));
        dispatch(effSetBlockSize, kBlock);
    }
    ~Instance() {
        if (fx) dispatch(effClose);
        if (library) dlclose(library);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* effect() const { return fx; }
    VstIntPtr dispatch(VstInt32 op, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return fx->dispatcher(fx, op, 0, value, ptr, opt);
    }
    bool set(const char* name, float value) {
        for (int i = 0; i < fx->numParams; ++i) {
            char buf[256] = {};
            fx->dispatcher(fx, effGetParamName, i, 0, buf, 0);
            if (std::strcmp(buf, name) == 0) {
                fx->setParameter(fx, i, value);
                return true;
            }
        }
        return false;
    }

private:
    void* library = nullptr;
    AEffect* fx = nullptr;
};

// Buffers per channel for blocks of `frames`; the input a plucked-string-like
// signal or silence. The input is one long signal read block after block, so
// every block size sees the same audio.
struct Buffers {
    static constexpr int kSource = 8192;  // a multiple of every block size

    Buffers(int channels, bool silent, int frames = kBlock)
        : in(size_t(channels)), out(size_t(channels)), frames(frames) {
        for (int c = 0; c < channels; ++c) {
            in[size_t(c)].assign(size_t(kSource), 0.0f);
            out[size_t(c)].assign(size_t(frames), 0.0f);
            for (int t = 0; t < kSource && !silent; ++t) {
                const double w = 2 * 3.14159265358979323846 * 110 * t / kRate;
                in[size_t(c)][size_t(t)] = float(0.3 * std::sin(w + c) + 0.1 * std::sin(3 * w) + 0.05 * std::sin(7 * w));
            }
            inPtr.push_back(in[size_t(c)].data());
            outPtr.push_back(out[size_t(c)].data());
        }
    }
    void process(AEffect* fx) {
        for (size_t c = 0; c < in.size(); ++c) inPtr[c] = in[c].data() + offset;
        fx->processReplacing(fx, inPtr.data(), outPtr.data(), frames);
        offset = (offset + frames) % kSource;
    }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
    int frames;
    int offset = 0;
};

// CPU time of this thread: the cost on one core, whatever else the machine runs.
double threadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// The peer's cost per sample in ns, measured once; 0 when it is not installed.
double peerNanosecondsPerSample() {
    static const double cost = [] {
        Instance peer(kPeerPath);
        AEffect* fx = peer.effect();
        if (!fx || fx->numInputs < 1 || fx->numOutputs < 1 || !(fx->flags & effFlagsCanReplacing)) return 0.0;
        Buffers b(std::max(fx->numInputs, fx->numOutputs), false);
        peer.dispatch(effMainsChanged, 1);
        for (int i = 0; i < 100; ++i) b.process(fx);
        int64_t blocks = 0;
        const double t0 = threadSeconds();
        while (threadSeconds() - t0 < 0.3)
            for (int i = 0; i < 100; ++i, ++blocks) b.process(fx);
        const double seconds = threadSeconds() - t0;
        peer.dispatch(effMainsChanged, 0);
        // Cost per sample of one channel: the peer is a mono amp.
        return seconds * 1e9 / (double(blocks) * kBlock * fx->numOutputs);
    }();
    return cost;
}

// ns per frame, and seconds of 48 kHz audio rendered per second of one core.
void reportPerFrame(benchmark::State& state, int64_t frames, double seconds) {
    state.SetItemsProcessed(frames);
    state.counters["ns_per_frame"] = seconds * 1e9 / double(frames);
    state.counters["realtime_x"] = double(frames) / kRate / seconds;
}

// Arguments: Stereo (1 On, 0 Off: mono copied to both outputs), 1 with the
// denoiser and squeezo input sections on (0: the nine-stage chain alone),
// oversampling factor (1, 4 or 16), block size in frames, and 1 for silent
// input.
void BM_Plugin(benchmark::State& state) {
    const float stereo = state.range(0) != 0 ? 1.0f : 0.0f;
    const float inputs = state.range(1) != 0 ? 1.0f : 0.0f;
    const int factor = int(state.range(2));
    const int block = int(state.range(3));
    const bool silent = state.range(4) != 0;
    Instance plugin(DORN_PLUGIN_PATH);
    AEffect* fx = plugin.effect();
    if (!fx) {
        state.SkipWithError("the plug-in did not create an instance");
        return;
    }
    struct Setting {
        const char* name;
        float value;
    };
    const Setting typical[] = {
        {"Enable", 1},   {"Preamp", 0.5f},  {"Buzz", 0.5f},    {"Punch", 0.5f},   {"Crunch", 0.5f},
        {"Drive", 0.5f}, {"Low", 0.5f},     {"High", 0.5f},    {"Level", 0.5f},   {"SpkReso", 0.5f},
        {"SpkRoll", 0.5f}, {"Stereo", stereo}, {"Limiter", 1}, {"PSI_En", inputs}, {"PSI_Thr", 0.5f},
        {"OS_Enab", inputs},  {"OS_Gain", 0.5f}, {"OS_Bias", 0.5f}, {"OS_Level", 0.5f},
        {"OverSmp", factor == 1 ? 0.0f : factor == 4 ? 0.5f : 1.0f},
    };
    for (const Setting& s : typical)
        if (!plugin.set(s.name, s.value)) {
            state.SkipWithError((std::string("no parameter ") + s.name).c_str());
            return;
        }
    plugin.dispatch(effSetBlockSize, block);
    Buffers b(2, silent, block);
    plugin.dispatch(effMainsChanged, 1);
    // Settle: the first block takes the settings, silence decays toward denormals.
    for (int i = 0, frames = 0; i < 8 || frames < 200 * kBlock; ++i, frames += block) b.process(fx);

    const double t0 = threadSeconds();
    for (auto _ : state) {
        b.process(fx);
        benchmark::DoNotOptimize(b.out[0][0]);
    }
    const double seconds = threadSeconds() - t0;
    const int64_t frames = int64_t(state.iterations()) * block;
    plugin.dispatch(effMainsChanged, 0);
    reportPerFrame(state, frames, seconds);
    // Our frame against one sample of the peer's single channel.
    if (const double peer = peerNanosecondsPerSample(); peer > 0)
        state.counters["x_peer_sample"] = seconds * 1e9 / double(frames) / peer;
}
void pluginCases(benchmark::internal::Benchmark* b) {
    for (int stereo : {1, 0})
        for (int inputs : {1, 0})
            for (int factor : {1, 4, 16})
                for (int block : {32, 256, 4096}) b->Args({stereo, inputs, factor, block, 0});
    b->Args({1, 1, 16, 256, 1});  // silence, the denormal guard
}
BENCHMARK(BM_Plugin)->ArgNames({"stereo", "inputs", "os", "block", "silent"})->Apply(pluginCases);

// Heap bytes allocated by this process: every operator new is counted,
// whoever calls it (a plain new, a container, a table built by an instance).
std::atomic<int64_t> gHeapBytes{0};

// Bytes one instance holds: the VST2 plug-in object (the shell with its
// effect, no editor) and what it allocates. Tables built by the first
// instance and shared by all the later ones are counted once, as shared_bytes.
void BM_BytesPerInstance(benchmark::State& state) {
    struct Figures {
        int64_t first = 0, second = 0;
    };
    // Measured once per process: the first instance ever made here pays for
    // the shared tables, whatever repetition this is.
    static const Figures figures = [] {
        auto made = [](std::unique_ptr<VstEffect>& fx) {
            const int64_t before = gHeapBytes.load();
            fx = std::make_unique<VstEffect>(hostCallback, nullptr);
            return gHeapBytes.load() - before;
        };
        std::unique_ptr<VstEffect> first, second;
        Figures f;
        f.first = made(first);
        f.second = made(second);
        return f;
    }();
    for (auto _ : state) benchmark::DoNotOptimize(&figures);
    state.counters["instance_bytes"] = double(figures.second);
    state.counters["object_bytes"] = double(sizeof(VstEffect));
    state.counters["engine_bytes"] = double(sizeof(PreampEngine));
    state.counters["shared_bytes"] = double(figures.first - figures.second);
    state.counters["instance_KiB"] = double(figures.second) / 1024.0;
}
BENCHMARK(BM_BytesPerInstance)->Iterations(1);

// The peer tube amp on its own, per sample of its one channel.
void BM_PeerTubeAmpBlock(benchmark::State& state) {
    Instance peer(kPeerPath);
    AEffect* fx = peer.effect();
    if (!fx || !(fx->flags & effFlagsCanReplacing)) {
        state.SkipWithError("peer plug-in not installed");
        return;
    }
    Buffers b(std::max(fx->numInputs, fx->numOutputs), false);
    peer.dispatch(effMainsChanged, 1);
    for (int i = 0; i < 100; ++i) b.process(fx);
    const double t0 = threadSeconds();
    for (auto _ : state) {
        b.process(fx);
        benchmark::DoNotOptimize(b.out[0][0]);
    }
    const double seconds = threadSeconds() - t0;
    peer.dispatch(effMainsChanged, 0);
    reportPerFrame(state, int64_t(state.iterations()) * kBlock, seconds);
}
BENCHMARK(BM_PeerTubeAmpBlock);

}  // namespace

// Counting allocator for BM_BytesPerInstance. Sized and aligned forms fall
// back on these.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    gHeapBytes.fetch_add(int64_t(n), std::memory_order_relaxed);
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
