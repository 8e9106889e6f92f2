#pragma once
// The few operating-system services the host tool needs, behind one
// portable face. Paths are UTF-8 everywhere; Windows converts at the edge.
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
