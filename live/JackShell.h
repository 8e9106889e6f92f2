#pragma once
// The effect as a JACK client: its ports, its process callback, and what the
// server tells it (rate, period, xruns, its going away). JACK's buffers go
// straight through the effect, so what comes in during a period goes out in
// that period, delayed only by the oversampling filters; that delay is added
// to the latency the ports report, so that a recorder downstream can align.
//
// Threads: open, activate, connect and close on the main thread; the
// process callback on JACK's audio thread, which only calls the effect's
// process and stores atomics; the other callbacks on JACK's notification
// thread, which store atomics and wake the main thread through `wake`.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "plugin/HostLink.h"
#include "plugin/PreampEffect.h"

namespace live {

class JackShell : private HostLink {
public:
    // `wakeFd`: written one byte whenever the main thread should look at
    // the flags below (a pipe's write end; -1 for none).
    explicit JackShell(int wakeFd) : wakeFd(wakeFd) {}
    ~JackShell() { close(); }
    JackShell(const JackShell&) = delete;
    JackShell& operator=(const JackShell&) = delete;

    // Connects to the running server (never starting one) as `name` (JACK
    // may add a number) with one input `in`, or `in_l` and `in_r`, and the
    // outputs `out_l` and `out_r`. False with a one-line `error`.
    bool open(const std::string& name, bool stereoIn, std::string& error);
    bool activate(std::string& error);
    // Connects the inputs to `inputs` (or the first physical capture ports)
    // and the outputs to `outputs` (or the first two physical playback
    // ports); each connection that fails gives one line in `problems`.
    void connect(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                 std::vector<std::string>& problems);
    // Leaves the server (after it went away too); the process callback has
    // returned for good once this returns.
    void close();

    PreampEffect& effect() noexcept { return fx; }
    std::string clientName() const;
    uint32_t sampleRate() const noexcept { return rate.load(std::memory_order_relaxed); }
    uint32_t bufferSize() const noexcept { return frames.load(std::memory_order_relaxed); }
    uint64_t xruns() const noexcept { return xrunCount.load(std::memory_order_relaxed); }
    // Whether a period has been processed since activate.
    bool processedOnce() const noexcept { return processed.load(std::memory_order_acquire); }
    // The server went away: why, as it said.
    bool serverGone() const noexcept { return gone.load(std::memory_order_acquire); }
    std::string goneReason() const;
    // The server runs at a rate the effect cannot process at.
    bool rateRefused() const noexcept { return refusedRate.load(std::memory_order_relaxed) != 0; }
    uint32_t refusedSampleRate() const noexcept { return refusedRate.load(std::memory_order_relaxed); }

private:
    static int onProcess(jack_nframes_t frames, void* self);
    static int onSampleRate(jack_nframes_t rate, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onXrun(void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);
    static void onLatency(jack_latency_callback_mode_t mode, void* self);
    void wake() const noexcept;

    // HostLink, on the main thread (the editor and the start-up values).
    void automate(int32_t, float) override {}
    void latencyMayHaveChanged() override;

    const int wakeFd;
    PreampEffect fx{this};
    jack_client_t* client = nullptr;
    jack_port_t* inPorts[2] = {};
    jack_port_t* outPorts[2] = {};
    bool active = false;
    std::atomic<uint32_t> rate{0};
    std::atomic<uint32_t> frames{0};
    std::atomic<uint32_t> refusedRate{0};
    std::atomic<uint64_t> xrunCount{0};
    std::atomic<int32_t> latencyFrames{0};  // the effect's delay, as the ports last reported it
    std::atomic<bool> processed{false};
    std::atomic<bool> gone{false};
    char reason[256] = {};  // written before `gone` is set, read after
};

}  // namespace live
