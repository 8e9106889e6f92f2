#include "plugin/PreampEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/ProgramBank.h"

#ifdef DORN_HAS_EDITOR
#include "editor/PreampEditor.h"
#endif

const ProductInfo kProductInfo = {"Qen", "Ferrotone Dorn", "Qen Ferrotone Dorn", " x64", 1000};

namespace {

// Copies at most maxChars characters of a, then b, and a terminator.
void copyJoined(char* dst, const char* a, const char* b, size_t maxChars) {
    std::snprintf(dst, maxChars + 1, "%s%s", a, b);
}

// The knob value widened, limited to [0, 1]; NaN gives 0.
double unitClamp(float v) noexcept {
    const double d = static_cast<double>(v);
    if (!(d >= 0.0)) return 0.0;
    return d > 1.0 ? 1.0 : d;
}

// Stores a knob setting; answers whether it changed.
bool changeSetting(double& setting, double value) noexcept {
    if (setting == value) return false;
    setting = value;
    return true;
}

}  // namespace

PreampEffect::PreampEffect(audioMasterCallback master) : AudioEffectX(master, kNumPrograms, kNumParams) {
    curProgram = 0;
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
    cEffect.uniqueID = fourCharCode('Q', 'n', 'T', '4');
    setFlag(effFlagsProgramChunks, false);
    setFlag(effFlagsIsSynth, false);
    setFlag(effFlagsCanReplacing, true);
    setFlag(effFlagsCanDoubleReplacing, true);
    cEffect.initialDelay = 0;
#ifdef DORN_HAS_EDITOR
    new PreampEditor(this);  // registers itself through setEditor
#endif
}

PreampEffect::~PreampEffect() {
    shuttingDown.store(true, std::memory_order_release);
    // Wait out a setParameter or getParameter in progress on another thread.
    paramLock.lock();
    paramLock.unlock();
#ifdef DORN_HAS_EDITOR
    // The engine goes before the editor: stop the editor's refresh reading it.
    if (editor) static_cast<PreampEditor*>(editor)->effectClosing();
#endif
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

void PreampEffect::getParameterLabel(VstInt32, char* label) {
    if (label) *label = 0;
}

void PreampEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (!text || static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumParams)) return;
    formatParamDisplay(index, getParameter(index), text);
}

// ---- programs -----------------------------------------------------------------

void PreampEffect::setProgram(VstInt32 program) {
    if (static_cast<uint32_t>(program) > 15u || program == curProgram) return;
    float values[kNumParams];
    for (int32_t i = 0; i < kNumParams; ++i) values[i] = getParameter(i);
    ProgramBank& bank = ProgramBank::instance();
    bank.saveValues(curProgram, values);
    curProgram = program;
    bank.loadValues(program, values);
    for (int32_t i = 0; i < kNumParams; ++i) setParameter(i, values[i]);
}

void PreampEffect::setProgramName(char* name) {
    if (name) ProgramBank::instance().setName(curProgram, name);
}

void PreampEffect::getProgramName(char* name) {
    if (name) ProgramBank::instance().getName(curProgram, name);
}

// ---- host settings ------------------------------------------------------------

void PreampEffect::setSampleRate(float rate) {
    if (!(rate > 10000.0f && rate < 200000.0f)) return;
    sampleRate = rate;
    LockGuard hold(paramLock);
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
    copyJoined(name, kProductInfo.effect, kProductInfo.platformSuffix, kVstMaxEffectNameLen);
    return true;
}

bool PreampEffect::getVendorString(char* text) {
    if (!text) return false;
    copyJoined(text, kProductInfo.vendor, "", kVstMaxVendorStrLen);
    return true;
}

bool PreampEffect::getProductString(char* text) {
    if (!text) return false;
    copyJoined(text, kProductInfo.product, kProductInfo.platformSuffix, kVstMaxProductStrLen);
    return true;
}

// ---- audio --------------------------------------------------------------------

void PreampEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
}

void PreampEffect::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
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
    // The order of the hand-off table.
    static constexpr int32_t kOrder[kNumParams] = {kEnable,  kPsiEn,  kOsEnab,  kLimiter, kAsymm,   kSoftClip,
                                                   kPreamp,  kBuzz,   kPunch,   kCrunch,  kDrive,   kLow,
                                                   kHigh,    kLevel,  kSpkReso, kSpkRoll, kOverSmp, kPsiThr,
                                                   kOsGain,  kOsBias, kOsLevel, kStereo};
    for (int32_t index : kOrder)
        if (mask & (1u << index)) applyParameter(index, values[index]);
    if (engine.stageDirty != 0) engine.update();
}

void PreampEffect::applyParameter(int32_t index, float v) noexcept {
    PreampEngine& e = engine;
    const double c = unitClamp(v);
    const bool on = v >= 0.5f;
    switch (index) {
    case kEnable: e.enabled = on ? 1 : 0; break;
    case kPsiEn: e.denoiserOn = on; break;
    case kOsEnab: e.squeezoOn = on; break;
    case kLimiter: e.limiterOn = on; break;
    case kAsymm: e.asymmetric = on; break;
    case kSoftClip:
        e.setSoftClipCoefficient(on ? 40.81632653061224 : 204081.6326530612);
        e.displayDirty |= PreampEngine::CrunchBit | PreampEngine::DriveBit;
        break;
    case kPreamp: if (changeSetting(e.preamp, c)) e.stageDirty |= PreampEngine::PreampBit; break;
    case kBuzz: if (changeSetting(e.buzz, c)) e.stageDirty |= PreampEngine::BuzzBit; break;
    case kPunch: if (changeSetting(e.punch, c)) e.stageDirty |= PreampEngine::PunchBit; break;
    case kCrunch: if (changeSetting(e.crunch, c)) e.stageDirty |= PreampEngine::CrunchBit; break;
    case kDrive: if (changeSetting(e.drive, c)) e.stageDirty |= PreampEngine::DriveBit; break;
    case kLow: if (changeSetting(e.low, c)) e.stageDirty |= PreampEngine::ToneStackBit; break;
    case kHigh: if (changeSetting(e.high, c)) e.stageDirty |= PreampEngine::ToneStackBit; break;
    case kLevel: if (changeSetting(e.level, c)) e.stageDirty |= PreampEngine::LevelBit; break;
    case kSpkReso: if (changeSetting(e.spkReso, c)) e.stageDirty |= PreampEngine::SpeakerResonanceBit; break;
    case kSpkRoll: if (changeSetting(e.spkRoll, c)) e.stageDirty |= PreampEngine::SpeakerRollOffBit; break;
    case kOverSmp: {
        const float cf = static_cast<float>(c);
        int32_t k = static_cast<int32_t>(3.0f * cf);
        if (k > 2) k = 2;
        if (k != e.osIndex) {
            e.osIndex = k;
            e.stageDirty |= PreampEngine::AllStages;
        }
        break;
    }
    // Beside its inverse, which the editor uses to write a learnt threshold back.
    case kPsiThr: e.setDenoiserThreshold(PsiDenoiser::thresholdFromParameter(c)); break;
    case kOsGain: e.setSqueezoGain(0.001 + c * c * c * 7.999999999999999); break;
    case kOsBias: {
        double bias = 1.7 + c * 0.30000000000000004;
        bias = bias < 0.0 ? 0.0 : (bias > 4.0 ? 4.0 : bias);
        e.setSqueezoBias(bias);
        break;
    }
    case kOsLevel: e.setSqueezoLevel(0.001 + c * c * c * 7.999999999999999); break;
    case kStereo: channelMode = switchIsOn(v) ? 2 : 1; break;
    default: break;
    }
}

template <typename Sample>
void PreampEffect::processBlock(Sample** inputs, Sample** outputs, VstInt32 n) noexcept {
    if (!inputs || !outputs) return;
    if (shuttingDown.load(std::memory_order_acquire)) return;
    takeParameters();
    if (engine.snapshotDisplay()) displayChanged.store(true, std::memory_order_release);
    if (n <= 0 || !inputs[0] || !outputs[0]) return;

    StageFrame f;
    auto run = [&](Sample x, int32_t channel) noexcept {
        f.input = static_cast<double>(x);
        f.channel = channel;
        engine.processSample(f);
        return static_cast<Sample>(f.output);
    };
    Sample* in0 = inputs[0];
    Sample* out0 = outputs[0];
    Sample* in1 = inputs[1];
    Sample* out1 = outputs[1];
    if (!in1 || !out1) {
        for (VstInt32 i = 0; i < n; ++i) out0[i] = run(in0[i], 0);
    } else if (channelMode == 2 && arrangementChannels.load(std::memory_order_relaxed) == 2) {
        double x0[PreampEngine::kRun], x1[PreampEngine::kRun];
        for (VstInt32 i = 0; i < n; i += PreampEngine::kRun) {
            const int32_t m = n - i < PreampEngine::kRun ? n - i : PreampEngine::kRun;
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
        for (VstInt32 i = 0; i < n; ++i) {
            const Sample y = run(in0[i], 0);
            out0[i] = y;
            out1[i] = y;
        }
    }
}

template void PreampEffect::processBlock<float>(float**, float**, VstInt32) noexcept;
template void PreampEffect::processBlock<double>(double**, double**, VstInt32) noexcept;
