#pragma once
// The command lines' option words, as both programs read them: "--name value"
// or "--name=value".
#include <cstddef>
#include <string>
#include <vector>

namespace host {

// `arg` is option `name`, with or without "=value".
bool isOption(const std::string& arg, const std::string& name);

// The value of option `name` at args[i]; advances `i` past it. False, with
// `error` said, when no value follows.
bool takeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
               std::string& error);

}  // namespace host
