#pragma once
// The few operating-system services the host tool needs, behind one
// portable face. Paths are UTF-8 everywhere; Windows converts at the edge.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// Opens a file with fopen-style mode; nullptr with errno set on failure.
std::FILE* openFile(const std::string& path, const char* mode);

// Creates a new, empty file; false if it exists already or cannot be made.
bool createExclusive(const std::string& path);

bool fileExists(const std::string& path);

// Replaces `to` by `from` in one step where the system allows it.
bool renameReplacing(const std::string& from, const std::string& to);

void removeFile(const std::string& path);

// Moves to an absolute byte offset, 64 bits wide on every system.
bool seekFile(std::FILE* f, int64_t offset);

// Size in bytes of an open file, -1 when it has none (a pipe); keeps the position.
int64_t fileSizeOf(std::FILE* f);

// What an output path names, after following symbolic links.
struct OutputTarget {
    enum class Kind { Missing, Regular, Special, Directory };
    Kind kind = Kind::Missing;
    std::string path;        // the path itself, or the file its links end at
    bool readOnly = false;   // no write permission bit, or no write access
    int links = 1;           // hard links of a regular file
    unsigned mode = 0;       // permission bits of a regular file (0 on Windows)
};

// False with `error` when the path cannot be examined (a loop of links, say).
bool inspectOutput(const std::string& path, OutputTarget& target, std::string& error);

// Gives `path` the permission bits `mode` where the system has them.
void setMode(const std::string& path, unsigned mode);

// Terminating signals remove `path` (when set) and then end the process by
// the same signal; on Windows an interrupt sets `*stop` instead, which the
// render loop polls. Installed once, before any temporary file exists.
void installSignalCleanup(volatile std::sig_atomic_t* stop);
// The file a signal removes; an empty path clears it. Called outside signals.
void setSignalCleanupPath(const std::string& path);

// Directory part of a path, "." when it has none.
std::string directoryOf(const std::string& path);

// Last component of a path.
std::string fileNameOf(const std::string& path);

// Directory holding this executable, empty when it cannot be found.
std::string executableDirectory();

bool stderrIsTerminal();

int processId();

#if defined(_WIN32)
std::string utf8FromWide(const wchar_t* w);
#endif

// Text of the last system error (errno, or the last Windows error).
std::string lastSystemError();

// A loaded shared library; closing it is left to the owner.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the file at `path` itself, never a namesake from the search path.
    bool open(const std::string& path, std::string& error);
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
};

constexpr const char* kPluginFileName =
#if defined(_WIN32)
    "FerrotoneDorn.dll";
#else
    "FerrotoneDorn.so";
#endif

}  // namespace host
