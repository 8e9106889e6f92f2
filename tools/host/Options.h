#pragma once
// The command line of the host tool.
#include <optional>
#include <string>
#include <vector>

#include "tools/host/Params.h"

namespace host {

struct Options {
    bool help = false;
    bool list = false;
    bool listPresets = false;
    std::string pluginPath;  // empty: the plug-in beside this program
    std::string input;
    std::string output;
    int blockSize = 256;
    bool doublePrecision = false;
    bool floatOutput = false;
    bool quiet = false;
    long program = -1;  // -1: leave the plug-in's current program
    std::optional<std::string> preset;  // a factory sound's name
    std::vector<ParamAssignment> params;
};

constexpr int kMaxBlockSize = 65536;

// Fills `options` from argv[1..]; false with a one-line `error` on misuse.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

const char* usageText();

}  // namespace host
