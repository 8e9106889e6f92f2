/*
 * Matches a command-line word against an option name, then fetches the value from that word or the
 * next.
 */
#include "tools/host/OptionWords.h"

namespace host {

bool isOption(const std::string& arg, const std::string& name) {
    // Comparing with the "=" included keeps "--blocks=3" from matching "--block".
    return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

bool takeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
               std::string& error) {
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
    }
    // Taken as it stands, even when it begins with a dash.
    value = args[++i];
    return true;
}

}  // namespace host
