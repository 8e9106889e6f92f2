#pragma once
// The effect of one instance, in no plug-in format: the parameter store with
// its hand-off to the audio thread, the program bank, the engine, and the
// editor's port. A shell (VST2, LV2) translates its host's calls into these
// and the effect's calls to its host through HostLink.
//
// Threads: programs, the sample rate, the channel count and the store from
// any host or editor thread, blocking only for a copy. process on the audio
// thread alone, which only attempts locks and never waits; it alone touches
// the engine. The shell runs no audio callback while it destroys the effect.
#include <atomic>
#include <cstdint>

#include "contract/EditorPort.h"
#include "contract/Parameters.h"
#include "engine/PreampEngine.h"
#include "plugin/HostLink.h"
#include "plugin/ParameterStore.h"

class ProgramBank;

class PreampEffect {
public:
    // Program 0 loaded and every parameter and the rate marked, so that the
    // first block hands everything to the engine.
    explicit PreampEffect(HostLink* host = nullptr);
    ~PreampEffect();
    PreampEffect(const PreampEffect&) = delete;
    PreampEffect& operator=(const PreampEffect&) = delete;

    // The values by parameter index, as the host and the editor see them.
    ParameterStore& parameters() noexcept { return params; }
    // A value from the host: stored, and the host link told when it is the
    // oversampling choice, which sets the latency.
    void setParameter(int32_t index, float value);

    // The whole-sample delay the stored oversampling choice gives, which the
    // engine takes at the next block; 0 at 1x.
    int32_t latency() { return latencyOf(params.get(kOverSmp)); }
    // The delay of an OverSmp value; any thread.
    static int32_t latencyOf(float overSmp) noexcept {
        return PreampEngine::latencyAt(oversamplingIndex(overSmp));
    }

    // Programs 0 .. kNumPrograms - 1 of the bank all instances share; a
    // switch saves the live values into the program being left.
    void setProgram(int32_t program);
    int32_t program() const noexcept { return curProgram.load(std::memory_order_relaxed); }
    // The current program's name, at most 24 characters (a terminator after).
    void setProgramName(const char* name);
    void getProgramName(char* name);

    // A rate in (10000, 200000) Hz is taken at the next block; any other is
    // ignored. Answers whether it was taken.
    bool setSampleRate(float rate);
    float sampleRate() { return params.sampleRate(); }
    // The channels the host connects at both ends (the smaller of its input
    // and output counts): with fewer than two, channel 0 alone is processed
    // and copied to both outputs.
    void setHostChannels(int32_t channels) noexcept { hostChannels.store(channels, std::memory_order_relaxed); }

    // Audio thread: one block of two channels, in place or not. Null arrays
    // do nothing; a null second input or output is processed as mono.
    void process(float** inputs, float** outputs, int32_t frames) noexcept;
    void process(double** inputs, double** outputs, int32_t frames) noexcept;

    EditorPort& editorPort() noexcept { return port; }
    // The audio thread's engine: its meters and settings, read there.
    PreampEngine& engine() noexcept { return engine_; }

private:
    // EditorPort over this effect and its engine's display feed.
    class Port final : public EditorPort, private ResponseSnapshot {
    public:
        explicit Port(PreampEffect& fx) noexcept : fx(fx) {}
        float parameter(ParamIndex index) override { return fx.params.get(index); }
        void setParameterAutomated(ParamIndex index, float value) override;
        void parameterDisplay(ParamIndex index, char text[8]) override {
            formatParamDisplay(index, fx.params.get(index), text);
        }
        void readClipPeaks(double out[kClipLamps]) override { fx.engine_.display.peaks.read(out); }
        bool readLevelRing(LevelPair out[kLevelRingSize]) override { return fx.engine_.display.ring.read(out); }
        bool readResponses(ResponseReader& reader, bool always) override {
            return fx.engine_.display.readResponses(always, [&] { reader.read(*this); });
        }
        void startLearning() override { fx.engine_.denoiser.startLearning(); }
        bool learning() override { return fx.engine_.denoiser.learnState() != PsiDenoiser::LearnIdle; }
        double learnThreshold() override { return fx.engine_.denoiser.threshold(); }

    private:
        double oversampledPeriod() const override { return fx.engine_.display.axis().oversampledPeriod; }
        int32_t oversamplingIndex() const override { return fx.engine_.display.axis().oversamplingIndex; }
        float preEqFactor(int32_t factor, std::complex<float> z) const override {
            return fx.engine_.display.preEqFactor(factor, z);
        }
        float postEq(std::complex<float> z) const override { return fx.engine_.display.postEq(z); }

        PreampEffect& fx;
    };

    template <typename Sample>
    void processBlock(Sample** inputs, Sample** outputs, int32_t frames) noexcept;
    void takeParameters() noexcept;
    void applyParameter(int32_t index, float value) noexcept;

    std::atomic<bool> shuttingDown{false};
    PreampEngine engine_;
    int32_t channelMode = 2;  // audio thread only
    std::atomic<int32_t> hostChannels{2};
    ParameterStore params;
    std::atomic<int32_t> curProgram{0};
    ProgramBank& bank;
    HostLink* host;
    Port port{*this};
};
