#include "vst/VstEffect.h"

#include <cstdio>
#include <cstring>

#include "base/ThreadId.h"
#include "contract/ProductRecord.h"
#include "vst/VstEditor.h"

namespace {

// Copies at most maxChars characters of a, then b, and a terminator.
void copyJoined(char* dst, const char* a, const char* b, size_t maxChars) {
    std::snprintf(dst, maxChars + 1, "%s%s", a, b);
}

bool inTable(VstInt32 index) noexcept { return static_cast<uint32_t>(index) < static_cast<uint32_t>(kNumParams); }

}  // namespace

VstEffect::VstEffect(audioMasterCallback master, EditorMaker makeEditor)
    : AudioEffectX(master, kNumPrograms, kNumParams) {
    sampleRate = fx.sampleRate();
    blockSize = 256;
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    cEffect.uniqueID = static_cast<VstInt32>(kProduct.uniqueIdCode());
    setFlag(effFlagsProgramChunks, false);
    setFlag(effFlagsIsSynth, false);
    setFlag(effFlagsCanReplacing, true);
    setFlag(effFlagsCanDoubleReplacing, true);
    cEffect.initialDelay = fx.latency();
    if (!makeEditor) return;
    if (std::unique_ptr<EditorWindow> window = makeEditor(fx.editorPort())) {
        editorWindow = window.get();
        setEditor(new VstEditor(*this, std::move(window)));
    }
}

VstEffect::~VstEffect() {
    // Wait for an audio callback in progress on another thread to return;
    // one that starts from here on does nothing.
    closeAudioGate();
    // The effect goes before the editor: stop the editor's refresh reading it.
    if (editorWindow) editorWindow->effectClosing();
}

void VstEffect::automate(int32_t index, float value) {
    if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

// ---- parameters -------------------------------------------------------------

float VstEffect::getParameter(VstInt32 index) {
    if (latencyPending.load(std::memory_order_relaxed) && !onAudioThread()) tellPendingLatency();
    return fx.parameters().get(index);
}

void VstEffect::getParameterName(VstInt32 index, char* text) {
    if (!text) return;
    copyJoined(text, inTable(index) ? kParamTable[index].name : "Unknown", "", kVstMaxParamStrLen);
}

void VstEffect::getParameterLabel(VstInt32 index, char* label) {
    if (!label) return;
    copyJoined(label, inTable(index) ? kParamTable[index].label : "", "", kVstMaxParamStrLen);
}

void VstEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (!text || !inTable(index)) return;
    formatParamDisplay(index, fx.parameters().get(index), text);
}

// ---- host settings ------------------------------------------------------------

void VstEffect::setSampleRate(float rate) {
    if (fx.setSampleRate(rate)) sampleRate = rate;
}

void VstEffect::setBlockSize(VstInt32 size) {
    // Processing takes any block length: the size is only kept.
    if (size >= 1 && size <= 65536) blockSize = size;
}

bool VstEffect::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) {
    if (!input || !output) return false;
    fx.setHostChannels(input->numChannels < output->numChannels ? input->numChannels : output->numChannels);
    return true;
}

bool VstEffect::getEffectName(char* name) {
    if (!name) return false;
    copyJoined(name, kProduct.effect, kProduct.platformSuffix, kVstMaxEffectNameLen);
    return true;
}

bool VstEffect::getVendorString(char* text) {
    if (!text) return false;
    copyJoined(text, kProduct.vendor, "", kVstMaxVendorStrLen);
    return true;
}

bool VstEffect::getProductString(char* text) {
    if (!text) return false;
    copyJoined(text, kProduct.product, kProduct.platformSuffix, kVstMaxProductStrLen);
    return true;
}

VstInt32 VstEffect::getVendorVersion() { return kProduct.version(); }

// ---- the editor's scale -------------------------------------------------------

namespace {

// The scale word some hosts send, before or after the editor opens:
// effVendorSpecific with index 'PreS', value 'AeCs' and the factor in opt.
constexpr VstInt32 kScaleWordIndex = fourCharCode('P', 'r', 'e', 'S');
constexpr VstIntPtr kScaleWordValue = fourCharCode('A', 'e', 'C', 's');
// What hosts ask before they send it.
constexpr char kCanScale[] = "supportsViewDpiScaling";

}  // namespace

VstInt32 VstEffect::canDo(char* text) {
    // 1: yes; 0: don't know, for everything else.
    return editorWindow && std::strcmp(text, kCanScale) == 0 ? 1 : 0;
}

VstIntPtr VstEffect::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) {
    if (index != kScaleWordIndex || value != kScaleWordValue || !editorWindow) return 0;
    editorWindow->setHostScale(opt);
    return 1;
}

// ---- audio --------------------------------------------------------------------

void VstEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    audioThread.store(currentThreadId(), std::memory_order_relaxed);
    fx.process(inputs, outputs, sampleFrames);
}

void VstEffect::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    audioThread.store(currentThreadId(), std::memory_order_relaxed);
    fx.process(inputs, outputs, sampleFrames);
}

// ---- latency ------------------------------------------------------------------

VstIntPtr VstEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // A change taken on the audio thread is told from the host's own thread.
    if (opcode != effClose && latencyPending.load(std::memory_order_relaxed) && !onAudioThread())
        tellPendingLatency();
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

bool VstEffect::onAudioThread() const noexcept {
    return audioThread.load(std::memory_order_relaxed) == currentThreadId();
}

void VstEffect::latencyMayHaveChanged() {
    latencyPending.store(true);
    // Hosts forbid audioMasterIOChanged on their audio thread.
    if (!onAudioThread()) tellPendingLatency();
}

void VstEffect::tellPendingLatency() {
    // A thread that finds another telling leaves its change pending: the
    // teller looks again after it lets go (or the next host call takes it).
    // The host may call back into the plug-in from audioMasterIOChanged.
    while (latencyPending.load()) {
        if (tellingLatency.exchange(true)) return;
        while (latencyPending.exchange(false)) {
            const VstInt32 latency = fx.latency();
            if (latency == cEffect.initialDelay) continue;  // written by the teller alone
            __atomic_store_n(&cEffect.initialDelay, latency, __ATOMIC_RELEASE);
            if (audioMaster) audioMaster(&cEffect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
        }
        tellingLatency.store(false);
    }
}
