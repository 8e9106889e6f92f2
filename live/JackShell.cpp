/*
 * Runs the effect as a client of a JACK server that is already up. Control goes through open,
 * activate, connect and close: open registers the ports, settles the sample rate and sets the
 * callbacks, and only then may activate start the audio. From there onProcess hands JACK's port
 * buffers to the effect period by period, while the other callbacks leave what they learn in
 * atomics. A refused rate or a server shutdown also writes a byte through wake, so that the main
 * thread looks at the flags. A null second input port marks a mono client throughout.
 */
#include "live/JackShell.h"

#include <unistd.h>

#include <cerrno>

namespace live {

namespace {

// The first ports of the physical devices that carry audio in `direction`
// (JackPortIsOutput: capture, JackPortIsInput: playback).
std::vector<std::string> physicalPorts(jack_client_t* client, unsigned long direction) {
    std::vector<std::string> names;
    // jack_get_ports gives null when nothing matches, which leaves the list empty. The array
    // belongs to the caller, so the names are copied before jack_free.
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction)) {
        for (const char** p = ports; *p; ++p) names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

}  // namespace

bool JackShell::open(const std::string& name, bool stereoIn, std::string& error) {
    // Opening again drops the former client first; without one this does nothing.
    close();
    jack_status_t status{};
    // Never a server started by surprise: the user starts the one they want.
    client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client) {
        // The status is a set of bits, so each cause is tested with a mask, the unreachable server
        // first.
        if (status & JackServerFailed)
            error = "no JACK server is running (start one first: jackd, or PipeWire's JACK server)";
        else if (status & JackNameNotUnique)
            error = "the JACK client name '" + name + "' is taken";
        else
            error = "the JACK server refused the client (status 0x" + std::to_string(status) + ")";
        return false;
    }
    // For mono the second name stays null, so inPorts[1] is never registered and stays null too;
    // connect, onProcess and onLatency tell mono from stereo by that.
    const char* inNames[2] = {stereoIn ? "in_l" : "in", stereoIn ? "in_r" : nullptr};
    const char* outNames[2] = {"out_l", "out_r"};
    for (int c = 0; c < 2; ++c) {
        if (inNames[c]) inPorts[c] = jack_port_register(client, inNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outPorts[c] = jack_port_register(client, outNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        // A null input port is a failure only where a name was asked for; both outputs are
        // required.
        if ((inNames[c] && !inPorts[c]) || !outPorts[c]) {
            error = "the JACK server refused the client's ports";
            // Closing on each failure from here on leaves no half-opened client behind: the
            // pointers are null again and open can be retried.
            close();
            return false;
        }
    }
    const jack_nframes_t serverRate = jack_get_sample_rate(client);
    if (!fx.setSampleRate(static_cast<float>(serverRate))) {
        error = "the JACK server runs at " + std::to_string(serverRate) +
                " Hz; the preamp plays at rates above 10000 and below 200000 Hz";
        close();
        return false;
    }
    // Stored here so that sampleRate and bufferSize have an answer before any callback has run.
    rate.store(serverRate, std::memory_order_relaxed);
    frames.store(jack_get_buffer_size(client), std::memory_order_relaxed);
    // Both outputs are always there; a single input feeds both channels.
    fx.setHostChannels(2);
    // JACK accepts these only while the client is inactive, so they are set before activate. The
    // chain stops at the first refusal.
    if (jack_set_process_callback(client, onProcess, this) != 0 ||
        jack_set_sample_rate_callback(client, onSampleRate, this) != 0 ||
        jack_set_buffer_size_callback(client, onBufferSize, this) != 0 ||
        jack_set_xrun_callback(client, onXrun, this) != 0 ||
        jack_set_latency_callback(client, onLatency, this) != 0) {
        error = "the JACK server refused the client's callbacks";
        close();
        return false;
    }
    // This one returns nothing, so it cannot join the chain of checks above.
    jack_on_info_shutdown(client, onShutdown, this);
    return true;
}

bool JackShell::activate(std::string& error) {
    // Without an open client this fails and leaves `error` as it was.
    if (!client) return false;
    // The values set before now went straight into the store.
    latencyFrames.store(fx.latency(), std::memory_order_relaxed);
    // onLatency may run as soon as the client is active, which is why latencyFrames is stored
    // before this call.
    if (jack_activate(client) != 0) {
        error = "the JACK server did not start the client";
        return false;
    }
    active = true;
    return true;
}

// Call it after activate: JACK connects only the ports of active clients. A failed connection
// doesn't stop the others.
void JackShell::connect(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                        std::vector<std::string>& problems) {
    if (!client) return;
    const std::vector<std::string> sources = inputs.empty() ? physicalPorts(client, JackPortIsOutput) : inputs;
    const std::vector<std::string> sinks = outputs.empty() ? physicalPorts(client, JackPortIsInput) : outputs;
    // `other` is the far end of the connection, `from` or `to`. Looking it up after a failure
    // tells a port that doesn't exist from a connection that was refused.
    auto link = [&](const std::string& from, const std::string& to, const std::string& other) {
        const int result = jack_connect(client, from.c_str(), to.c_str());
        // EEXIST means the two ports are already connected, which is the wanted result.
        if (result == 0 || result == EEXIST) return;
        if (!jack_port_by_name(client, other.c_str()))
            problems.push_back("cannot connect " + (other == from ? to : from) + ": there is no port '" + other + "'");
        else
            problems.push_back("cannot connect '" + from + "' to '" + to + "'");
    };
    // Ends at the first null input, so a mono client links one port and ignores further sources.
    // With stereo inputs and one capture port, in_l is linked and in_r gives a problem line.
    for (size_t c = 0; c < 2 && inPorts[c]; ++c) {
        const std::string ours = jack_port_name(inPorts[c]);
        if (c < sources.size())
            link(sources[c], ours, sources[c]);
        else
            problems.push_back("no capture port to connect " + ours + " to: connect it yourself");
    }
    for (size_t c = 0; c < 2; ++c) {
        const std::string ours = jack_port_name(outPorts[c]);
        if (c < sinks.size())
            link(ours, sinks[c], sinks[c]);
        else if (outputs.empty())
            problems.push_back("no playback port to connect " + ours + " to: connect it yourself");
    }
}

void JackShell::close() {
    if (!client) return;
    // Deactivating ends the process callback before the client and its ports go.
    if (active) jack_deactivate(client);
    jack_client_close(client);
    client = nullptr;
    active = false;
    // open doesn't write inPorts[1] for a mono client, so a stereo port left here would make the
    // next mono client look like stereo.
    inPorts[0] = inPorts[1] = outPorts[0] = outPorts[1] = nullptr;
}

std::string JackShell::clientName() const { return client ? jack_get_client_name(client) : std::string(); }

// serverGone's acquire load comes first: once it sees the flag, the text written before it is
// complete.
std::string JackShell::goneReason() const { return serverGone() ? std::string(reason) : std::string(); }

void JackShell::wake() const noexcept {
    if (wakeFd < 0) return;
    const char byte = 1;
    // A full pipe already wakes the main thread.
    const ssize_t written = write(wakeFd, &byte, 1);
    (void)written;
}

// JACK's buffers through the effect, in place of any copy: one input feeds
// both of the effect's channels, as a mono file does in the command-line tool.
int JackShell::onProcess(jack_nframes_t n, void* self) {
    JackShell& s = *static_cast<JackShell*>(self);
    float* in[2];
    float* out[2];
    in[0] = static_cast<float*>(jack_port_get_buffer(s.inPorts[0], n));
    // In mono both channel pointers name the same input buffer.
    in[1] = s.inPorts[1] ? static_cast<float*>(jack_port_get_buffer(s.inPorts[1], n)) : in[0];
    out[0] = static_cast<float*>(jack_port_get_buffer(s.outPorts[0], n));
    out[1] = static_cast<float*>(jack_port_get_buffer(s.outPorts[1], n));
    s.fx.process(in, out, static_cast<int32_t>(n));
    // Pairs with the acquire load in processedOnce.
    s.processed.store(true, std::memory_order_release);
    return 0;
}

// On JACK's notification thread: the effect takes the rate at its next block.
int JackShell::onSampleRate(jack_nframes_t newRate, void* self) {
    JackShell& s = *static_cast<JackShell*>(self);
    // On refusal `rate` keeps the last accepted value, and refusedRate, being nonzero, serves as
    // both the flag and the number to report.
    if (s.fx.setSampleRate(static_cast<float>(newRate))) {
        s.rate.store(newRate, std::memory_order_relaxed);
    } else {
        s.refusedRate.store(newRate, std::memory_order_relaxed);
        s.wake();
    }
    return 0;
}

// The effect takes any number of frames a period: only noted.
int JackShell::onBufferSize(jack_nframes_t newFrames, void* self) {
    static_cast<JackShell*>(self)->frames.store(newFrames, std::memory_order_relaxed);
    return 0;
}

int JackShell::onXrun(void* self) {
    static_cast<JackShell*>(self)->xrunCount.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// As a signal handler would: the reason copied by hand, a flag, a byte.
void JackShell::onShutdown(jack_status_t, const char* why, void* self) {
    JackShell& s = *static_cast<JackShell*>(self);
    size_t i = 0;
    // Stops at 255 characters to leave room for the terminator; a null `why` gives an empty
    // reason.
    for (; why && why[i] && i + 1 < sizeof s.reason; ++i) s.reason[i] = why[i];
    s.reason[i] = 0;
    // Set after the text, with release order, so that a reader who sees the flag also sees the
    // whole reason.
    s.gone.store(true, std::memory_order_release);
    s.wake();
}

// The effect's delay on top of what reaches the other side: capture latency
// flows from the inputs to the outputs, playback latency back.
void JackShell::onLatency(jack_latency_callback_mode_t mode, void* self) {
    JackShell& s = *static_cast<JackShell*>(self);
    const jack_nframes_t delay = static_cast<jack_nframes_t>(s.latencyFrames.load(std::memory_order_relaxed));
    jack_port_t* const* from = mode == JackCaptureLatency ? s.inPorts : s.outPorts;
    jack_port_t* const* to = mode == JackCaptureLatency ? s.outPorts : s.inPorts;
    jack_latency_range_t range{0, 0};
    bool first = true;
    for (int c = 0; c < 2; ++c) {
        // The missing second input of a mono client is skipped, here and when the range is written
        // back.
        if (!from[c]) continue;
        jack_latency_range_t r;
        jack_port_get_latency_range(from[c], mode, &r);
        // Widens the range to cover both ports. `first` is needed because the initial 0 would
        // otherwise win as the minimum. Ports at 64 to 128 and 96 to 256 with a delay of 10 give
        // 64 to 256, then 74 to 266.
        range.min = first || r.min < range.min ? r.min : range.min;
        range.max = first || r.max > range.max ? r.max : range.max;
        first = false;
    }
    range.min += delay;
    range.max += delay;
    for (int c = 0; c < 2; ++c)
        if (to[c]) jack_port_set_latency_range(to[c], mode, &range);
}

// The exchange stores the new delay and tells whether it differs in one step. The store has to
// precede the recompute, since that makes JACK call onLatency, which reads latencyFrames. Before
// activation storing is enough: activate takes the delay afresh.
void JackShell::latencyMayHaveChanged() {
    const int32_t now = fx.latency();
    if (latencyFrames.exchange(now, std::memory_order_relaxed) != now && client && active)
        jack_recompute_total_latencies(client);
}

}  // namespace live
