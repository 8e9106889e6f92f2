// The plug-in as an LV2 instance: the format-neutral effect, its parameters
// as control ports holding the same stored values in [0, 1], the editor's
// feed and the latency as output ports, written after every run.
//
// Threads: instantiate, activate, deactivate and cleanup come from the host's
// instantiation thread and may allocate; connect_port and run from its audio
// thread, which alone calls into the effect while the instance is active, so
// the effect's locks are never contended there.
#include <lv2/core/lv2.h>

#include <cstring>
#include <memory>

#include "base/DenormalGuard.h"
#include "lv2/OutputFeed.h"
#include "lv2/Ports.h"
#include "plugin/PreampEffect.h"
#include "plugin/ProgramBank.h"

namespace {

// The longest run handed to the effect at once.
constexpr uint32_t kLongestRun = 256;

bool sameBits(float a, float b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Instance {
    std::unique_ptr<PreampEffect> fx;
    float rate = 0.0f;
    bool wasActive = false;
    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    const float* controls[kNumParams] = {};
    const float* learn = nullptr;
    float* feed[lv2port::kPortCount - lv2port::kFirstLamp] = {};
    float defaults[kNumParams];  // what an unconnected control port holds
    float applied[kNumParams];   // what the effect was last given
    bool learnHeld = false;

    // Throws when memory runs out.
    explicit Instance(float sampleRate) {
        ProgramBank::instance().loadValues(0, defaults);
        fx = freshEffect(sampleRate);
    }

    // An effect on program 0 at the rate, or null when it refuses the rate.
    std::unique_ptr<PreampEffect> freshEffect(float sampleRate) {
        auto effect = std::make_unique<PreampEffect>();
        if (!effect->setSampleRate(sampleRate)) return nullptr;
        rate = sampleRate;
        for (int32_t i = 0; i < kNumParams; ++i) applied[i] = effect->parameters().get(i);
        learnHeld = false;
        return effect;
    }

    // A second activation starts from a clean history, as a new instance
    // would; the control ports are applied again on the next run.
    void activate() noexcept {
        if (wasActive) {
            try {
                if (auto effect = freshEffect(rate)) fx = std::move(effect);
            } catch (...) {
                // Out of memory: carry on with the old history.
            }
        }
        wasActive = true;
    }

    void takeControls() noexcept {
        for (int32_t i = 0; i < kNumParams; ++i) {
            const float v = controls[i] ? *controls[i] : defaults[i];
            if (sameBits(v, applied[i])) continue;
            applied[i] = v;
            // Only this thread calls into the effect: the lock is never contended.
            fx->parameters().set(i, v);
        }
        const bool held = learn && *learn >= 0.5f;
        if (held && !learnHeld) startLearning(*fx);
        learnHeld = held;
    }

    void process(uint32_t frames) noexcept {
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = frames - done < kLongestRun ? frames - done : kLongestRun;
            float* in[2], *out[2];
            for (int c = 0; c < 2; ++c) {
                in[c] = audioIn[c] ? const_cast<float*>(audioIn[c]) + done : nullptr;
                out[c] = audioOut[c] ? audioOut[c] + done : nullptr;
            }
            fx->process(in, out, static_cast<int32_t>(n));
            done += n;
        }
    }

    void publishFeed() noexcept {
        OutputFeed d;
        readOutputFeed(*fx, d);
        float values[lv2port::kPortCount - lv2port::kFirstLamp];
        for (uint32_t j = 0; j < lv2port::kLampCount; ++j) values[j] = d.lamps[j];
        values[lv2port::kInLevel - lv2port::kFirstLamp] = d.inLevel;
        values[lv2port::kOutLevel - lv2port::kFirstLamp] = d.outLevel;
        values[lv2port::kLearning - lv2port::kFirstLamp] = d.learning;
        values[lv2port::kLearntThreshold - lv2port::kFirstLamp] = d.learntThreshold;
        // The delay of the oversampling choice this run took.
        values[lv2port::kLatency - lv2port::kFirstLamp] = static_cast<float>(PreampEffect::latencyOf(applied[kOverSmp]));
        for (uint32_t j = 0; j < lv2port::kPortCount - lv2port::kFirstLamp; ++j)
            if (feed[j]) *feed[j] = values[j];
    }
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    try {
        auto self = std::make_unique<Instance>(static_cast<float>(rate));
        return self->fx ? self.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    Instance& self = *static_cast<Instance*>(handle);
    using namespace lv2port;
    if (port == kInLeft || port == kInRight) {
        self.audioIn[port - kInLeft] = static_cast<const float*>(data);
    } else if (port == kOutLeft || port == kOutRight) {
        self.audioOut[port - kOutLeft] = static_cast<float*>(data);
    } else if (port >= kFirstParameter && port < kFirstParameter + kNumParams) {
        self.controls[port - kFirstParameter] = static_cast<const float*>(data);
    } else if (port == kLearn) {
        self.learn = static_cast<const float*>(data);
    } else if (port >= kFirstLamp && port < kPortCount) {
        self.feed[port - kFirstLamp] = static_cast<float*>(data);
    }
}

void activate(LV2_Handle handle) { static_cast<Instance*>(handle)->activate(); }

void run(LV2_Handle handle, uint32_t frames) {
    const DenormalGuard flushToZero;  // for the call; the host's modes restored after it
    Instance& self = *static_cast<Instance*>(handle);
    self.takeControls();
    self.process(frames);
    self.publishFeed();
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {lv2port::kPluginUri, instantiate, connectPort, activate,
                                    run,                 deactivate,  cleanup,     extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
