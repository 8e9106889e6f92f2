#include "editor/UpdateCheck.h"

#include <wininet.h>

#include <atomic>
#include <cstring>
#include <new>

#include "editor/VersionList.h"

// Request flags of the check: always from the server, never cached, no
// cookies, no dialogs (0x84080300); no redirects is added where the request is
// opened, since following one would be a second request to wherever the
// server points.
constexpr DWORD kUpdateCheckUrlFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                       INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                                       INTERNET_FLAG_PRAGMA_NOCACHE;
static_assert(kUpdateCheckUrlFlags == 0x84080300, "URL open flags");

struct UpdateCheckJob {
    UpdateCheckRequest request;
    HMODULE module = nullptr;  // held while the thread runs, released as it exits
    std::atomic<long> refs{1};
    std::atomic<bool> cancelled{false};

    explicit UpdateCheckJob(const UpdateCheckRequest& r) : request(r) {}
    void addRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void releaseRef() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

namespace {

// Closes an Internet handle when it goes out of scope. Only the check thread
// closes its handles: not every implementation aborts a blocking call when
// another thread closes its handle, and one that drains the rest of a body on
// close would leave the closing thread draining.
struct InternetHandle {
    HINTERNET h;
    explicit InternetHandle(HINTERNET handle) : h(handle) {}
    ~InternetHandle() {
        if (h) InternetCloseHandle(h);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    explicit operator bool() const { return h != nullptr; }
};

void setTimeout(HINTERNET h, DWORD option, DWORD ms) { InternetSetOptionA(h, option, &ms, sizeof ms); }

int32_t download(UpdateCheckJob& job) {
    const ProductData& info = job.request.info;
    char address[sizeof info.versionListAddress + 1] = {};
    std::memcpy(address, info.versionListAddress, sizeof info.versionListAddress);

    char host[256] = {};
    char path[1024] = {};
    char extra[1024] = {};
    URL_COMPONENTSA url = {};
    url.dwStructSize = sizeof url;
    url.lpszHostName = host;
    url.dwHostNameLength = sizeof host;
    url.lpszUrlPath = path;
    url.dwUrlPathLength = sizeof path;
    url.lpszExtraInfo = extra;
    url.dwExtraInfoLength = sizeof extra;
    if (!address[0] || !InternetCrackUrlA(address, 0, 0, &url)) return 0;
    if (url.nScheme != INTERNET_SCHEME_HTTP && url.nScheme != INTERNET_SCHEME_HTTPS) return 0;
    if (!host[0]) return 0;
    std::strncat(path, extra, sizeof path - std::strlen(path) - 1);
    DWORD flags = kUpdateCheckUrlFlags | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (url.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;

    char agent[sizeof info.product + 1] = {};
    std::memcpy(agent, info.product, sizeof info.product);
    InternetHandle session(InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return 0;
    setTimeout(session.h, INTERNET_OPTION_CONNECT_TIMEOUT, kUpdateCheckConnectTimeoutMs);
    setTimeout(session.h, INTERNET_OPTION_RECEIVE_TIMEOUT, kUpdateCheckSliceMs);
    setTimeout(session.h, INTERNET_OPTION_SEND_TIMEOUT, kUpdateCheckSliceMs);

    // Connection and request opened apart (what a URL open does inside), so
    // that the time-outs can be set on the request before anything is sent.
    InternetHandle connection(InternetConnectA(session.h, host, url.nPort, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return 0;
    InternetHandle requestHandle(
        HttpOpenRequestA(connection.h, "GET", path[0] ? path : "/", nullptr, nullptr, nullptr, flags, 0));
    if (!requestHandle) return 0;
    HINTERNET request = requestHandle.h;
    setTimeout(request, INTERNET_OPTION_CONNECT_TIMEOUT, kUpdateCheckConnectTimeoutMs);
    setTimeout(request, INTERNET_OPTION_RECEIVE_TIMEOUT, kUpdateCheckSliceMs);
    setTimeout(request, INTERNET_OPTION_SEND_TIMEOUT, kUpdateCheckSliceMs);

    if (job.cancelled.load()) return 0;
    if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0) || job.cancelled.load()) return 0;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    if (status != 200) return 0;  // an error page or a redirect is no list

    const DWORD started = GetTickCount();
    // Each read asks for no more than has arrived, so that no call waits for
    // more than one time-out slice: a read of the whole rest of a record may
    // wait until all of it is there, however long the server dawdles.
    auto read = [&](uint8_t* buffer, uint32_t wanted, uint32_t& delivered) {
        delivered = 0;
        if (job.cancelled.load() || GetTickCount() - started > kUpdateCheckDeadlineMs) return false;
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0)) return false;
        if (available == 0) return true;  // the end of the data
        if (job.cancelled.load()) return false;
        DWORD n = 0;
        BOOL ok = InternetReadFile(request, buffer, available < wanted ? available : wanted, &n);
        delivered = n;
        return ok != FALSE;
    };
    return findListedVersion(read, info.uniqueId);
}

}  // namespace

int32_t CheckForUpdate(UpdateCheckJob& job) {
    int32_t version = download(job);
    return job.cancelled.load() ? 0 : version;
}

int32_t CheckForUpdate(const UpdateCheckRequest& request) {
    UpdateCheckJob* job = new (std::nothrow) UpdateCheckJob(request);
    if (!job) return 0;
    int32_t version = CheckForUpdate(*job);
    job->releaseRef();
    return version;
}

DWORD WINAPI UpdateCheckThread(void* param) {
    auto* job = static_cast<UpdateCheckJob*>(param);
    if (!job) return 1;
    int32_t version = CheckForUpdate(*job);
    if (!job->cancelled.load())
        PostMessageA(job->request.target, job->request.message, WPARAM(intptr_t(version)),
                     LPARAM(job->request.ticket));
    HMODULE module = job->module;
    job->releaseRef();
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool UpdateChecker::running() const { return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }

bool UpdateChecker::start(HWND target, UINT message) {
    if (running()) return false;
    release();
    UpdateCheckRequest request = {};
    request.target = target;
    request.message = message;
    request.info = productData();
    if (!request.info.versionListAddress[0]) return false;  // built without a check
    if (++lastTicket == 0) ++lastTicket;
    request.ticket = lastTicket;

    job = new (std::nothrow) UpdateCheckJob(request);
    if (!job) return false;
    // The thread's own reference on this module: a host may unload the
    // library right after closing the plug-in.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&UpdateCheckThread),
                            &job->module))
        job->module = nullptr;
    job->addRef();  // the thread's
    thread = CreateThread(nullptr, 0, UpdateCheckThread, job, 0, nullptr);
    if (!thread) {
        if (job->module) FreeLibrary(job->module);
        job->releaseRef();
        job->releaseRef();
        job = nullptr;
        return false;
    }
    current = request.ticket;
    return true;
}

void UpdateChecker::stop() {
    current = 0;
    if (job) job->cancelled.store(true);
    if (thread) WaitForSingleObject(thread, kUpdateCheckJoinMs);
    release();
}

void UpdateChecker::release() {
    if (thread) CloseHandle(thread);
    thread = nullptr;
    if (job) job->releaseRef();
    job = nullptr;
}
