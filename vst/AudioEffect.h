#pragma once
// Our effect and editor base classes for the VST 2.4 interface: the AEffect
// record, the dispatcher that turns opcodes into virtual calls, the static
// trampolines behind the record's function pointers, and default answers.
//
// Threads: dispatcher(), setParameter() and getParameter() arrive on the host's
// dispatcher/automation threads; processReplacing() and processDoubleReplacing()
// on its audio thread. The base itself holds no lock.
#include <atomic>

#include "vst/AEffect.h"

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();  // deletes the editor
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() noexcept { return &cEffect; }

    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setProgram(VstInt32 program) { curProgram.store(program, std::memory_order_relaxed); }
    virtual VstInt32 getProgram() { return curProgram.load(std::memory_order_relaxed); }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) {
        if (name) *name = 0;
    }

    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    // Stores the value, then tells the host (the editor's path).
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) {
        if (label) *label = 0;
    }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) {
        if (text) *text = 0;
    }
    virtual void getParameterName(VstInt32 /*index*/, char* text) {
        if (text) *text = 0;
    }

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    float getSampleRate() const noexcept { return sampleRate; }
    VstInt32 getBlockSize() const noexcept { return blockSize; }

    // Deprecated accumulating path: does nothing.
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, VstInt32 /*sampleFrames*/) {}

    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/) { return 0; }

    // Stores the editor and announces it to the host through the flags.
    virtual void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const noexcept { return editor; }

    // Audio-callback gate. Every audio callback is bracketed by enterAudioCall
    // and leaveAudioCall, lock-free; enterAudioCall answers false once
    // closeAudioGate has begun, and the call must then do nothing.
    // closeAudioGate (destruction, another thread) returns only when no call
    // that got in is still running.
    bool enterAudioCall() noexcept {
        audioCalls_.fetch_add(1, std::memory_order_seq_cst);
        return !audioGateClosed_.load(std::memory_order_seq_cst);
    }
    void leaveAudioCall() noexcept { audioCalls_.fetch_sub(1, std::memory_order_release); }
    int32_t audioCallsInFlight() const noexcept { return audioCalls_.load(std::memory_order_acquire); }

protected:
    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    std::atomic<VstInt32> curProgram{0};  // any dispatcher thread
    AEffect cEffect;

    void setFlag(VstInt32 flag, bool on) noexcept;
    void closeAudioGate() noexcept;

private:
    std::atomic<int32_t> audioCalls_{0};
    std::atomic<bool> audioGateClosed_{false};

    static VstIntPtr VSTCALLBACK dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
    static void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void VSTCALLBACK processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void VSTCALLBACK processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs,
                                                        VstInt32 frames);
    static void VSTCALLBACK setParameterClass(AEffect* e, VstInt32 index, float value);
    static float VSTCALLBACK getParameterClass(AEffect* e, VstInt32 index);
};

// The 2.4 extensions: names, speaker arrangement, capability queries.
class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* /*input*/, VstSpeakerArrangement* /*output*/) {
        return false;
    }
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    virtual VstInt32 getPlugCategory() { return 0; }
    virtual VstInt32 getTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return 2400; }

    // effVendorSpecific: a host's own message; -> 0 when it is not understood.
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) {
        return 0;
    }
    // Asks the host to make the editor's window width x height pixels
    // (audioMasterSizeWindow); answers whether it did.
    bool sizeWindow(VstInt32 width, VstInt32 height);
};

// Key code a host passes to the editor's key hooks.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;      // virtual key, 0 for none
    unsigned char modifier;  // modifier bits
};

// Editor base: the host's window operations, forwarded by the dispatcher.
// Virtual slots in this order: destructor, getEffect, getRect, open, close,
// isOpen, idle, onKeyDown, onKeyUp, onWheel, setKnobMode.
// Threads: the host's user-interface thread.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    virtual bool getRect(ERect** rect) {
        if (rect) *rect = nullptr;
        return false;
    }
    virtual bool open(void* parent) {
        systemWindow = parent;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onWheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }
    // effEditOpen with its value, which some Linux hosts fill with their
    // X Display*; an editor that needs no more than the parent keeps this.
    virtual bool openFromHost(void* parent, VstIntPtr /*value*/) { return open(parent); }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
