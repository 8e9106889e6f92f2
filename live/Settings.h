#pragma once
// The live application's settings file: every parameter's value by its port
// symbol, one "symbol = value" line each, so that a renamed parameter keeps
// its value. Written whole to a temporary file beside it, flushed to the
// disk and renamed over it, so that a crash or a full disk leaves the old
// file or the new one, never a mixture.
//
// Threads: the application's main thread.
#include <string>
#include <string_view>
#include <vector>

#include "contract/Parameters.h"

namespace live {

struct Values {
    float v[kNumParams] = {};
    bool operator==(const Values& o) const noexcept;
    bool operator!=(const Values& o) const noexcept { return !(*this == o); }
};

// $XDG_CONFIG_HOME/ferrotone-dorn/live.conf, or under ~/.config when
// XDG_CONFIG_HOME is unset, empty or not absolute; empty when there is no
// home folder either.
std::string settingsPath();

// The file's text for `values`: a comment, then every parameter in table
// order, each value written so that it reads back as the same float.
std::string formatSettings(const Values& values);

// What a settings text gives: the values when every parameter is there once
// with a number from 0 to 1 and every line is whole; otherwise `problem`
// says what is wrong and `values` is untouched. Blank lines and lines
// starting with '#' are passed over, and so are lines of symbols this build
// does not know (a later version's), which are listed in `unknown`.
bool parseSettings(std::string_view text, Values& values, std::string& problem, std::vector<std::string>& unknown);

// The file read at start.
struct Loaded {
    enum class State { loaded, missing, damaged } state = State::missing;
    Values values;        // the file's, or `defaults` when it is missing or damaged
    std::string message;  // one line naming the file, or empty when all was well
};
Loaded loadSettings(const std::string& path, const Values& defaults);

// Writes `values` to `path` through a temporary file in the same folder,
// making the folders first (owner only). A symbolic link at `path` is
// followed: the file it names is replaced and the link stays. False with a
// one-line `error` naming the file; the old file is then as it was.
bool saveSettings(const std::string& path, const Values& values, std::string& error);

// Moves a damaged file out of the way as PATH.bad (replacing an older one),
// before the first save over it. False with a one-line `error`.
bool setAsideDamaged(const std::string& path, std::string& error);

}  // namespace live
