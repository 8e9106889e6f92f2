/*
 * Puts one PreampEngine behind the VST interface and gives the editor a narrow way into it. Host
 * calls arrive through the AudioEffectX overrides, editor calls through the nested Port, and both
 * meet at the same getParameter and getParameterDisplay, so they see the same values. Port also
 * forwards to the engine's display feed and denoiser, so an editor needs no engine types of its
 * own.
 */
#pragma once
// The plug-in object of one instance.
//
// Threads: dispatcher operations, setParameter and getParameter may come from
// any host or editor thread and block on paramLock only for a copy. The audio
// callbacks only attempt paramLock and never wait; they alone touch the engine.
#include <atomic>
#include <cstdint>

#include "base/Lock.h"
#include "engine/PreampEngine.h"
#include "plugin/EditorPort.h"
#include "plugin/Parameters.h"
#include "plugin/ProductRecord.h"
#include "vst/AudioEffect.h"

class PreampEffect : public AudioEffectX {
public:
    explicit PreampEffect(audioMasterCallback audioMaster);
    ~PreampEffect() override;

    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;

    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return kProduct.version(); }

    // The editor's way in.
    EditorPort& editorPort() noexcept { return port; }
    // For tests.
    PreampEngine& getEngine() noexcept { return engine; }
    // sampleRate and blockSize are protected members of the SDK base class, so outside readers
    // need these accessors.
    float getSampleRate() const noexcept { return sampleRate; }
    VstInt32 getBlockSize() const noexcept { return blockSize; }
    uint32_t pendingDirtyMask();
    Lock& parameterLock() noexcept { return paramLock; }
    // Relaxed order is enough for a lone number, but it publishes no other data written beside it.
    int32_t getArrangementChannels() const noexcept { return arrangementChannels.load(std::memory_order_relaxed); }

private:
    // EditorPort over this plug-in and its engine's display feed.
    class Port final : public EditorPort, private ResponseSnapshot {
    public:
        // Stores the reference and touches nothing behind it, so it can be built from *this while
        // PreampEffect is still under construction.
        explicit Port(PreampEffect& fx) noexcept : fx(fx) {}
        float parameter(ParamIndex index) override { return fx.getParameter(index); }
        // The SDK's version calls setParameter and then notifies the host, so an editor move can
        // be recorded as automation.
        void setParameterAutomated(ParamIndex index, float value) override { fx.setParameterAutomated(index, value); }
        // The 8 is not enforced, since an array parameter is a plain pointer; the caller must
        // bring the room.
        void parameterDisplay(ParamIndex index, char text[8]) override { fx.getParameterDisplay(index, text); }
        void readClipPeaks(double out[kClipLamps]) override { fx.engine.display.peaks.read(out); }
        bool readLevelRing(LevelPair out[kLevelRingSize]) override { return fx.engine.display.ring.read(out); }
        bool readResponses(ResponseReader& reader, bool always) override {
            // Only in here can *this convert to its private base ResponseSnapshot. The lambda
            // holds reader by reference, so it must not be kept past the call.
            return fx.engine.display.readResponses(always, [&] { reader.read(*this); });
        }
        void startLearning() override { fx.engine.denoiser.startLearning(); }
        // Any state other than LearnIdle counts as learning.
        bool learning() override { return fx.engine.denoiser.learnState() != PsiDenoiser::LearnIdle; }
        double learnThreshold() override { return fx.engine.denoiser.threshold(); }

    private:
        // Private, yet a reader reaches these four overrides by virtual dispatch through its
        // ResponseSnapshot reference. They take no lock themselves, so call them only during
        // readResponses.
        double oversampledPeriod() const override { return fx.engine.display.axis().oversampledPeriod; }
        int32_t oversamplingIndex() const override { return fx.engine.display.axis().oversamplingIndex; }
        float preEqFactor(int32_t factor, std::complex<float> z) const override {
            return fx.engine.display.preEqFactor(factor, z);
        }
        float postEq(std::complex<float> z) const override { return fx.engine.display.postEq(z); }

        PreampEffect& fx;
    };

    template <typename Sample>
    void processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames) noexcept;
    void takeParameters() noexcept;
    void applyParameter(int32_t index, float value) noexcept;

    std::atomic<bool> shuttingDown{false};
    PreampEngine engine;
    int32_t channelMode = 2;  // audio thread only
    std::atomic<int32_t> arrangementChannels{2};
    Lock paramLock;
    float paramValues[kNumParams] = {};
    uint32_t dirtyMask = 0;
    // Declared after engine, hence destroyed before it.
    Port port{*this};
    PortUser* editorUser = nullptr;  // the editor, told when this goes
};
