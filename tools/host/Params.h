#pragma once
// Parameter assignments from the command line: "Drive=0.7" or "5=0.7".
#include <string>
#include <vector>

namespace host {

struct ParamAssignment {
    std::string key;  // a parameter name or a decimal index
    float value = 0.0f;
};

// Splits and checks KEY=VALUE; the value must be a number in [0, 1].
bool parseAssignment(const std::string& arg, ParamAssignment& out, std::string& error);

// Finds `key` among `names`: a decimal index, else a name (exact match
// first, then ignoring case). The error lists the valid names.
bool resolveParam(const std::string& key, const std::vector<std::string>& names, int& index, std::string& error);

// Parses a whole non-negative decimal number.
bool parseCount(const std::string& text, long& out);

}  // namespace host
