// The live application's test partner: two JACK clients in one process,
// dorn-probe-play, whose outputs play a signal into the application, and
// dorn-probe-rec, whose inputs record what the application sends out. The
// graph runs them in the order play, application, rec, so all three work on
// one period in the same cycle; every cycle's frame time is checked to
// follow the last one, so the recording has no holes.
//
//   dorn_live_probe --play FILE --record FILE [--channels 1|2] [--lead CYCLES]
//                   [--tail FRAMES] [--loop] [--seconds S]
//
// FILE holds raw 32-bit floats, interleaved when --channels 2; the
// recording is raw interleaved float pairs (in_l, in_r). Recording starts at
// the first cycle with a sample that is not zero (the application's output
// has arrived); playing starts --lead cycles later. Without --loop the probe
// ends once the signal and --tail frames after it are recorded; with --loop
// it plays the signal over and over until "stop".
//
// On stdout: "ready" once both clients run, "connected" when recording
// starts, "waited" for each "wait FRAMES" read on stdin once that many more
// frames are recorded, and at the end one line
//   result probe=F rec=F play=F frames=N contiguous=0|1 xruns=N
// with F frame times: the rec client's first cycle, the first recorded
// cycle, the cycle the signal started in.
#include <jack/jack.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Probe {
    std::vector<float> signal;  // interleaved by `channels`
    int channels = 1;
    int lead = 8;
    size_t tail = 24000;
    bool loop = false;
    std::vector<float> recording;  // interleaved pairs, allocated before activation
    size_t capacity = 0;           // frames

    jack_client_t* play = nullptr;
    jack_client_t* rec = nullptr;
    jack_port_t* out[2] = {};
    jack_port_t* in[2] = {};

    // Audio threads.
    std::atomic<bool> connected{false}, startPlay{false}, playing{false}, done{false}, contiguous{true};
    std::atomic<bool> stop{false}, firstSeen{false};
    std::atomic<uint32_t> probeFirst{0}, recFirst{0}, playFirst{0};
    std::atomic<size_t> recorded{0};
    std::atomic<uint64_t> xruns{0};
    size_t playPos = 0;        // play thread
    uint32_t nextFrame = 0;    // rec thread
    int cyclesRecorded = 0;    // rec thread
};

Probe probe;

int playProcess(jack_nframes_t n, void*) {
    Probe& p = probe;
    float* o[2] = {static_cast<float*>(jack_port_get_buffer(p.out[0], n)),
                   p.out[1] ? static_cast<float*>(jack_port_get_buffer(p.out[1], n)) : nullptr};
    if (!p.playing.load() && p.startPlay.load()) {
        p.playFirst.store(jack_last_frame_time(p.play));
        p.playing.store(true);
    }
    const size_t length = p.signal.size() / p.channels;
    for (jack_nframes_t i = 0; i < n; ++i) {
        for (int c = 0; c < p.channels; ++c) {
            float x = 0.0f;
            if (p.playing.load(std::memory_order_relaxed) && p.playPos < length) x = p.signal[p.playPos * p.channels + c];
            o[c][i] = x;
        }
        if (p.playing.load(std::memory_order_relaxed) && p.playPos < length) {
            ++p.playPos;
            if (p.loop && p.playPos == length) p.playPos = 0;
        }
    }
    return 0;
}

int recProcess(jack_nframes_t n, void*) {
    Probe& p = probe;
    const float* i[2] = {static_cast<const float*>(jack_port_get_buffer(p.in[0], n)),
                         static_cast<const float*>(jack_port_get_buffer(p.in[1], n))};
    const uint32_t frame = jack_last_frame_time(p.rec);
    if (!p.firstSeen.load()) {
        p.probeFirst.store(frame);
        p.firstSeen.store(true);
    }
    if (p.done.load() || p.stop.load()) return 0;
    if (!p.connected.load()) {
        bool any = false;
        for (jack_nframes_t k = 0; k < n && !any; ++k) any = i[0][k] != 0.0f || i[1][k] != 0.0f;
        if (!any) return 0;
        p.recFirst.store(frame);
        p.nextFrame = frame;
        p.connected.store(true);
    }
    if (frame != p.nextFrame) p.contiguous.store(false);
    p.nextFrame = frame + n;
    size_t have = p.recorded.load(std::memory_order_relaxed);
    for (jack_nframes_t k = 0; k < n && have < p.capacity; ++k, ++have) {
        p.recording[2 * have] = i[0][k];
        p.recording[2 * have + 1] = i[1][k];
    }
    p.recorded.store(have, std::memory_order_release);
    if (have == p.capacity) p.done.store(true);
    if (++p.cyclesRecorded == p.lead) p.startPlay.store(true);
    if (!p.loop && p.playing.load()) {
        const size_t playedFrom = p.playFirst.load() - p.recFirst.load();
        if (have >= playedFrom + p.signal.size() / p.channels + p.tail) p.done.store(true);
    }
    return 0;
}

int onXrun(void*) {
    probe.xruns.fetch_add(1);
    return 0;
}

void quiet(const char*) {}

bool readFloats(const char* path, std::vector<float>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    float buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, sizeof(float), 4096, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

jack_client_t* openClient(const char* name) {
    jack_status_t status;
    jack_client_t* c = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (!c) std::fprintf(stderr, "probe: cannot open JACK client %s (status 0x%x)\n", name, status);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const char* playFile = nullptr;
    const char* recordFile = nullptr;
    double seconds = 60.0;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (a + 1 >= argc && arg != "--loop") {
            std::fprintf(stderr, "probe: %s needs a value\n", arg.c_str());
            return 2;
        }
        if (arg == "--play") playFile = argv[++a];
        else if (arg == "--record") recordFile = argv[++a];
        else if (arg == "--channels") probe.channels = std::atoi(argv[++a]);
        else if (arg == "--lead") probe.lead = std::atoi(argv[++a]);
        else if (arg == "--tail") probe.tail = std::strtoul(argv[++a], nullptr, 10);
        else if (arg == "--seconds") seconds = std::atof(argv[++a]);
        else if (arg == "--loop") probe.loop = true;
        else {
            std::fprintf(stderr, "probe: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (!playFile || !recordFile || (probe.channels != 1 && probe.channels != 2) || !readFloats(playFile, probe.signal) ||
        probe.signal.size() < static_cast<size_t>(probe.channels)) {
        std::fprintf(stderr, "probe: needs --play FILE (a signal of 32-bit floats) and --record FILE\n");
        return 2;
    }
    probe.capacity = static_cast<size_t>(seconds * 48000.0);
    probe.recording.assign(2 * probe.capacity, 0.0f);
    jack_set_info_function(quiet);

    probe.play = openClient("dorn-probe-play");
    probe.rec = openClient("dorn-probe-rec");
    if (!probe.play || !probe.rec) return 1;
    const char* outNames[2] = {"out", "out_r"};
    const char* inNames[2] = {"in_l", "in_r"};
    for (int c = 0; c < 2; ++c) {
        if (c < probe.channels)
            probe.out[c] = jack_port_register(probe.play, outNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.in[c] = jack_port_register(probe.rec, inNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(probe.play, playProcess, nullptr);
    jack_set_process_callback(probe.rec, recProcess, nullptr);
    jack_set_xrun_callback(probe.rec, onXrun, nullptr);
    if (jack_activate(probe.play) != 0 || jack_activate(probe.rec) != 0) {
        std::fprintf(stderr, "probe: cannot activate\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Commands from stdin: "wait FRAMES", "stop".
    std::vector<size_t> waits;  // recorded-frame counts to report
    std::string pending;
    bool saidConnected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!probe.done.load() && !probe.stop.load() && std::chrono::steady_clock::now() < end) {
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 5) > 0) {
            char buffer[256];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;  // stdin closed: stop
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
                const std::string line = pending.substr(0, nl);
                if (line == "stop") probe.stop.store(true);
                else if (line.rfind("wait ", 0) == 0)
                    waits.push_back(probe.recorded.load() + std::strtoul(line.c_str() + 5, nullptr, 10));
            }
        }
        if (!saidConnected && probe.connected.load()) {
            std::printf("connected\n");
            std::fflush(stdout);
            saidConnected = true;
        }
        for (size_t w = 0; w < waits.size();) {
            if (probe.recorded.load() >= waits[w]) {
                std::printf("waited\n");
                std::fflush(stdout);
                waits.erase(waits.begin() + static_cast<long>(w));
            } else {
                ++w;
            }
        }
    }
    probe.stop.store(true);
    jack_deactivate(probe.rec);
    jack_deactivate(probe.play);
    jack_client_close(probe.rec);
    jack_client_close(probe.play);

    const size_t frames = probe.recorded.load();
    FILE* f = std::fopen(recordFile, "wb");
    if (!f || std::fwrite(probe.recording.data(), sizeof(float), 2 * frames, f) != 2 * frames || std::fclose(f) != 0) {
        std::fprintf(stderr, "probe: cannot write %s\n", recordFile);
        return 1;
    }
    std::printf("result probe=%u rec=%u play=%u frames=%zu contiguous=%d xruns=%llu\n", probe.probeFirst.load(),
                probe.recFirst.load(), probe.playing.load() ? probe.playFirst.load() : 0u, frames,
                probe.contiguous.load() ? 1 : 0, static_cast<unsigned long long>(probe.xruns.load()));
    return probe.connected.load() ? 0 : 1;
}
