/*
 * Reads and writes the live application's parameter values as a small text file. A load starts
 * from the caller's defaults, reads the whole file into memory and replaces the defaults only when
 * the parser accepts all of it. A save formats the values, writes them to a temporary file in the
 * target's folder and renames that over the target. System failures travel through errno, so its
 * text has to be taken before the next system call. No state is kept here between calls.
 */
#include "live/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace live {

namespace {

// A settings file is a few hundred bytes; anything this large is no settings file.
constexpr size_t kMaxFileBytes = 64 * 1024;

// Returns a view into the caller's text, so that text must outlive the result. A trailing carriage
// return goes too, which lets a file with CRLF line ends parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The match is exact, case included. -1 means the table has no such symbol, which the parser
// passes over instead of refusing.
int symbolIndex(std::string_view symbol) {
    for (int32_t i = 0; i < kNumParams; ++i)
        if (symbol == kParamTable[i].symbol) return i;
    return -1;
}

std::string quoted(std::string_view s) {
    // Only printable ASCII in messages: a damaged file may hold anything.
    std::string out = "'";
    // At most 40 characters are shown, so one long broken line cannot flood the message.
    for (char c : s.substr(0, 40)) out += (c >= ' ' && c <= '~') ? c : '?';
    return out + (s.size() > 40 ? "...'" : "'");
}

// Call it directly after the failing call: a close or unlink in between may overwrite errno.
std::string systemError() { return std::strerror(errno); }

// Makes every missing folder of `dir`, owner only.
bool makeFolders(const std::string& dir) {
    // The search starts at 1 to skip the root slash: "/a/b" gives "/a", then "/a/b" once no
    // further slash is found.
    for (size_t slash = dir.find('/', 1); ; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        // EEXIST is the usual case for the upper folders. It is also the answer when a plain file
        // has the name, which the stat after the loop finds out.
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        // stat succeeded, so errno must be set by hand for the caller's message to give the
        // reason.
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    // write may take only part of the text, so each turn goes on from the bytes already taken.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool Values::operator==(const Values& o) const noexcept {
    // Bit for bit: a value saved is a value restored exactly.
    return std::memcmp(v, o.v, sizeof v) == 0;
}

std::string settingsPath() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // Without a usable HOME, the user's entry in the password database gives the home
            // folder.
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/ferrotone-dorn/live.conf";
}

std::string formatSettings(const Values& values) {
    std::string text =
        "# Ferrotone Dorn: the settings of ferrotone-dorn-live, written on exit and after a change.\n"
        "# One parameter a line by its port symbol, each value from 0 to 1.\n";
    for (int32_t i = 0; i < kNumParams; ++i) {
        char number[32];
        // The shortest text that reads back as the same float.
        const std::to_chars_result r = std::to_chars(number, number + sizeof number, values.v[i]);
        text += kParamTable[i].symbol;
        text += " = ";
        text.append(number, r.ptr);
        text += '\n';
    }
    return text;
}

bool parseSettings(std::string_view text, Values& values, std::string& problem, std::vector<std::string>& unknown) {
    if (text.empty()) {
        problem = "it is empty";
        return false;
    }
    // A cut can leave a line that still parses, such as "0.7" from "0.75", so the missing line end
    // is the only sign of it.
    if (text.back() != '\n') {
        problem = "its last line is cut off";
        return false;
    }
    // Values collect here and are copied out at the very end, so a failure on any line leaves the
    // caller's values alone.
    Values read;
    bool seen[kNumParams] = {};
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        // Always finds a line end, because the text is known to end with one.
        const size_t end = text.find('\n', start);
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::string at = "line " + std::to_string(lineNumber) + ": ";
        const size_t eq = line.find('=');
        const std::string_view symbol = eq == std::string_view::npos ? line : trim(line.substr(0, eq));
        const std::string_view number = eq == std::string_view::npos ? std::string_view() : trim(line.substr(eq + 1));
        if (eq == std::string_view::npos || symbol.empty() || number.empty()) {
            problem = at + quoted(line) + " is not 'symbol = value'";
            return false;
        }
        const int index = symbolIndex(symbol);
        // The value of an unknown symbol is not checked, only that there is one.
        if (index < 0) {
            unknown.emplace_back(symbol);
            continue;
        }
        if (seen[index]) {
            problem = at + quoted(symbol) + " is set a second time";
            return false;
        }
        float v = 0.0f;
        const std::from_chars_result r = std::from_chars(number.data(), number.data() + number.size(), v);
        // from_chars stops at the first character it cannot use, so "0.5x" is caught by the end
        // pointer. It also accepts "inf" and "nan", which the finite check turns away.
        if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !std::isfinite(v)) {
            problem = at + "the value of " + quoted(symbol) + " is not a number: " + quoted(number);
            return false;
        }
        if (v < 0.0f || v > 1.0f) {
            problem = at + "the value of " + quoted(symbol) + " is out of range [0, 1]: " + quoted(number);
            return false;
        }
        read.v[index] = v;
        seen[index] = true;
    }
    // One missing parameter refuses the whole file, so defaults are not mixed with restored
    // values.
    for (int32_t i = 0; i < kNumParams; ++i)
        if (!seen[i]) {
            problem = std::string("'") + kParamTable[i].symbol + "' is missing";
            return false;
        }
    values = read;
    return true;
}

Loaded loadSettings(const std::string& path, const Values& defaults) {
    Loaded out;
    out.values = defaults;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // No file, or no folder that could hold one.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        out.message = "no settings in " + path + " yet: starting from the defaults";
        return out;
    }
    auto damaged = [&](const std::string& problem) {
        out.state = Loaded::State::damaged;
        out.values = defaults;
        out.message = path + ": " + problem + "; starting from the defaults (the file is kept until a setting " +
                      "changes, then moved to " + path + ".bad)";
        return out;
    };
    if (fd < 0) return damaged("cannot be read: " + systemError());
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string error = systemError();
            ::close(fd);
            return damaged("cannot be read: " + error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked after each block, so memory stays bounded at the limit plus one buffer even if
        // the file has no end.
        if (text.size() > kMaxFileBytes) {
            ::close(fd);
            return damaged("it is larger than any settings file (over 64 KiB)");
        }
    }
    ::close(fd);
    std::string problem;
    std::vector<std::string> unknown;
    if (!parseSettings(text, out.values, problem, unknown)) return damaged(problem);
    out.state = Loaded::State::loaded;
    // The load still counts as good. The next save writes only the table's symbols, so these lines
    // are then gone from the file.
    if (!unknown.empty()) {
        out.message = path + ": passed over settings this version does not know:";
        for (size_t i = 0; i < unknown.size(); ++i) out.message += (i ? ", " : " ") + quoted(unknown[i]);
    }
    return out;
}

bool saveSettings(const std::string& path, const Values& values, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = "cannot save the settings to " + path + ": " + why;
        return false;
    };
    if (path.empty() || path[0] != '/') return fail("not an absolute path");
    std::string target = path;
    struct stat st;
    // Renaming over a link would replace the link itself, so the save works on the file it
    // resolves to.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // The path is absolute, so a slash is always found; at position 0 the folder is the root, as
    // for "/live.conf".
    const size_t slash = target.rfind('/');
    const std::string dir = slash == 0 ? "/" : target.substr(0, slash);
    if (!makeFolders(dir)) return fail(systemError());
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // mkostemp overwrites the six X's in this string, which then holds the real name.
    std::string temporary = dir + "/." + target.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail(systemError());
    // The replaced file's permissions; a new file is the owner's alone.
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
    // The data must be on the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    const bool written = writeAll(fd, formatSettings(values)) && fsync(fd) == 0;
    const std::string writeError = systemError();
    // close stands first so that the descriptor is released even after a failed write. Its own
    // error counts as a failed save, since some file systems report a write error only here.
    if (::close(fd) != 0 || !written) {
        unlink(temporary.c_str());
        return fail(written ? systemError() : writeError);
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string renameError = systemError();
        unlink(temporary.c_str());
        return fail(renameError);
    }
    // The rename itself reaches the disk with the folder.
    const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed does not fail the save: the new file is already in
    // place.
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
    return true;
}

bool setAsideDamaged(const std::string& path, std::string& error) {
    const std::string aside = path + ".bad";
    // A file that is already gone needs no moving and counts as success. On any other failure the
    // settings keeper gives up its save, so the damaged file is not overwritten.
    if (rename(path.c_str(), aside.c_str()) == 0 || errno == ENOENT) return true;
    error = "cannot move the damaged " + path + " to " + aside + ": " + systemError();
    return false;
}

}  // namespace live
