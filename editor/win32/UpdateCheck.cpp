#include "editor/win32/UpdateCheck.h"

#include <wininet.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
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
    // Raised by cancel(); wakes a waiting check at once.
    HANDLE cancelEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Set by the status callback: an operation that went pending has ended.
    HANDLE completed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Set by the status callback: the library has let go of the request.
    HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Whether the last operation that went pending ended well (its error field
    // is not always an error: a pending query delivers its count there).
    std::atomic<bool> succeeded{false};
    // Where pending queries and reads deliver; lives as long as the request.
    DWORD available = 0;
    DWORD delivered = 0;
    uint8_t buffer[kVersionRecordSize] = {};

    explicit UpdateCheckJob(const UpdateCheckRequest& r) : request(r) {}
    ~UpdateCheckJob() {
        for (HANDLE h : {cancelEvent, completed, closed})
            if (h) CloseHandle(h);
    }
    bool ready() const { return cancelEvent && completed && closed; }
    void cancel() {
        cancelled.store(true);
        if (cancelEvent) SetEvent(cancelEvent);
    }
    void addRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void releaseRef() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

namespace {

// Runs on the library's worker (or inside a call of the check thread). The
// context is the job; signalling is the last thing it does.
void CALLBACK onRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD) {
    auto* job = reinterpret_cast<UpdateCheckJob*>(context);
    if (!job) return;
    if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
        job->succeeded.store(info && static_cast<INTERNET_ASYNC_RESULT*>(info)->dwResult != 0);
        SetEvent(job->completed);
    } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
        SetEvent(job->closed);
    }
}

// Closes an Internet handle when it goes out of scope.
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

// The request handle, whose callbacks reach the job. Closing it cancels
// whatever is pending; the destructor then waits for its last callback, after
// which neither this module's code nor the job is touched by the library.
struct RequestHandle {
    HINTERNET h;
    UpdateCheckJob& job;
    bool callsBack = false;  // the callback is set
    RequestHandle(HINTERNET handle, UpdateCheckJob& j) : h(handle), job(j) {}
    ~RequestHandle() {
        if (h && InternetCloseHandle(h) && callsBack) WaitForSingleObject(job.closed, INFINITE);
    }
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;
};

void setTimeout(HINTERNET h, DWORD option, DWORD ms) { InternetSetOptionA(h, option, &ms, sizeof ms); }

// After a call that answered false: waits, in slices, for the pending
// operation to end, at most limitMs and never past cancel. True when it
// ended well; the call is then repeated or its result taken from the job.
bool waitForPending(UpdateCheckJob& job, DWORD limitMs) {
    if (GetLastError() != ERROR_IO_PENDING) return false;
    const DWORD started = GetTickCount();
    HANDLE events[2] = {job.completed, job.cancelEvent};
    for (;;) {
        DWORD spent = GetTickCount() - started;
        if (spent >= limitMs) return false;
        DWORD slice = limitMs - spent < kUpdateCheckSliceMs ? limitMs - spent : kUpdateCheckSliceMs;
        DWORD woke = WaitForMultipleObjects(2, events, FALSE, slice);
        if (woke == WAIT_OBJECT_0) return job.succeeded.load();
        if (woke != WAIT_TIMEOUT) return false;  // cancelled, or the wait failed
    }
}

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
    if (!job.ready()) return 0;
    if (!address[0] || !InternetCrackUrlA(address, 0, 0, &url)) return 0;
    if (url.nScheme != INTERNET_SCHEME_HTTP && url.nScheme != INTERNET_SCHEME_HTTPS) return 0;
    if (!host[0]) return 0;
    std::strncat(path, extra, sizeof path - std::strlen(path) - 1);
    DWORD flags = kUpdateCheckUrlFlags | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (url.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;

    char agent[sizeof info.product + 1] = {};
    std::memcpy(agent, info.product, sizeof info.product);
    InternetHandle session(InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC));
    if (!session) return 0;
    setTimeout(session.h, INTERNET_OPTION_CONNECT_TIMEOUT, kUpdateCheckConnectTimeoutMs);

    // Connection and request opened apart (what a URL open does inside), so
    // that the callback and the time-outs are set on the request before
    // anything is sent. Only the request has a context, so only it calls back.
    InternetHandle connection(InternetConnectA(session.h, host, url.nPort, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return 0;
    RequestHandle request(HttpOpenRequestA(connection.h, "GET", path[0] ? path : "/", nullptr, nullptr, nullptr,
                                           flags, reinterpret_cast<DWORD_PTR>(&job)),
                          job);
    if (!request.h) return 0;
    if (InternetSetStatusCallbackA(request.h, onRequestStatus) == INTERNET_INVALID_STATUS_CALLBACK) return 0;
    request.callsBack = true;
    setTimeout(request.h, INTERNET_OPTION_CONNECT_TIMEOUT, kUpdateCheckConnectTimeoutMs);
    setTimeout(request.h, INTERNET_OPTION_RECEIVE_TIMEOUT, kUpdateCheckSilenceMs);
    setTimeout(request.h, INTERNET_OPTION_SEND_TIMEOUT, kUpdateCheckSilenceMs);

    if (job.cancelled.load()) return 0;
    // Name look-up, connect, the request out and the reply's headers in.
    ResetEvent(job.completed);
    if (!HttpSendRequestA(request.h, nullptr, 0, nullptr, 0) &&
        !waitForPending(job, kUpdateCheckConnectTimeoutMs + 2 * kUpdateCheckSilenceMs))  // connect, send, reply
        return 0;
    if (job.cancelled.load()) return 0;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    if (status != 200) return 0;  // an error page or a redirect is no list

    const DWORD started = GetTickCount();
    auto budget = [&]() -> DWORD {
        DWORD spent = GetTickCount() - started;
        if (spent >= kUpdateCheckDeadlineMs) return 0;
        DWORD left = kUpdateCheckDeadlineMs - spent;
        return left < kUpdateCheckSilenceMs ? left : kUpdateCheckSilenceMs;
    };
    // Each read asks for no more than has arrived, so that it is served from
    // what the library holds; only the query waits for the server. A pending
    // query is asked again once it has ended.
    auto read = [&](uint8_t* buffer, uint32_t wanted, uint32_t& delivered) {
        delivered = 0;
        for (;;) {
            if (job.cancelled.load() || budget() == 0) return false;
            job.available = 0;
            ResetEvent(job.completed);
            if (InternetQueryDataAvailable(request.h, &job.available, 0, 0)) break;
            if (!waitForPending(job, budget())) return false;
        }
        if (job.available == 0) return true;  // the end of the data
        DWORD ask = job.available < wanted ? job.available : wanted;
        job.delivered = 0;
        ResetEvent(job.completed);
        if (!InternetReadFile(request.h, job.buffer, ask, &job.delivered) && !waitForPending(job, budget()))
            return false;
        if (job.delivered > ask) return false;
        std::memcpy(buffer, job.buffer, job.delivered);
        delivered = job.delivered;
        return true;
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
    if (!job->ready()) {
        release();
        return false;
    }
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
    if (job) job->cancel();
    if (thread) WaitForSingleObject(thread, kUpdateCheckJoinMs);
    release();
}

void UpdateChecker::release() {
    if (thread) CloseHandle(thread);
    thread = nullptr;
    if (job) job->releaseRef();
    job = nullptr;
}
