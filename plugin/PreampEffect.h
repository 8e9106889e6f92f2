#pragma once
// The plug-in object of one instance.
//
// Threads: dispatcher operations, setParameter and getParameter may come from
// any host or editor thread and block on paramLock only for a copy. The audio
// callbacks only attempt paramLock and never wait; they alone touch the engine.
#include <atomic>
#include <cstdint>

#include "engine/Lock.h"
#include "engine/PreampEngine.h"
#include "plugin/Parameters.h"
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
    VstInt32 getVendorVersion() override { return 1000; }

    // For the editor and tests: the engine and the display-changed flag.
    PreampEngine& getEngine() noexcept { return engine; }
    std::atomic<bool>& displayChangedFlag() noexcept { return displayChanged; }
    float getSampleRate() const noexcept { return sampleRate; }
    VstInt32 getBlockSize() const noexcept { return blockSize; }
    uint32_t pendingDirtyMask();
    Lock& parameterLock() noexcept { return paramLock; }
    int32_t getArrangementChannels() const noexcept { return arrangementChannels.load(std::memory_order_relaxed); }

private:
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
    std::atomic<bool> displayChanged{false};
};

// Identity, shared with the About panel.
struct ProductInfo {
    const char* vendor;
    const char* effect;
    const char* product;
    const char* platformSuffix;
    int32_t version;
};
extern const ProductInfo kProductInfo;
