#include "plugin/PreampEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/DenormalGuard.h"
#include "plugin/EditorFactory.h"
#include "plugin/ProgramBank.h"

namespace {

// Copies at most maxChars characters of a, then b, and a terminator.
void copyJoined(char* dst, const char* a, const char* b, size_t maxChars) {
    std::snprintf(dst, maxChars + 1, "%s%s", a, b);
}

// Stores a knob setting; answers whether it changed.
bool changeSetting(double& setting, double value) noexcept {
    if (setting == value) return false;
    setting = value;
    return true;
}

}  // namespace

PreampEffect::PreampEffect(audioMasterCallback master) : AudioEffectX(master, kNumPrograms, kNumParams) {
    curProgram.store(0, std::memory_order_relaxed);
    float values[kNumParams];
    ProgramBank::instance().loadValues(0, values);
    for (int32_t i = 0; i < kNumParams; ++i) setParameter(i, values[i]);
    sampleRate = 44100.0f;
    {
        LockGuard hold(paramLock);
        dirtyMask |= SampleRateChanged;
    }
    blockSize = 256;
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    cEffect.uniqueID = static_cast<VstInt32>(kProduct.uniqueIdCode());
    setFlag(effFlagsProgramChunks, false);
    setFlag(effFlagsIsSynth, false);
    setFlag(effFlagsCanReplacing, true);
    setFlag(effFlagsCanDoubleReplacing, true);
    cEffect.initialDelay = 0;
    editorUser = makeEditor(*this, port);
}

PreampEffect::~PreampEffect() {
    shuttingDown.store(true, std::memory_order_release);
    // Wait for an audio callback in progress on another thread to return;
    // one that starts from here on does nothing.
    closeAudioGate();
    // Wait out a setParameter or getParameter in progress on another thread.
    paramLock.lock();
    paramLock.unlock();
    // The engine goes before the editor: stop the editor's refresh reading it.
    if (editorUser) editorUser->effectClosing();
}

// ---- parameters -------------------------------------------------------------

void PreampEffect::setParameter(VstInt32 index, float value) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumParams)) return;
    LockGuard hold(paramLock);
    paramValues[index] = value;
    dirtyMask |= 1u << index;
}

float PreampEffect::getParameter(VstInt32 index) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumParams)) return 0.0f;
    LockGuard hold(paramLock);
    return paramValues[index];
}

uint32_t PreampEffect::pendingDirtyMask() {
    LockGuard hold(paramLock);
    return dirtyMask;
}

void PreampEffect::getParameterName(VstInt32 index, char* text) {
    if (!text) return;
    const bool known = static_cast<uint32_t>(index) < static_cast<uint32_t>(kNumParams);
    copyJoined(text, known ? kParamTable[index].name : "Unknown", "", kVstMaxParamStrLen);
}

void PreampEffect::getParameterLabel(VstInt32 index, char* label) {
    if (!label) return;
    const bool known = static_cast<uint32_t>(index) < static_cast<uint32_t>(kNumParams);
    copyJoined(label, known ? kParamTable[index].label : "", "", kVstMaxParamStrLen);
}

void PreampEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (!text || static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumParams)) return;
    formatParamDisplay(index, getParameter(index), text);
}

// ---- programs -----------------------------------------------------------------

void PreampEffect::setProgram(VstInt32 program) {
    if (static_cast<uint32_t>(program) > 15u) return;
    // One switch at a time, and whole: a second thread's switch, automation
    // and the audio thread's hand-off see either the old program or the new.
    LockGuard hold(paramLock);
    const VstInt32 current = curProgram.load(std::memory_order_relaxed);
    if (program == current) return;
    ProgramBank& bank = ProgramBank::instance();
    bank.saveValues(current, paramValues);
    curProgram.store(program, std::memory_order_relaxed);
    bank.loadValues(program, paramValues);
    dirtyMask |= (1u << kNumParams) - 1;
}

void PreampEffect::setProgramName(char* name) {
    if (name) ProgramBank::instance().setName(curProgram.load(std::memory_order_relaxed), name);
}

void PreampEffect::getProgramName(char* name) {
    if (name) ProgramBank::instance().getName(curProgram.load(std::memory_order_relaxed), name);
}

// ---- host settings ------------------------------------------------------------

void PreampEffect::setSampleRate(float rate) {
    if (!(rate > 10000.0f && rate < 200000.0f)) return;
    // The audio thread reads the rate while it holds the lock.
    LockGuard hold(paramLock);
    sampleRate = rate;
    dirtyMask |= SampleRateChanged;
}

void PreampEffect::setBlockSize(VstInt32 size) {
    if (size >= 1 && size <= 65536) blockSize = size;
}

bool PreampEffect::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) {
    if (!input || !output) return false;
    const int32_t n = input->numChannels < output->numChannels ? input->numChannels : output->numChannels;
    arrangementChannels.store(n, std::memory_order_relaxed);
    return true;
}

bool PreampEffect::getEffectName(char* name) {
    if (!name) return false;
    copyJoined(name, kProduct.effect, kProduct.platformSuffix, kVstMaxEffectNameLen);
    return true;
}

bool PreampEffect::getVendorString(char* text) {
    if (!text) return false;
    copyJoined(text, kProduct.vendor, "", kVstMaxVendorStrLen);
    return true;
}

bool PreampEffect::getProductString(char* text) {
    if (!text) return false;
    copyJoined(text, kProduct.product, kProduct.platformSuffix, kVstMaxProductStrLen);
    return true;
}

// ---- audio --------------------------------------------------------------------

// Counted in and out, so that destruction waits for a block in progress;
// flush-to-zero for the call, the host's control word restored after it.
void PreampEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    const DenormalGuard flushToZero;
    if (enterAudioCall()) processBlock(inputs, outputs, sampleFrames);
    leaveAudioCall();
}

void PreampEffect::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    const DenormalGuard flushToZero;
    if (enterAudioCall()) processBlock(inputs, outputs, sampleFrames);
    leaveAudioCall();
}

void PreampEffect::takeParameters() noexcept {
    float values[kNumParams];
    uint32_t mask = 0;
    float rate = 0.0f;
    {
        TryLockGuard hold(paramLock);
        if (hold.owns() && dirtyMask != 0) {
            std::memcpy(values, paramValues, sizeof values);
            mask = dirtyMask;
            rate = sampleRate;
            dirtyMask = 0;
        }
    }
    if (mask == 0) return;

    if (mask & SampleRateChanged) {
        if (rate > 0.0f && rate < 1000000.0f) {
            const double T = 1.0 / static_cast<double>(rate);
            if (T != engine.samplePeriod) {
                engine.samplePeriod = T;
                engine.stageDirty |= PreampEngine::FullRecompute;
            }
        }
    }
    // No destination reads or writes another's setting, so the order of
    // the parameters leaves the engine the same.
    for (int32_t index = 0; index < kNumParams; ++index)
        if (mask & (1u << index)) applyParameter(index, values[index]);
    if (engine.stageDirty != 0) engine.update();
}

// Where each parameter goes and its units: both from the parameter table.
void PreampEffect::applyParameter(int32_t index, float v) noexcept {
    PreampEngine& e = engine;
    const double x = parameterUnits(index, v);
    const bool on = x != 0.0;
    // A stage knob: stored, and when it changed, the bit of the stage whose
    // update takes that setting is marked.
    auto knob = [&](double PreampChain::*setting) noexcept {
        if (changeSetting(e.*setting, x)) e.stageDirty |= PreampEngine::knobBit(setting);
    };
    switch (kParamTable[index].route) {
    case ParamRoute::Enable: e.enabled = on ? 1 : 0; break;
    case ParamRoute::DenoiserOn: e.denoiserOn = on; break;
    case ParamRoute::SqueezoOn: e.squeezoOn = on; break;
    case ParamRoute::Limiter: e.limiterOn = on; break;
    case ParamRoute::Asymmetry: e.asymmetric = on; break;
    case ParamRoute::SoftClip:
        // The element's gain is read per sample; only the display copies
        // (the loop linearized at g·R) need refreshing.
        e.setSoftClipCoefficient(on ? SoftClipElement::kInputGainOn : SoftClipElement::kInputGainOff);
        e.displayDirty |= PreampEngine::CrunchBit | PreampEngine::DriveBit;
        break;
    case ParamRoute::PreampKnob: knob(&PreampEngine::preamp); break;
    case ParamRoute::BuzzKnob: knob(&PreampEngine::buzz); break;
    case ParamRoute::PunchKnob: knob(&PreampEngine::punch); break;
    case ParamRoute::CrunchKnob: knob(&PreampEngine::crunch); break;
    case ParamRoute::DriveKnob: knob(&PreampEngine::drive); break;
    case ParamRoute::LowKnob: knob(&PreampEngine::low); break;
    case ParamRoute::HighKnob: knob(&PreampEngine::high); break;
    case ParamRoute::LevelKnob: knob(&PreampEngine::level); break;
    case ParamRoute::SpeakerResoKnob: knob(&PreampEngine::spkReso); break;
    case ParamRoute::SpeakerRollKnob: knob(&PreampEngine::spkRoll); break;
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
void PreampEffect::processBlock(Sample** inputs, Sample** outputs, VstInt32 n) noexcept {
    if (!inputs || !outputs) return;
    if (shuttingDown.load(std::memory_order_acquire)) return;
    takeParameters();
    engine.snapshotDisplay();
    if (n <= 0 || !inputs[0] || !outputs[0]) return;

    Sample* in0 = inputs[0];
    Sample* out0 = outputs[0];
    Sample* in1 = inputs[1];
    Sample* out1 = outputs[1];
    constexpr int32_t kRun = PreampEngine::kRun;
    // Channel 0 alone, its result to output 0 and, when given, to second.
    auto mono = [&](Sample* second) noexcept {
        double x[kRun];
        for (VstInt32 i = 0; i < n; i += kRun) {
            const int32_t m = n - i < kRun ? n - i : kRun;
            // The inputs are read before a shared buffer is written.
            for (int32_t j = 0; j < m; ++j) x[j] = static_cast<double>(in0[i + j]);
            engine.processMonoRun(x, m);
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
    } else if (channelMode == 2 && arrangementChannels.load(std::memory_order_relaxed) == 2) {
        double x0[kRun], x1[kRun];
        for (VstInt32 i = 0; i < n; i += kRun) {
            const int32_t m = n - i < kRun ? n - i : kRun;
            // Both inputs are read before a shared buffer is written.
            for (int32_t j = 0; j < m; ++j) {
                x0[j] = static_cast<double>(in0[i + j]);
                x1[j] = static_cast<double>(in1[i + j]);
            }
            engine.processStereoRun(x0, x1, m);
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

template void PreampEffect::processBlock<float>(float**, float**, VstInt32) noexcept;
template void PreampEffect::processBlock<double>(double**, double**, VstInt32) noexcept;
