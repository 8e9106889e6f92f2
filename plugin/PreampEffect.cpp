#include "plugin/PreampEffect.h"

#include "base/DenormalGuard.h"
#include "plugin/ProgramBank.h"

// A route without its case in applyParameter fails the build.
#pragma GCC diagnostic error "-Wswitch"

PreampEffect::PreampEffect(HostLink* host) : bank(ProgramBank::instance()), host(host) {
    params.exchange([&](float* values) {
        bank.loadValues(0, values);
        return true;
    });
    params.setSampleRate(44100.0f);
}

PreampEffect::~PreampEffect() {
    shuttingDown.store(true, std::memory_order_release);
    // Wait out a call on the store in progress on another thread.
    params.settle();
}

void PreampEffect::Port::setParameterAutomated(ParamIndex index, float value) {
    fx.setParameter(index, value);
    if (fx.host) fx.host->automate(index, value);
}

void PreampEffect::setParameter(int32_t index, float value) {
    params.set(index, value);
    if (host && index == kOverSmp) host->latencyMayHaveChanged();
}

// ---- programs -----------------------------------------------------------------

void PreampEffect::setProgram(int32_t program) {
    if (static_cast<uint32_t>(program) >= static_cast<uint32_t>(kNumPrograms)) return;
    // One switch at a time, and whole: a second thread's switch, automation
    // and the audio thread's hand-off see either the old program or the new.
    bool switched = false;
    params.exchange([&](float* values) {
        const int32_t current = curProgram.load(std::memory_order_relaxed);
        if (program == current) return false;
        bank.saveValues(current, values);
        curProgram.store(program, std::memory_order_relaxed);
        bank.loadValues(program, values);
        switched = true;
        return true;
    });
    if (switched && host) host->latencyMayHaveChanged();
}

void PreampEffect::setProgramName(const char* name) {
    if (name) bank.setName(program(), name);
}

void PreampEffect::getProgramName(char* name) {
    if (name) bank.getName(program(), name);
}

// ---- host settings ------------------------------------------------------------

bool PreampEffect::setSampleRate(float rate) {
    if (!(rate > 10000.0f && rate < 200000.0f)) return false;
    params.setSampleRate(rate);
    return true;
}

// ---- hand-off and audio ---------------------------------------------------------

void PreampEffect::takeParameters() noexcept {
    ParameterStore::Taken taken;
    const uint32_t mask = params.take(taken);
    if (mask == 0) return;

    if (mask & SampleRateChanged) {
        const float rate = taken.sampleRate;
        if (rate > 0.0f && rate < 1000000.0f) {
            const double T = 1.0 / static_cast<double>(rate);
            if (T != engine_.samplePeriod) {
                engine_.samplePeriod = T;
                engine_.stageDirty |= PreampEngine::FullRecompute;
            }
        }
    }
    // No destination reads or writes another's setting, so the order of
    // the parameters leaves the engine the same.
    for (int32_t index = 0; index < kNumParams; ++index)
        if (mask & (1u << index)) applyParameter(index, taken.values[index]);
    if (engine_.stageDirty != 0) engine_.update();
}

// Where each parameter goes and its units: both from the parameter table.
void PreampEffect::applyParameter(int32_t index, float v) noexcept {
    PreampEngine& e = engine_;
    const double x = parameterUnits(index, v);
    const bool on = x != 0.0;
    switch (kParamTable[index].route) {
    case ParamRoute::StageKnob: e.setKnob(static_cast<ParamIndex>(index), x); break;
    case ParamRoute::Enable: e.enabled = on ? 1 : 0; break;
    case ParamRoute::DenoiserOn: e.denoiserOn = on; break;
    case ParamRoute::SqueezoOn: e.squeezoOn = on; break;
    case ParamRoute::Limiter: e.limiterOn = on; break;
    case ParamRoute::Asymmetry: e.asymmetric = on; break;
    case ParamRoute::SoftClip:
        // The element's gain is read per sample; only the display copies
        // (the loop linearized at g·R) need refreshing.
        e.setSoftClipCoefficient(on ? SoftClipElement::kInputGainOn : SoftClipElement::kInputGainOff);
        e.displayDirty |= PreampEngine::SoftClipStages;
        break;
    case ParamRoute::Oversampling: {
        const int32_t k = static_cast<int32_t>(x);
        if (k != e.osIndex) {
            e.osIndex = k;
            e.stageDirty |= PreampEngine::AllStages;
        }
        break;
    }
    case ParamRoute::DenoiserThreshold: e.setDenoiserThreshold(x); break;
    case ParamRoute::SqueezoGain: e.setSqueezoGain(x); break;
    case ParamRoute::SqueezoBias: e.setSqueezoBias(x); break;
    case ParamRoute::SqueezoLevel: e.setSqueezoLevel(x); break;
    case ParamRoute::ChannelMode: channelMode = on ? 2 : 1; break;
    case ParamRoute::None: break;
    }
}

template <typename Sample>
void PreampEffect::processBlock(Sample** inputs, Sample** outputs, int32_t n) noexcept {
    if (!inputs || !outputs) return;
    if (shuttingDown.load(std::memory_order_acquire)) return;
    takeParameters();
    engine_.snapshotDisplay();
    if (n <= 0 || !inputs[0] || !outputs[0]) return;

    Sample* in0 = inputs[0];
    Sample* out0 = outputs[0];
    Sample* in1 = inputs[1];
    Sample* out1 = outputs[1];
    constexpr int32_t kRun = PreampEngine::kRun;
    // Channel 0 alone, its result to output 0 and, when given, to second.
    auto mono = [&](Sample* second) noexcept {
        double x[kRun];
        for (int32_t i = 0; i < n; i += kRun) {
            const int32_t m = n - i < kRun ? n - i : kRun;
            // The inputs are read before a shared buffer is written.
            for (int32_t j = 0; j < m; ++j) x[j] = static_cast<double>(in0[i + j]);
            engine_.processMonoRun(x, m);
            for (int32_t j = 0; j < m; ++j) {
                const Sample y = static_cast<Sample>(x[j]);
                out0[i + j] = y;
                if (second) second[i + j] = y;
            }
        }
    };
    if (!in1) {
        // No right input: the left result, and on a right output too, so
        // that no stale host memory goes out there.
        mono(out1);
    } else if (!out1) {
        mono(nullptr);
    } else if (channelMode == 2 && hostChannels.load(std::memory_order_relaxed) == 2) {
        double x0[kRun], x1[kRun];
        for (int32_t i = 0; i < n; i += kRun) {
            const int32_t m = n - i < kRun ? n - i : kRun;
            // Both inputs are read before a shared buffer is written.
            for (int32_t j = 0; j < m; ++j) {
                x0[j] = static_cast<double>(in0[i + j]);
                x1[j] = static_cast<double>(in1[i + j]);
            }
            engine_.processStereoRun(x0, x1, m);
            for (int32_t j = 0; j < m; ++j) {
                out0[i + j] = static_cast<Sample>(x0[j]);
                out1[i + j] = static_cast<Sample>(x1[j]);
            }
        }
    } else {
        // Mono to both outputs; input 1 is not read.
        mono(out1);
    }
}

// Flush-to-zero for the call, the host's control word restored after it.
void PreampEffect::process(float** inputs, float** outputs, int32_t frames) noexcept {
    const DenormalGuard flushToZero;
    processBlock(inputs, outputs, frames);
}

void PreampEffect::process(double** inputs, double** outputs, int32_t frames) noexcept {
    const DenormalGuard flushToZero;
    processBlock(inputs, outputs, frames);
}
