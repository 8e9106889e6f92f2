#pragma once
// Shared by the About tests: the loopback servers started around the test
// program, a thread count of this process, and a plain message window.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <wininet.h>

#include <cstdlib>
#include <string>

inline std::string envOr(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}
inline std::string serverUrl(const std::string& path) { return envOr("DORN_TEST_SERVER") + path; }
inline std::string otherServerUrl(const std::string& path) { return envOr("DORN_TEST_OTHER_SERVER") + path; }

// Threads of this process, from a Toolhelp snapshot.
inline int threadCount() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    int n = 0;
    THREADENTRY32 e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snap);
    return n;
}

// Waits up to ms for the thread count to fall to at most n (threads end a
// little after their handle is signalled).
inline int settleThreadCount(int n, DWORD ms = 2000) {
    DWORD start = GetTickCount();
    int now = threadCount();
    while (now > n && GetTickCount() - start < ms) {
        Sleep(10);
        now = threadCount();
    }
    return now;
}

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
