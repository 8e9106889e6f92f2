#pragma once
// Shared by the About tests: the loopback servers started around the test
// program, a thread count of this process, and a plain message window.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <wininet.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/win32/UpdateCheck.h"

inline std::string envOr(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}
inline std::string serverUrl(const std::string& path) { return envOr("DORN_TEST_SERVER") + path; }
inline std::string otherServerUrl(const std::string& path) { return envOr("DORN_TEST_OTHER_SERVER") + path; }

// Threads of this process that began at an address in [begin, end): the
// check threads of one module, apart from the library's own workers (which
// outlive a request by some seconds). From a Toolhelp snapshot and each
// thread's start address.
inline int threadsStartedIn(uintptr_t begin, uintptr_t end) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    constexpr int kStartAddress = 9;  // ThreadQuerySetWin32StartAddress
    if (!query) return -1;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    int n = 0;
    THREADENTRY32 e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e)) {
        if (e.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE t = OpenThread(THREAD_QUERY_INFORMATION, FALSE, e.th32ThreadID);
        if (!t) continue;
        void* start = nullptr;
        if (query(t, kStartAddress, &start, sizeof start, nullptr) == 0 && uintptr_t(start) >= begin &&
            uintptr_t(start) < end)
            ++n;
        CloseHandle(t);
    }
    CloseHandle(snap);
    return n;
}

// Waits up to ms for count() to fall to at most n (threads end a little
// after their handle is signalled); answers the last count.
template <class Count>
int settleThreads(Count count, int n, DWORD ms = 2000) {
    DWORD start = GetTickCount();
    int now = count();
    while (now > n && GetTickCount() - start < ms) {
        Sleep(10);
        now = count();
    }
    return now;
}

// Waits up to ms for count() to reach at least n (a thread is listed with
// its start address a little after it has started); answers the last count.
template <class Count>
int awaitThreads(Count count, int n, DWORD ms = 5000) {
    DWORD start = GetTickCount();
    int now = count();
    while (now < n && GetTickCount() - start < ms) {
        Sleep(10);
        now = count();
    }
    return now;
}

// Longest a cancelled check's thread may linger: a library whose close does
// not abort a pending receive lets go of the request only when that receive
// times out.
constexpr DWORD kLingerMs = kUpdateCheckSilenceMs + 2000;

// The largest working set this process has had so far (wine answers it;
// its private-bytes counter stays 0).
inline size_t peakWorkingSet() {
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return 0;
    return c.PeakWorkingSetSize;
}

// A plain GET, for the servers' /stats and /agent pages.
inline std::string fetchText(const std::string& url) {
    std::string text;
    HINTERNET net = InternetOpenA("about-tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!net) return text;
    HINTERNET h = InternetOpenUrlA(net, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (h) {
        char buf[512];
        DWORD n = 0;
        while (InternetReadFile(h, buf, sizeof buf, &n) && n) text.append(buf, n);
        InternetCloseHandle(h);
    }
    InternetCloseHandle(net);
    return text;
}

// Milliseconds spent in f.
template <class F>
DWORD millisecondsFor(F&& f) {
    DWORD start = GetTickCount();
    f();
    return GetTickCount() - start;
}
