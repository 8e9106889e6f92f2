/*
 * Carries a host's C calls into a C++ plug-in object. The constructor fills the `AEffect` record
 * with static functions and a pointer back to the object, and every call finds its object through
 * that pointer. Dispatcher opcodes are tried in `AudioEffectX` first and fall through to
 * `AudioEffect`. Audio calls are counted at a gate, which destruction closes and then waits on
 * until the running calls have left. `effClose` deletes the object together with the record inside
 * it, so it must be the host's last call.
 */
#include "vst/AudioEffect.h"

#include <cstring>
#include <thread>

namespace {
// `object` was stored as an `AudioEffect*` and must be cast back to exactly that type, since a
// `void*` carries no adjustment for a derived class.
AudioEffect* toEffect(AEffect* e) noexcept { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }
}  // namespace

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
    // Fields not assigned below, such as the latency and the reserved ones, stay zero.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    // Only single precision is announced. The double entry point is filled in below all the same,
    // so a class that supports it just sets `effFlagsCanDoubleReplacing`.
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    cEffect.processDoubleReplacing = processDoubleReplacingClass;
}

AudioEffect::~AudioEffect() {
    // A derived class closes the gate first, while its members still exist;
    // this covers classes that do not, and calls arriving from here on.
    closeAudioGate();
    // The editor is owned here. It goes after the gate has closed, when no audio call can still be
    // using it.
    delete editor;
}

// Closing again does no harm. It must not be called from inside an audio call: that call is itself
// counted, so the wait would never end.
void AudioEffect::closeAudioGate() noexcept {
    // The gate closes before the count is read. The other way round, a call could enter between a
    // count of zero and the closing, and run on while the object is destroyed.
    audioGateClosed_.store(true, std::memory_order_seq_cst);
    // Seq-cst on both sides: a call either saw the gate closed or is counted here.
    while (audioCalls_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

// Other bits stay as they are: 0x10 with `effFlagsHasEditor` on becomes 0x11, and off again 0x10.
void AudioEffect::setFlag(VstInt32 flag, bool on) noexcept {
    if (on)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Takes ownership of the editor. The flag follows the pointer, so a null editor also withdraws the
// announcement to the host.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

// For changes made on the plug-in's side. The value is stored before the host is told, so a host
// that reads it back at once gets the new one. Changes from the host go straight to `setParameter`
// and are not echoed.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;  // the trampoline deletes the instance
    // With 8 programs, 0 to 7 pass. As an unsigned number -1 becomes 18446744073709551615, so one
    // comparison refuses it along with 8. A refused program is ignored and still answers 0.
    case effSetProgram:
        // The whole pointer-sized value: a negative one, or one beyond 32
        // bits, is no program.
        if (static_cast<uint64_t>(value) < static_cast<uint64_t>(numPrograms))
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(static_cast<char*>(ptr)); return 0;
    case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
    case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    // Without an editor the answer is 0 and `ptr` is left untouched.
    case effEditGetRect: return editor && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return editor && editor->openFromHost(ptr, value) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    // A nonzero index means the current program alone, zero the whole bank. The answer is the byte
    // count.
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    // The arguments change places: `value` carries the category and `index` the program.
    case effGetProgramNameIndexed: return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    // The input arrangement arrives as a pointer inside the integer `value`, hence the
    // `reinterpret_cast`.
    case effSetSpeakerArrangement:
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetTailSize: return getTailSize();
    case effGetVstVersion: return getVstVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    // Opcodes not handled here go to the base class, which answers 0 to those it does not know
    // either.
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

// False when there is no host callback or the host declines, so the caller can tell that the
// window kept its size.
bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return audioMaster && audioMaster(&cEffect, audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

// Trampolines: a C entry for every function pointer of the record. They
// tolerate a record without an object (a host calling after a failed open).
VstIntPtr VSTCALLBACK AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt) {
    AudioEffect* effect = toEffect(e);
    if (!effect) return 0;
    // `close()` runs while the object is still whole, then the object is deleted. The record `e`
    // lies inside it, so nothing may touch `e` after that. The answer is 1, not the 0 of the
    // dispatcher.
    if (opcode == effClose) {
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

// The audio trampolines pass the gate, so a callback arriving while the
// instance is being destroyed does nothing instead of reaching a half-destroyed
// object.
void VSTCALLBACK AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* effect = toEffect(e);
    if (!effect) return;
    // `leaveAudioCall` runs even when the gate turned the call away, because every entry must be
    // matched by a leave. An unmatched one would upset the count that `closeAudioGate` waits on.
    if (effect->enterAudioCall()) effect->process(inputs, outputs, frames);
    effect->leaveAudioCall();
}

void VSTCALLBACK AudioEffect::processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* effect = toEffect(e);
    if (!effect) return;
    // Behind a closed gate the output buffers are left as the host passed them.
    if (effect->enterAudioCall()) effect->processReplacing(inputs, outputs, frames);
    effect->leaveAudioCall();
}

void VSTCALLBACK AudioEffect::processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs,
                                                          VstInt32 frames) {
    AudioEffect* effect = toEffect(e);
    if (!effect) return;
    if (effect->enterAudioCall()) effect->processDoubleReplacing(inputs, outputs, frames);
    effect->leaveAudioCall();
}

// Parameter calls do not pass the gate, so `closeAudioGate` does not wait for them.
void VSTCALLBACK AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    if (AudioEffect* effect = toEffect(e)) effect->setParameter(index, value);
}

float VSTCALLBACK AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    AudioEffect* effect = toEffect(e);
    return effect ? effect->getParameter(index) : 0.0f;
}
