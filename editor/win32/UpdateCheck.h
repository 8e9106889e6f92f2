#pragma once
// The About panel's update check: one HTTP GET of the version list on a thread
// of its own, the listed version posted back to the editor window.
//
// Lifetime: the thread works on a job that holds copies of everything it
// needs (target window, message, ticket, product data with the address) and
// is shared by reference count with the UpdateChecker that started it;
// nothing the thread touches lives in the editor. The result is posted, never
// sent, so the thread never waits for the user-interface thread and the
// owner may wait for the thread without pumping messages. Each posted result
// carries the ticket of its check, and the window accepts only the ticket of
// its owner's current check.
//
// Waiting: the request runs in WinINet's asynchronous mode, so a slow server
// is waited for as long as a real network needs (kUpdateCheckSilenceMs before
// the first byte and between two pieces of the list) while the thread itself
// only waits on events in short slices: stop() wakes it at once, and it
// cancels by closing the request handle. A synchronous request cannot do
// both: a wait for the reply that runs into its receive time-out ends the
// request. The thread leaves only after the request handle's last callback,
// since the library's own worker may still call back into this module and
// into the job (where the reads land) until then.
#include <windows.h>

#include <cstdint>

#include "editor/ProductData.h"

// What one check needs; the check thread owns its copy.
struct UpdateCheckRequest {
    HWND target;
    UINT message;     // WM_UPDATE_RESULT
    uint32_t ticket;  // posted back in lParam, never 0
    ProductData info;
};

struct UpdateCheckJob;

// The version listed for info.uniqueId at info.versionListAddress, or 0 (no
// network, an error status, no such record, a cut record, cancelled).
int32_t CheckForUpdate(const UpdateCheckRequest& request);
int32_t CheckForUpdate(UpdateCheckJob& job);

// Thread entry; the parameter is a job started by UpdateChecker. Exit code 1
// for none, else 0.
DWORD WINAPI UpdateCheckThread(void* job);

constexpr DWORD kUpdateCheckConnectTimeoutMs = 10000;
// Longest a live server may stay silent: before the first byte of its reply,
// or between two pieces of the list (a slow link, a cold server). Receive and
// send time-out of the request.
constexpr DWORD kUpdateCheckSilenceMs = 10000;
// Longest a check may go on reading the list before it gives up.
constexpr DWORD kUpdateCheckDeadlineMs = 30000;
// How often a waiting check looks at its clock.
constexpr DWORD kUpdateCheckSliceMs = 100;
// Longest stop() waits for the thread; see stop().
constexpr DWORD kUpdateCheckJoinMs = 500;

class UpdateChecker {
public:
    UpdateChecker() = default;
    ~UpdateChecker() { stop(); }
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Starts a check for the current product data unless one is running or
    // the build has no version-list address; answers whether one started.
    bool start(HWND target, UINT message);
    // Whether the last started thread has not ended yet.
    bool running() const;
    // Cancels a running check and waits for its thread; any result still on
    // its way is stale afterwards. A thread still waiting after
    // kUpdateCheckJoinMs for the library to let go of its request (a
    // library whose close does not abort a pending receive holds it until
    // that receive ends) is left: it holds a reference on this module and
    // its own job, so it can neither run unloaded code nor touch freed
    // memory, and it delivers nothing.
    void stop();
    // Whether lParam of a result message belongs to the current check.
    bool isCurrent(LPARAM ticket) const { return current != 0 && LPARAM(current) == ticket; }

private:
    HANDLE thread = nullptr;
    UpdateCheckJob* job = nullptr;
    uint32_t lastTicket = 0;
    uint32_t current = 0;

    void release();
};
