#pragma once
// The plug-in as a VST 2.4 effect: our AudioEffectX over the format-neutral
// PreampEffect. Each opcode it answers is handed to the effect with the
// interface's limits applied here; the effect's automation goes back to the
// host as audioMasterAutomate. The editor, when the module has one, is the
// platform's editor wrapped as an AEffEditor (VstEditor).
//
// Threads: as AudioEffect; the audio callbacks reach the effect through the
// base's gate, which destruction closes first.
//
// Latency: initialDelay holds the delay of the stored oversampling choice.
// When a parameter or a program changes it, the host hears
// audioMasterIOChanged, initialDelay already new, on the thread that made
// the change; a change made on the audio thread (the thread of the latest
// audio callback) is told at the host's next call from another thread: a
// dispatcher opcode (effEditIdle, effIdle, ...) or getParameter.
#include <atomic>
#include <cstdint>
#include <memory>

#include "contract/EditorPort.h"
#include "contract/EditorWindow.h"
#include "plugin/PreampEffect.h"
#include "vst/AudioEffect.h"

class VstEffect final : public AudioEffectX, private HostLink {
public:
    // The module's editor for the effect's port, or null for none.
    using EditorMaker = std::unique_ptr<EditorWindow> (*)(EditorPort& port);

    // `makeEditor` null: no editor.
    VstEffect(audioMasterCallback audioMaster, EditorMaker makeEditor);
    ~VstEffect() override;

    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    void setParameter(VstInt32 index, float value) override { fx.setParameter(index, value); }
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    void setProgram(VstInt32 program) override { fx.setProgram(program); }
    VstInt32 getProgram() override { return fx.program(); }
    void setProgramName(char* name) override { fx.setProgramName(name); }
    void getProgramName(char* name) override { fx.getProgramName(name); }

    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;

    // The editor's scale: what the plug-in can do, and a host's scale word.
    VstInt32 canDo(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

private:
    void automate(int32_t index, float value) override;

    // ---- latency ----
    void latencyMayHaveChanged() override;
    // Whether the caller is the thread of the latest audio callback.
    bool onAudioThread() const noexcept;
    // A thread that is not the audio thread: the pending change, if any,
    // into initialDelay and, when it moved, to the host.
    void tellPendingLatency();

    std::atomic<uintptr_t> audioThread{0};  // 0 until the first audio callback
    std::atomic<bool> latencyPending{false};
    std::atomic<bool> tellingLatency{false};  // one thread tells at a time

    PreampEffect fx{this};
    EditorWindow* editorWindow = nullptr;  // owned through the base's editor
};
