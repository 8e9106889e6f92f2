/*
 * Gives the rest of the tool one set of file, signal and library calls, implemented once for
 * Windows and once for POSIX systems. Paths are UTF-8 strings throughout; the Windows half
 * converts them to wide strings at each system call that takes a path. inspectOutput settles which
 * file is finally written and of what kind, and the temporary-file calls build on its answer.
 * Signal handling differs most: Windows sets a stop flag and lets the program unwind, while POSIX
 * removes a registered file inside the handler and then dies by the signal.
 */
#include "tools/host/Platform.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

#if defined(_WIN32)

namespace {

// The first conversion call measures and the second fills. The length is passed explicitly, so no
// terminator is counted. Empty input returns early because the API treats a zero length as an
// error.
std::wstring widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    // The last two arguments must be null for CP_UTF8, or the call fails.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string windowsErrorText(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the odd cast and the
    // LocalFree below. Without a message for the code, the result is of the form "error 1234".
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = n ? narrow(std::wstring(text, n)) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.' || s.back() == ' ')) s.pop_back();
    // Messages are fetched without their inserts; the path is named by the caller.
    for (size_t at; (at = s.find("%1")) != std::string::npos;) s.replace(at, 2, "the file");
    return s;
}

}  // namespace

std::string utf8FromWide(const wchar_t* w) { return narrow(w); }

// The wide call is used because plain fopen would read the path in the process's code page and not
// as UTF-8.
std::FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
}

bool createExclusive(const std::string& path) {
    // _O_EXCL makes the existence test and the creation one step, so a name already in use fails
    // and the caller can try another.
    int fd = _wopen(widen(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    _close(fd);
    return true;
}

bool fileExists(const std::string& path) {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool renameReplacing(const std::string& from, const std::string& to) {
    // Without the flag that allows copying, a move to another volume fails. PendingFile keeps its
    // temporary file in the target's own directory, so the two normally share a volume.
    return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeFile(const std::string& path) { DeleteFileW(widen(path).c_str()); }

bool seekFile(std::FILE* f, int64_t offset) { return _fseeki64(f, offset, SEEK_SET) == 0; }

int64_t fileSizeOf(std::FILE* f) {
    // The C runtime "seeks" on pipes and consoles too; only disk files have a size.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) != FILE_TYPE_DISK) return -1;
    // The position is saved and restored, so a caller can ask for the size in the middle of
    // reading. If it cannot be restored, the answer is -1.
    const int64_t here = _ftelli64(f);
    if (here < 0 || _fseeki64(f, 0, SEEK_END) != 0) return -1;
    const int64_t end = _ftelli64(f);
    return _fseeki64(f, here, SEEK_SET) == 0 ? end : -1;
}

bool inspectOutput(const std::string& path, OutputTarget& t, std::string& error) {
    t = OutputTarget();
    t.path = path;
    // Asking for no access rights is enough to query the file and does not require permission to
    // read or write it. FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory, which would
    // otherwise fail here and not be reported as one.
    HANDLE h = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A file that does not exist yet is a normal result: `t` keeps its defaults and the path
        // as given.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        error = "cannot examine '" + path + "': " + windowsErrorText(code);
        return false;
    }
    // The file a symbolic link ends at is the one written.
    std::wstring resolved(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, &resolved[0], static_cast<DWORD>(resolved.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Accepts drive paths alone: in "\\?\C:\out.wav" index 5 is the colon. A network path such as
    // "\\?\UNC\server" has 'N' there, so the path stays as given, as it does when the call fails
    // or the buffer is too small.
    if (n > 6 && n < resolved.size() && resolved.compare(0, 4, L"\\\\?\\") == 0 && resolved[5] == L':') {
        resolved.resize(n);
        t.path = narrow(resolved.substr(4));  // without the "\\?\" prefix
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        t.kind = OutputTarget::Kind::Special;
    } else if (GetFileInformationByHandle(h, &info)) {
        const bool dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        t.kind = dir ? OutputTarget::Kind::Directory : OutputTarget::Kind::Regular;
        t.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        t.links = static_cast<int>(info.nNumberOfLinks);
    } else {
        // The file opened but its details could not be read, so it is treated as a plain file with
        // default link count and attributes.
        t.kind = OutputTarget::Kind::Regular;
    }
    CloseHandle(h);
    return true;
}

// Nothing to do here, as this platform's inspectOutput does not fill in a mode.
void setMode(const std::string&, unsigned) {}

namespace {
// Points at the caller's flag, which must outlive the handlers. The handler does nothing but set
// it, leaving the cleanup to ordinary code.
volatile std::sig_atomic_t* stopFlag = nullptr;
extern "C" void onInterrupt(int) {
    if (stopFlag) *stopFlag = 1;
}
}  // namespace

void installSignalCleanup(volatile std::sig_atomic_t* stop) {
    // A console interrupt runs on a thread of its own here; the render loop
    // stops at its next block and the temporary file is removed on the way out.
    stopFlag = stop;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGBREAK, onInterrupt);
}

// No path is needed, because the handler deletes nothing on this platform.
void setSignalCleanupPath(const std::string&) {}

std::string executableDirectory() {
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
    // A result equal to the buffer size means the path was cut off; an empty string tells the
    // caller that the directory is unknown.
    if (n == 0 || n >= buf.size()) return std::string();
    buf.resize(n);
    return directoryOf(narrow(buf));
}

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int processId() { return _getpid(); }

// Call this directly after the failure, since later system calls can overwrite both sources. The
// Windows code comes first and errno is used when that code is zero.
std::string lastSystemError() {
    DWORD code = GetLastError();
    if (code != 0) return windowsErrorText(code);
    return std::strerror(errno);
}

SharedLibrary::~SharedLibrary() {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

bool SharedLibrary::open(const std::string& path, std::string& error) {
    // A full path, so the DLL search order cannot substitute another file.
    std::wstring wide = widen(path);
    std::wstring full(32768, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    // When the buffer is too small, the call returns the size it needs, which is why large values
    // count as failure too.
    if (n == 0 || n >= full.size()) {
        error = windowsErrorText(GetLastError());
        return false;
    }
    full.resize(n);
    // This flag makes the loader look for the library's own dependencies beside the library, and
    // it requires the full path built above.
    HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        error = windowsErrorText(GetLastError());
        return false;
    }
    handle = module;
    return true;
}

// Needs a library opened before. The pointer is null for an unknown name and stops being valid
// once this object is destroyed.
void* SharedLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

#else

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool createExclusive(const std::string& path) {
    // O_EXCL fails on an existing name, even a dangling link. The mode is reduced by the umask, as
    // for any newly created file.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

bool renameReplacing(const std::string& from, const std::string& to) {
    // rename replaces an existing target in one step, so other programs see the old file or the
    // new one. It fails across file systems, hence the temporary file in the target's directory.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

bool seekFile(std::FILE* f, int64_t offset) { return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0; }

int64_t fileSizeOf(std::FILE* f) {
    const off_t here = ::ftello(f);
    // A pipe fails at ftello and gives -1, the sign that the size is unknown.
    if (here < 0 || ::fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t end = ::ftello(f);
    return ::fseeko(f, here, SEEK_SET) == 0 ? int64_t(end) : -1;
}

bool inspectOutput(const std::string& path, OutputTarget& t, std::string& error) {
    t = OutputTarget();
    std::string p = path;
    // Links are followed by hand, one per turn, because the file at the end need not exist yet and
    // its name is still wanted. Errors quote the path as given, not the link reached.
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                t.path = p;  // a dangling link creates the file it names
                return true;
            }
            error = "cannot examine '" + path + "': " + std::strerror(errno);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            // The kernel's own limit on links followed in one lookup.
            if (hops >= 40) {
                error = "cannot examine '" + path + "': " + std::strerror(ELOOP);
                return false;
            }
            std::string link(4096, '\0');
            const ssize_t n = ::readlink(p.c_str(), &link[0], link.size());
            // readlink cuts a long result without notice, so a completely filled buffer is treated
            // as too long.
            if (n < 0 || size_t(n) >= link.size()) {
                error = "cannot examine '" + path + "': " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
                return false;
            }
            link.resize(size_t(n));
            // A relative link counts from the directory holding the link, not from the working
            // directory: "/a/out.wav" pointing to "b/x.wav" becomes "/a/b/x.wav".
            p = link[0] == '/' ? link : directoryOf(p) + "/" + link;
            continue;
        }
        t.path = p;
        if (S_ISDIR(st.st_mode)) {
            t.kind = OutputTarget::Kind::Directory;
        } else if (S_ISREG(st.st_mode)) {
            t.kind = OutputTarget::Kind::Regular;
            // A count above one makes PendingFile copy into the file instead of renaming over it,
            // which would detach the other names.
            t.links = static_cast<int>(st.st_nlink);
            t.mode = static_cast<unsigned>(st.st_mode & 07777);
            // Root may write anything; a file without write bits is still meant to stay.
            t.readOnly = (st.st_mode & 0222) == 0 || ::access(p.c_str(), W_OK) != 0;
        } else {
            t.kind = OutputTarget::Kind::Special;
        }
        return true;
    }
}

void setMode(const std::string& path, unsigned mode) { ::chmod(path.c_str(), static_cast<mode_t>(mode)); }

namespace {

// The temporary file a terminating signal removes; written only while unarmed.
char cleanupPath[8192];
// Tells the handler whether cleanupPath holds a complete path.
volatile std::sig_atomic_t cleanupArmed = 0;

// May interrupt the program at any point, so it keeps to calls permitted in a signal handler:
// unlink, signal and raise. Anything that allocates or locks could hang here.
extern "C" void onTerminatingSignal(int sig) {
    if (cleanupArmed) ::unlink(cleanupPath);
    // Die by the same signal, so the parent sees why.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void installSignalCleanup(volatile std::sig_atomic_t*) {
    // Every signal whose default action ends the process and that a user, a
    // pipeline or a resource limit sends, and abort(); faults such as SIGSEGV
    // are left to their default (and to sanitizers).
    static const int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2,
                                   SIGALRM, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGABRT,
#if defined(SIGPOLL)
                                   SIGPOLL,
#endif
#if defined(SIGPWR)
                                   SIGPWR,
#endif
    };
    for (int sig : kSignals) {
        // One ignored by whoever started us (nohup, say) stays ignored.
        if (std::signal(sig, onTerminatingSignal) == SIG_IGN) std::signal(sig, SIG_IGN);
    }
}

void setSignalCleanupPath(const std::string& path) {
    // Disarmed before the copy and armed after it, so that the handler does not act on a
    // half-written path. An empty path, or one that does not fit with its terminator, leaves it
    // disarmed.
    cleanupArmed = 0;
    if (path.empty() || path.size() >= sizeof cleanupPath) return;
    std::memcpy(cleanupPath, path.c_str(), path.size() + 1);
    cleanupArmed = 1;
}

std::string executableDirectory() {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length. Where this
    // link cannot be read, the result is empty.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return directoryOf(std::string(buf, static_cast<size_t>(n)));
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

int processId() { return static_cast<int>(::getpid()); }

std::string lastSystemError() { return std::strerror(errno); }

SharedLibrary::~SharedLibrary() {
    if (handle) ::dlclose(handle);
}

bool SharedLibrary::open(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare name; "./" pins the file.
    std::string pinned = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not at a later
    // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    handle = ::dlopen(pinned.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = ::dlerror();
        error = why ? why : "cannot load";
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name) const { return ::dlsym(handle, name); }

#endif

namespace {

size_t lastSeparator(const std::string& path) {
#if defined(_WIN32)
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

}  // namespace

// A path ending in a separator gives an empty name.
std::string fileNameOf(const std::string& path) {
    size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result can be joined with "/" and a name: "a.wav" gives ".", "/x/a.wav" gives "/x". For
// "/a.wav" the separator itself is kept, since an empty string would no longer mean the root.
std::string directoryOf(const std::string& path) {
    size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

}  // namespace host
