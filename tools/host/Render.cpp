/*
 * Pulls interleaved doubles from the reader, spreads them over one buffer per plug-in input, runs
 * the plug-in and interleaves its outputs for the writer, until the reader has no more frames.
 * render() picks the sample type once, and one template serves both precisions. The writer is left
 * open, so closing it is the caller's task, also after a failure.
 */
#include "tools/host/Render.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace host {

namespace {

// A percentage on stderr, rewritten in place; silent unless enabled.
class Progress {
public:
    // A total of zero, as a stream of unknown length reports, turns the display off and keeps
    // update() from dividing by zero.
    Progress(bool enabled, int64_t total) : enabled(enabled && total > 0), total(total) {}
    ~Progress() {
        if (enabled && shown >= 0) std::fprintf(stderr, "\r%*s\r", 24, "");
    }
    void update(int64_t done) {
        if (!enabled) return;
        int percent = static_cast<int>(std::min<int64_t>(100, done * 100 / total));
        // Printing only on a change limits the output to about a hundred lines however small the
        // blocks are.
        if (percent == shown) return;
        shown = percent;
        std::fprintf(stderr, "\rrendering %3d%%", percent);
        std::fflush(stderr);
    }

private:
    bool enabled;
    int64_t total;
    int shown = -1;
};

// Per-channel buffers in the sample type the plug-in is driven with.
template <typename T>
struct Channels {
    Channels(int count, int frames) : data(size_t(count), std::vector<T>(size_t(frames))) {
        for (auto& c : data) pointers.push_back(c.data());
    }
    std::vector<std::vector<T>> data;
    // These point into the vectors of `data`, so those must not be resized afterwards.
    std::vector<T*> pointers;
};

template <typename T>
bool renderAs(Plugin& plugin, AudioReader& in, AudioWriter& out, const RenderOptions& options, std::string& error) {
    const int block = options.blockSize;
    const int ins = plugin.numInputs();
    const int outs = plugin.numOutputs();
    // Only the channels that feed an input are kept, whatever the file has.
    const int keep = std::min(in.info().channels, ins);
    Channels<T> inputs(ins, block);
    Channels<T> outputs(outs, block);
    std::vector<double> readBuf(size_t(block) * size_t(keep));
    std::vector<double> writeBuf(size_t(block) * size_t(outs));
    Progress progress(options.showProgress, in.info().frames);
    AEffect& fx = plugin.effect();
    int64_t done = 0;

    for (;;) {
        // Polled once per block, so an interrupt takes effect before the next read and blocks
        // already written stay in the output.
        if (options.stop && *options.stop) {
            error = "interrupted";
            return false;
        }
        const int64_t got = in.read(readBuf.data(), block, keep);
        if (got < 0) {
            error = "error reading the input file";
            return false;
        }
        if (got == 0) return true;
        // The last block may be shorter than blockSize; only this many frames are processed and
        // written, and stale samples behind them are ignored.
        const int frames = static_cast<int>(got);
        for (int j = 0; j < ins; ++j) {
            // With a stereo file and four inputs, keep is 2 and the inputs take channels 0, 1, 1,
            // 1.
            const size_t src = size_t(std::min(j, keep - 1));
            for (int t = 0; t < frames; ++t) inputs.data[size_t(j)][size_t(t)] = T(readBuf[size_t(t) * size_t(keep) + src]);
        }
        // The choice must be made at compile time: the buffer pointers of one type would not
        // compile in the call for the other.
        if constexpr (sizeof(T) == sizeof(double))
            fx.processDoubleReplacing(&fx, inputs.pointers.data(), outputs.pointers.data(), frames);
        else
            fx.processReplacing(&fx, inputs.pointers.data(), outputs.pointers.data(), frames);
        for (int k = 0; k < outs; ++k)
            for (int t = 0; t < frames; ++t) writeBuf[size_t(t) * size_t(outs) + size_t(k)] = outputs.data[size_t(k)][size_t(t)];
        if (!out.write(writeBuf.data(), frames)) {
            error = "error writing the output file";
            return false;
        }
        done += frames;
        progress.update(done);
    }
}

}  // namespace

bool render(Plugin& plugin, AudioReader& in, AudioWriter& out, const RenderOptions& options, std::string& error) {
    if (options.doublePrecision) return renderAs<double>(plugin, in, out, options, error);
    return renderAs<float>(plugin, in, out, options, error);
}

}  // namespace host
