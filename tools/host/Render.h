#pragma once
// Streams an audio file through a plug-in instance block by block.
#include <csignal>
#include <string>

#include "tools/host/AudioIo.h"
#include "tools/host/Plugin.h"

namespace host {

struct RenderOptions {
    int blockSize = 256;
    bool doublePrecision = false;
    bool showProgress = false;
    // Set asynchronously (an interrupt) to abandon the render.
    const volatile std::sig_atomic_t* stop = nullptr;
};

// Plug-in input j is fed file channel j, or the file's last channel when
// it has fewer (so a mono file feeds every input); the output file has one
// channel per plug-in output. The plug-in must be resumed by the caller.
bool render(Plugin& plugin, AudioReader& in, AudioWriter& out, const RenderOptions& options, std::string& error);

}  // namespace host
