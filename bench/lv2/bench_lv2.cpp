// The LV2 bundle against the VST2 module in one run: the same typical
// settings, the same input, the same block sizes, at each oversampling
// factor; the LV2 instance through Debian's lilv, the VST2 one through its
// entry point. Both report ns per stereo frame; the LV2 cases also report
// their cost against the VST2 case measured just before them.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <time.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "lv2/Ports.h"
#include "contract/Parameters.h"
#include "vst/AEffect.h"

namespace {

constexpr double kRate = 48000;
constexpr int kSource = 8192;  // a multiple of every block size

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Every stage and both input sections on, Stereo On; oversampling from the case.
void typicalSettings(int factor, float values[kNumParams]) {
    for (int32_t i = 0; i < kNumParams; ++i) values[i] = 0.5f;
    for (int32_t on : {kEnable, kStereo, kLimiter, kPsiEn, kOsEnab}) values[on] = 1.0f;
    values[kAsymm] = values[kSoftClip] = 0.0f;
    values[kOverSmp] = factor == 1 ? 0.0f : factor == 4 ? 0.5f : 1.0f;
}

struct Signal {
    std::vector<float> in[2];
    Signal() {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kSource);
            for (int t = 0; t < kSource; ++t) {
                const double w = 2 * 3.14159265358979323846 * 110 * t / kRate;
                in[c][size_t(t)] = float(0.3 * std::sin(w + c) + 0.1 * std::sin(3 * w) + 0.05 * std::sin(7 * w));
            }
        }
    }
};

double threadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// The last VST2 cost per case (factor, block), for the LV2 case after it.
std::map<std::pair<int, int>, double>& vst2Costs() {
    static std::map<std::pair<int, int>, double> costs;
    return costs;
}

// Warms up with `step` (one block each call), then times it over the
// benchmark's iterations in thread time; answers the cost per frame.
template <typename Step>
double timeBlocks(benchmark::State& state, int block, Step step) {
    for (int frames = 0; frames < 200 * 256; frames += block) step();
    const double t0 = threadSeconds();
    for (auto _ : state) step();
    const double seconds = threadSeconds() - t0;
    const int64_t frames = int64_t(state.iterations()) * block;
    state.SetItemsProcessed(frames);
    state.counters["ns_per_frame"] = seconds * 1e9 / double(frames);
    return seconds / double(frames);
}

// Arguments: oversampling factor, block size.
void BM_Vst2Module(benchmark::State& state) {
    const int factor = int(state.range(0)), block = int(state.range(1));
    void* library = dlopen(DORN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    auto entry = library ? reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain")) : nullptr;
    AEffect* fx = entry ? entry(hostCallback) : nullptr;
    if (!fx) {
        state.SkipWithError("the VST2 module did not create an instance");
        return;
    }
    fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, float(kRate));
    fx->dispatcher(fx, effSetBlockSize, 0, block, nullptr, 0);
    float values[kNumParams];
    typicalSettings(factor, values);
    for (int32_t i = 0; i < kNumParams; ++i) fx->setParameter(fx, i, values[i]);
    fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0);
    static const Signal signal;
    std::vector<float> out[2] = {std::vector<float>(size_t(block)), std::vector<float>(size_t(block))};
    float* op[2] = {out[0].data(), out[1].data()};
    int offset = 0;
    auto step = [&] {
        float* ip[2] = {const_cast<float*>(signal.in[0].data()) + offset, const_cast<float*>(signal.in[1].data()) + offset};
        fx->processReplacing(fx, ip, op, block);
        benchmark::DoNotOptimize(out[0][0]);
        offset = (offset + block) % kSource;
    };
    vst2Costs()[{factor, block}] = timeBlocks(state, block, step);
    fx->dispatcher(fx, effClose, 0, 0, nullptr, 0);
    dlclose(library);
}

struct Lv2World {
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    Lv2World() {
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, DORN_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, lv2port::kPluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~Lv2World() { lilv_world_free(world); }
};

void BM_Lv2Bundle(benchmark::State& state) {
    const int factor = int(state.range(0)), block = int(state.range(1));
    static Lv2World w;
    LilvInstance* lv = w.plugin ? lilv_plugin_instantiate(w.plugin, kRate, nullptr) : nullptr;
    if (!lv) {
        state.SkipWithError("the LV2 bundle did not create an instance");
        return;
    }
    float values[kNumParams];
    typicalSettings(factor, values);
    for (int32_t i = 0; i < kNumParams; ++i) lilv_instance_connect_port(lv, lv2port::kFirstParameter + uint32_t(i), &values[i]);
    static const Signal signal;
    std::vector<float> out[2] = {std::vector<float>(size_t(block)), std::vector<float>(size_t(block))};
    lilv_instance_connect_port(lv, lv2port::kOutLeft, out[0].data());
    lilv_instance_connect_port(lv, lv2port::kOutRight, out[1].data());
    float feed[lv2port::kPortCount - lv2port::kFirstLamp];
    for (uint32_t j = lv2port::kFirstLamp; j < lv2port::kPortCount; ++j)
        lilv_instance_connect_port(lv, j, &feed[j - lv2port::kFirstLamp]);
    lilv_instance_activate(lv);
    int offset = 0;
    auto step = [&] {
        lilv_instance_connect_port(lv, lv2port::kInLeft, const_cast<float*>(signal.in[0].data()) + offset);
        lilv_instance_connect_port(lv, lv2port::kInRight, const_cast<float*>(signal.in[1].data()) + offset);
        lilv_instance_run(lv, uint32_t(block));
        benchmark::DoNotOptimize(out[0][0]);
        offset = (offset + block) % kSource;
    };
    const double cost = timeBlocks(state, block, step);
    const auto vst2 = vst2Costs().find({factor, block});
    if (vst2 != vst2Costs().end()) state.counters["x_vst2"] = cost / vst2->second;
    lilv_instance_deactivate(lv);
    lilv_instance_free(lv);
}

// Each VST2 case directly before its LV2 twin, so that both see the same machine.
void registerPairs() {
    for (int factor : {1, 4, 16})
        for (int block : {64, 256, 1024}) {
            benchmark::RegisterBenchmark("BM_Vst2Module", BM_Vst2Module)->Args({factor, block})->ArgNames({"x", "block"});
            benchmark::RegisterBenchmark("BM_Lv2Bundle", BM_Lv2Bundle)->Args({factor, block})->ArgNames({"x", "block"});
        }
}

}  // namespace

int main(int argc, char** argv) {
    registerPairs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
