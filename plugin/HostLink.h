#pragma once
// What the effect tells the host it runs in, through its shell: the shell
// translates each call into its format's message. Told nothing, an effect
// without a host link (a model for the curves, an LV2 instance whose UI
// writes its ports itself) simply keeps its changes to itself.
//
// Threads: automate from any thread but the audio thread;
// latencyMayHaveChanged from the thread that changed the value.
#include <cstdint>

class HostLink {
public:
    // The user changed parameter `index` to `value` in the editor; the
    // store already holds it. The host records it as automation.
    virtual void automate(int32_t index, float value) = 0;

    // The stored oversampling choice was written (a parameter or a program),
    // so the delay PreampEffect::latency() answers may be new. Called on the
    // thread that wrote it, which may be the host's audio thread (hosts that
    // send automation there): the shell tells its host from a thread where
    // its format allows that. A shell whose host takes no such message
    // keeps this one, which does nothing.
    virtual void latencyMayHaveChanged() {}

protected:
    ~HostLink() = default;
};
