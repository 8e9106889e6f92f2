// The update check on its own: what it makes of each kind of server answer,
// and the lifetime of its thread against a message window that stands in for
// the editor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/win32/UpdateCheck.h"
#include "tests/host/EditorHost.h"
#include "tests/win/about/AboutTestSupport.h"

namespace {

using edhost::pumpFor;

constexpr UINT kResultMessage = WM_USER + 2;

// Check threads of this program (the library's own workers aside).
int checkThreads() {
    const uintptr_t entry = reinterpret_cast<uintptr_t>(&UpdateCheckThread);
    return threadsStartedIn(entry, entry + 1);
}

UpdateCheckRequest requestFor(const std::string& address) {
    UpdateCheckRequest r = {};
    r.message = kResultMessage;
    r.ticket = 1;
    r.info = productData();
    std::memset(r.info.versionListAddress, 0, sizeof r.info.versionListAddress);
    std::strncpy(r.info.versionListAddress, address.c_str(), sizeof r.info.versionListAddress - 1);
    return r;
}

struct ListCase {
    const char* address;  // a path on the main server, or a whole address
    int32_t expected;
};

class ServerAnswers : public ::testing::TestWithParam<ListCase> {};

TEST_P(ServerAnswers, GiveTheListedVersionOrZero) {
    const ListCase& c = GetParam();
    std::string address = c.address[0] == '/' ? serverUrl(c.address) : c.address;
    size_t before = peakWorkingSet();
    ASSERT_GT(before, 0u);
    EXPECT_EQ(CheckForUpdate(requestFor(address)), c.expected) << address;
    // Reading never keeps what it has read: a 50 MB body costs no memory.
    EXPECT_LT(peakWorkingSet(), before + 8 * 1024 * 1024) << address;
}

INSTANTIATE_TEST_SUITE_P(
    UpdateCheck, ServerAnswers,
    ::testing::Values(ListCase{"/list/second-ours-1000", 1000}, ListCase{"/list/ours-1001", 1001},
                      ListCase{"/list/ours-999", 999}, ListCase{"/list/ours-negative", -7},
                      ListCase{"/list/split", 1000},  // the record arrives in pieces
                      ListCase{"/list/empty", 0}, ListCase{"/list/seven", 0},
                      ListCase{"/list/cut-after-other", 0}, ListCase{"/list/id-misaligned", 0},
                      ListCase{"/list/404", 0},  // an error page, even one that reads as a list
                      ListCase{"/list/redirect", 0}, ListCase{"/list/big", 0}, ListCase{"/list/random", 0},
                      ListCase{"/nothing-here", 0}, ListCase{"", 0}, ListCase{"not an address", 0},
                      ListCase{"ftp://127.0.0.1/versions.dat", 0}));

// Slow but live servers are waited for. They run side by side, each check
// on a thread of its own, so that the case costs its slowest server.
TEST(UpdateCheck, WaitsForASlowButLiveServer) {
    const ListCase cases[] = {{"/list/first-byte-1.5s", 1000}, {"/list/first-byte-6s", 1001}, {"/list/pause-2s", 1000}};
    struct Run {
        UpdateCheckRequest request;
        int32_t version;
    };
    Run runs[3];
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) {
        runs[i] = {requestFor(serverUrl(cases[i].address)), -1};
        threads[i] = CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                auto* run = static_cast<Run*>(p);
                run->version = CheckForUpdate(run->request);
                return 0;
            },
            &runs[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 20000), WAIT_OBJECT_0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].version, cases[i].expected) << cases[i].address;
        CloseHandle(threads[i]);
    }
}

TEST(UpdateCheck, FollowsNoRedirect) {
    ASSERT_EQ(CheckForUpdate(requestFor(serverUrl("/list/redirect"))), 0);
    EXPECT_EQ(fetchText(otherServerUrl("/stats")).find("/list/ours-1001"), std::string::npos);
    // The other server does serve that list.
    EXPECT_EQ(CheckForUpdate(requestFor(otherServerUrl("/list/ours-1001"))), 1001);
}

TEST(UpdateCheck, SendsTheProductStringAsAgent) {
    // The agent page answers with the agent string, which is no list.
    EXPECT_EQ(CheckForUpdate(requestFor(serverUrl("/agent"))), 0);
    EXPECT_EQ(fetchText(serverUrl("/agent")), "about-tests");
    ProductData info = productData();
    EXPECT_STREQ(info.product, "Qen Ferrotone Dorn");
    EXPECT_EQ(info.uniqueId, 0x516E5434u);  // 'QnT4'
    EXPECT_EQ(info.version, 1000);
}

TEST(UpdateCheck, NoServerEndsQuickly) {
    // Refused, a name that never resolves, an address nobody routes: nothing
    // waits for the ten-second connect time-out here.
    const std::string addresses[] = {
        "http://127.0.0.1:" + envOr("DORN_TEST_REFUSED_PORT", "1") + "/versions.dat",
        "http://no-such-host.invalid/versions.dat",
    };
    for (const std::string& a : addresses) {
        int32_t version = -1;
        DWORD ms = millisecondsFor([&] { version = CheckForUpdate(requestFor(a)); });
        EXPECT_EQ(version, 0) << a;
        EXPECT_LT(ms, 5000u) << a;
    }
}

// A message-only window standing in for the editor: records the results
// that reach it and accepts them the way the editor does, by ticket.
class CheckWindow : public ::testing::Test {
protected:
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<CheckWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        if (self && m == kResultMessage) {
            ++self->delivered;
            if (self->checker.isCurrent(lp)) {
                ++self->accepted;
                self->lastVersion = int32_t(wp);
            }
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    }

    void SetUp() override {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "AboutCheckTestWindow";
        RegisterClassA(&wc);
        window = createWindow();
        ASSERT_NE(window, nullptr);
        baseThreads = checkThreads();
    }
    void TearDown() override {
        checker.stop();
        // A cancelled check may linger until the library lets go of it; the
        // next case starts without it.
        EXPECT_EQ(settleThreads(checkThreads, 0, kLingerMs), 0);
        if (window) DestroyWindow(window);
        SetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", nullptr);
    }
    HWND createWindow() {
        HWND w = CreateWindowExA(0, "AboutCheckTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (w) SetWindowLongPtrA(w, GWLP_USERDATA, LONG_PTR(this));
        return w;
    }
    static void pointAt(const std::string& address) {
        SetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", address.c_str());
    }
    // Pumps messages until a result was handled or ms passed.
    void pump(DWORD ms) {
        DWORD start = GetTickCount();
        int seen = delivered;
        while (GetTickCount() - start < ms && delivered == seen) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    UpdateChecker checker;
    HWND window = nullptr;
    int baseThreads = 0;
    int delivered = 0;
    int accepted = 0;
    int32_t lastVersion = -1;
};

TEST_F(CheckWindow, DeliversTheResultOnce) {
    pointAt(serverUrl("/list/ours-1001"));
    ASSERT_TRUE(checker.start(window, kResultMessage));
    pump(5000);
    pumpFor(100);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(lastVersion, 1001);
    EXPECT_FALSE(checker.running());
    EXPECT_EQ(settleThreads(checkThreads, baseThreads), baseThreads);
}

TEST_F(CheckWindow, NoAddressNoThread) {
    // A build without a version-list address never starts a check.
    SetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", nullptr);
    EXPECT_FALSE(checker.start(window, kResultMessage));
    EXPECT_FALSE(checker.running());
    EXPECT_EQ(checkThreads(), baseThreads);
    pumpFor(100);
    EXPECT_EQ(delivered, 0);
}

TEST_F(CheckWindow, FailureIsDeliveredAsZero) {
    pointAt(serverUrl("/list/seven"));
    ASSERT_TRUE(checker.start(window, kResultMessage));
    pump(5000);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(lastVersion, 0);
}

TEST_F(CheckWindow, OneThreadWhileRunning) {
    pointAt(serverUrl("/slow/drip"));
    ASSERT_TRUE(checker.start(window, kResultMessage));
    EXPECT_TRUE(checker.running());
    EXPECT_FALSE(checker.start(window, kResultMessage));
    EXPECT_EQ(awaitThreads(checkThreads, baseThreads + 1), baseThreads + 1);
}

// Stopping returns within the bound in every phase (connecting, waiting for
// the first byte, in a pause of the body, in a fast endless body), nothing
// reaches the window afterwards, and every thread ends. The servers run side
// by side, once stopped soon after the start and once a little later.
TEST_F(CheckWindow, StopReturnsPromptlyAgainstEverySlowServer) {
    const char* servers[] = {"/list/first-byte-1.5s", "/list/first-byte-6s", "/list/pause-2s", "/slow/drip",
                             "/slow/silent",          "/slow/trickle",       "/list/big"};
    constexpr size_t kServers = sizeof servers / sizeof servers[0];
    int endedBeforeStop = 0;
    for (DWORD wait : {50u, 300u}) {
        UpdateChecker checkers[kServers];
        for (size_t i = 0; i < kServers; ++i) {
            pointAt(serverUrl(servers[i]));
            ASSERT_TRUE(checkers[i].start(window, kResultMessage)) << servers[i];
        }
        pumpFor(wait);
        for (size_t i = 0; i < kServers; ++i) {
            // The fast endless body may already be done: its check stops at
            // the record limit.
            if (!checkers[i].running()) {
                EXPECT_STREQ(servers[i], "/list/big") << "ended before " << wait << " ms";
                ++endedBeforeStop;
            }
            DWORD ms = millisecondsFor([&] { checkers[i].stop(); });
            EXPECT_LT(ms, 1000u) << servers[i] << " after " << wait << " ms";
            std::printf("    stop after %lu ms (%s): %lu ms\n", wait, servers[i], ms);
        }
    }
    EXPECT_EQ(settleThreads(checkThreads, baseThreads, kLingerMs), baseThreads);
    pumpFor(100);
    // Only a check that had ended before its stop delivered anything.
    EXPECT_LE(delivered, endedBeforeStop);
}

TEST_F(CheckWindow, DestroyingTheOwnerJoins) {
    pointAt(serverUrl("/slow/trickle"));
    DWORD ms = millisecondsFor([&] {
        UpdateChecker scoped;
        ASSERT_TRUE(scoped.start(window, kResultMessage));
        Sleep(300);
    });
    EXPECT_LT(ms, 300u + 1000u);
    EXPECT_EQ(settleThreads(checkThreads, baseThreads), baseThreads);
}

TEST_F(CheckWindow, ResultOfAStoppedCheckIsStale) {
    // The thread finishes while this thread pumps nothing, as a user-interface
    // thread busy closing the window would: the result waits in the queue,
    // the stop does not wait for the window, and the queued result is refused.
    pointAt(serverUrl("/list/ours-1001"));
    ASSERT_TRUE(checker.start(window, kResultMessage));
    DWORD start = GetTickCount();
    while (checker.running() && GetTickCount() - start < 5000) Sleep(10);
    ASSERT_FALSE(checker.running());
    DWORD ms = millisecondsFor([&] { checker.stop(); });
    EXPECT_LT(ms, 100u);
    pumpFor(100);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(accepted, 0);
}

TEST_F(CheckWindow, ResultOfAnEarlierCheckIsStale) {
    // A result queued for check 1 reaches a window whose owner has since
    // started check 2 (a reopened editor, or a window handle reused).
    pointAt(serverUrl("/list/ours-999"));
    ASSERT_TRUE(checker.start(window, kResultMessage));
    DWORD start = GetTickCount();
    while (checker.running() && GetTickCount() - start < 5000) Sleep(10);
    pointAt(serverUrl("/list/ours-1001"));
    ASSERT_TRUE(checker.start(window, kResultMessage));
    while (checker.running() && GetTickCount() - start < 10000) Sleep(10);
    pumpFor(200);
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(lastVersion, 1001);
}

TEST_F(CheckWindow, ResultForADestroyedWindowIsDropped) {
    pointAt(serverUrl("/list/ours-1001"));
    HWND doomed = createWindow();
    ASSERT_TRUE(checker.start(doomed, kResultMessage));
    DestroyWindow(doomed);
    DWORD start = GetTickCount();
    while (checker.running() && GetTickCount() - start < 5000) Sleep(10);
    pumpFor(100);
    EXPECT_EQ(delivered, 0);
}

TEST_F(CheckWindow, TwentyCyclesAgainstASlowServer) {
    pointAt(serverUrl("/slow/trickle"));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(checker.start(window, kResultMessage)) << i;
        pumpFor(20);
        checker.stop();
    }
    EXPECT_EQ(settleThreads(checkThreads, baseThreads), baseThreads);
    EXPECT_EQ(accepted, 0);
}

}  // namespace
