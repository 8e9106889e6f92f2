#pragma once
// The command line of the live application.
#include <optional>
#include <string>
#include <vector>

#include "tools/host/Params.h"

namespace live {

struct LiveOptions {
    bool help = false;
    bool stereoIn = false;              // two inputs, in_l and in_r, instead of one, in
    bool connect = true;                // false: the user connects the ports
    bool gui = true;                    // the editor as a window of its own
    bool verbose = false;               // the JACK library's own messages on stderr
    std::string clientName = "ferrotone-dorn";
    std::vector<std::string> inputs;    // ports to connect the inputs to; empty: the first capture ports
    std::vector<std::string> outputs;   // the same for out_l and out_r; empty: the first playback ports
    std::optional<std::string> preset;  // a factory sound's name
    std::vector<host::ParamAssignment> params;
};

// Fills `options` from argv[1..]; false with a one-line `error` on misuse.
bool parseLiveOptions(const std::vector<std::string>& args, LiveOptions& options, std::string& error);

// The index of a parameter given by its name (any case), its port symbol or
// its index; false with an `error` that lists the names.
bool resolveLiveParam(const std::string& key, int& index, std::string& error);

const char* liveUsageText();

}  // namespace live
