#pragma once
// What the effect tells the host it runs in, through its shell: the shell
// translates each call into its format's message. Told nothing, an effect
// without a host link (a model for the curves, an LV2 instance whose UI
// writes its ports itself) simply keeps its changes to itself.
//
// Threads: any thread but the audio thread.
#include <cstdint>

class HostLink {
public:
    // The user changed parameter `index` to `value` in the editor; the
    // store already holds it. The host records it as automation.
    virtual void automate(int32_t index, float value) = 0;

protected:
    ~HostLink() = default;
};
