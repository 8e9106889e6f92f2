// The About panel through the plug-in's entry point: the loopback build of
// the DLL, a host window, ABOUT pressed on the real button, results from the
// loopback servers, and the panel read back from the screen (and saved as
// PNG pictures for a look).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/host/EditorHost.h"
#include "tests/win/about/AboutTestSupport.h"
#include "vst/AEffect.h"

namespace {

constexpr char kLoopbackPlugin[] = "FerrotoneDornLoopback.dll";
constexpr int kWidth = 853;
constexpr int kHeight = 380;
constexpr POINT kAboutButton = {570, 325};
// The third line of the version block: the status.
constexpr RECT kStatusLine = {586, 203, 733, 222};
// A piece of the face no text or control covers.
constexpr RECT kPlainFace = {20, 120, 60, 160};
constexpr RECT kAboutButtonRect = {570, 325, 600, 349};
constexpr RECT kKnobRect = {430, 300, 455, 323};  // the SHAPE knob, clear of the text
// The editor without its two displays and the readout, which move on their own.
constexpr RECT kSteadyParts[] = {{0, 0, 330, 380}, {430, 0, 630, 380}};

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Picture {
    edhost::Image image;  // 0x00RRGGBB, top-down
    uint32_t at(int x, int y) const { return image.at(x, y); }
    static int luma(uint32_t c) { return (((c >> 16) & 255) * 299 + ((c >> 8) & 255) * 587 + (c & 255) * 114) / 1000; }
    int brightest(const RECT& r) const {
        int m = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) m = std::max(m, luma(at(x, y)));
        return m;
    }
    bool steadyPartsSame(const Picture& o) const {
        for (const RECT& r : kSteadyParts)
            if (!same(o, r)) return false;
        return true;
    }
    bool same(const Picture& o, const RECT& r) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (at(x, y) != o.at(x, y)) return false;
        return true;
    }
    // Every pixel of r is o's, darkened to 63/255 (rounding aside).
    bool darkenedFrom(const Picture& o, const RECT& r) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                for (int s = 0; s < 24; s += 8) {
                    int want = int(((o.at(x, y) >> s) & 255) * 63 / 255);
                    int got = int((at(x, y) >> s) & 255);
                    if (std::abs(got - want) > 2) return false;
                }
        return true;
    }
};

bool savePng(const Picture& p, const std::string& file) { return edhost::savePng(p.image, file); }

using edhost::pumpFor;

// The plug-in module's address range, taken at its first load; a later load
// of the same file lands there again, and so does a module kept loaded by a
// lingering check thread.
uintptr_t pluginBegin = 0;
uintptr_t pluginEnd = 0;
// Threads started inside the plug-in: its check threads.
int pluginThreads() { return threadsStartedIn(pluginBegin, pluginEnd); }

// Pumps until only `threads` check threads are left (the check has ended and
// posted its result), then a little more so that the result is handled.
void pumpUntilThreads(int threads, DWORD ms = 12000) {
    DWORD start = GetTickCount();
    while (pluginThreads() > threads && GetTickCount() - start < ms) pumpFor(10);
    pumpFor(60);
}

using edhost::gdiHeadroom;

LRESULT CALLBACK hostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The plug-in module loaded like a host loads it, one instance, its editor
// in a visible host window at the screen's top left.
class AboutPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = hostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "AboutPanelTestHost";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        RegisterClassA(&wc);
        CreateDirectoryA("about-screenshots", nullptr);
    }

    // A visible host window at the screen's top left, shown without being
    // activated: the window system then leaves it unmanaged, and destroying
    // it does not wait for a window manager that the virtual display lacks.
    static HWND createHostWindow() {
        HWND w = CreateWindowExA(0, "AboutPanelTestHost", "host", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (w) ShowWindow(w, SW_SHOWNOACTIVATE);
        return w;
    }

    void SetUp() override {
        parent = createHostWindow();
        ASSERT_NE(parent, nullptr);
        ASSERT_TRUE(load());
        baseThreads = pluginThreads();
        ASSERT_TRUE(openEditor());
    }
    void TearDown() override {
        unload();
        // A cancelled check may linger until the library lets go of it; the
        // next case starts without it.
        EXPECT_EQ(settleThreads(pluginThreads, 0, kLingerMs), 0);
        if (parent) DestroyWindow(parent);
        SetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", nullptr);
        pumpFor(20);
    }

    bool load() {
        module = LoadLibraryA(kLoopbackPlugin);
        if (!module) return false;
        MODULEINFO mi = {};
        if (!pluginEnd && K32GetModuleInformation(GetCurrentProcess(), module, &mi, sizeof mi)) {
            pluginBegin = reinterpret_cast<uintptr_t>(mi.lpBaseOfDll);
            pluginEnd = pluginBegin + mi.SizeOfImage;
        }
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(
            reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
        effect = entry ? entry(host) : nullptr;
        return effect != nullptr;
    }
    void unload() {
        if (effect) closePlugin();
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    VstIntPtr dispatch(VstInt32 op, VstIntPtr value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, op, 0, value, ptr, 0.0f);
    }
    bool openEditor() {
        if (!dispatch(effEditOpen, 0, parent)) return false;
        editor = FindWindowExA(parent, nullptr, "QenFerrotoneDornWndClass", nullptr);
        pumpFor(80);
        return editor != nullptr;
    }
    void closeEditor() {
        dispatch(effEditClose);
        editor = nullptr;
    }
    void closePlugin() {
        dispatch(effClose);
        effect = nullptr;
    }

    static HWND childAt(HWND editor, POINT p) {
        for (HWND c = GetWindow(editor, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, editor, reinterpret_cast<POINT*>(&r), 2);
            if (r.left == p.x && r.top == p.y) return c;
        }
        return nullptr;
    }
    void click(HWND w, int x, int y) {
        SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        pumpFor(30);
    }
    void pressAbout() { pressAbout(editor); }
    void pressAbout(HWND on) {
        HWND button = childAt(on, kAboutButton);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(IsWindowVisible(button));
        click(button, 10, 10);
    }
    void clickPanel() { click(editor, 400, 60); }
    static void pointAt(const std::string& path) {
        std::string a = path[0] == '/' ? serverUrl(path) : path;
        SetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", a.c_str());
    }
    bool controlsShown() const {
        HWND knob = FindWindowExA(editor, nullptr, nullptr, nullptr);
        return knob && IsWindowVisible(knob);
    }

    // The editor as it stands on the screen.
    Picture grab() {
        RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pumpFor(40);
        return Picture{edhost::capture(editor)};
    }

    HWND parent = nullptr;
    HWND editor = nullptr;
    HMODULE module = nullptr;
    AEffect* effect = nullptr;
    int baseThreads = 0;
};

TEST_F(AboutPanel, ShowsTheDarkenedEditorWithTextAndLitAbout) {
    pointAt("/list/empty");
    Picture normal = grab();
    pressAbout();
    Picture panel = grab();
    EXPECT_FALSE(controlsShown());
    // The face at 63/255 of its brightness, the knob as it was, darkened too.
    EXPECT_TRUE(panel.darkenedFrom(normal, kPlainFace));
    EXPECT_TRUE(panel.darkenedFrom(normal, kKnobRect));
    // The ABOUT button is painted lit: not the dark button of the normal editor.
    EXPECT_FALSE(panel.darkenedFrom(normal, kAboutButtonRect));
    // Yellow product name in the title row; grey text in the credits.
    bool yellow = false;
    for (int y = 168; y < 195 && !yellow; ++y)
        for (int x = 267; x < 586 && !yellow; ++x) {
            uint32_t c = panel.at(x, y);
            yellow = ((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 200 && (c & 255) < 80;
        }
    EXPECT_TRUE(yellow);
    EXPECT_GT(panel.brightest({83, 175, 267, 216}), 120);
    EXPECT_GT(panel.brightest({586, 175, 733, 200}), 120);  // version and date
    pumpUntilThreads(baseThreads);
    Picture after = grab();
    EXPECT_LT(after.brightest(kStatusLine), 60) << "no status for an empty list";
    EXPECT_TRUE(savePng(after, "about-screenshots/about-no-status.png"));
}

TEST_F(AboutPanel, WithoutAnAddressThePanelShowsNoStatusAndStartsNoThread) {
    SetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", nullptr);
    pressAbout();
    EXPECT_EQ(pluginThreads(), baseThreads);
    EXPECT_FALSE(controlsShown());
    pumpFor(200);
    EXPECT_LT(grab().brightest(kStatusLine), 60);
}

struct StatusCase {
    const char* address;
    const char* status;  // "" none, else the PNG name for the status
    bool shown;
};

class PanelStatus : public AboutPanel, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PanelStatus, FollowsTheList) {
    const StatusCase& c = GetParam();
    std::string address = c.address;
    if (address == "refused") address = "http://127.0.0.1:" + envOr("DORN_TEST_REFUSED_PORT", "1") + "/v.dat";
    pointAt(address);
    pressAbout();
    Picture first = grab();
    pumpUntilThreads(baseThreads);
    Picture done = grab();
    if (c.shown) {
        EXPECT_GT(done.brightest(kStatusLine), 150) << address;
        EXPECT_TRUE(savePng(done, std::string("about-screenshots/about-") + c.status + ".png"));
    } else {
        EXPECT_LT(done.brightest(kStatusLine), 60) << address;
        EXPECT_TRUE(done.same(first, {0, 0, kWidth, kHeight})) << address;
    }
    EXPECT_FALSE(controlsShown());
}

INSTANTIATE_TEST_SUITE_P(
    About, PanelStatus,
    ::testing::Values(StatusCase{"/list/second-ours-1000", "latest", true},
                      StatusCase{"/list/ours-1001", "update-available", true},
                      StatusCase{"/list/ours-999", "update-available-older", true},
                      // slow but live: the first byte late, a pause between records
                      StatusCase{"/list/first-byte-1.5s", "latest-first-byte-late", true},
                      StatusCase{"/list/first-byte-6s", "update-available-first-byte-later", true},
                      StatusCase{"/list/pause-2s", "latest-after-a-pause", true},
                      StatusCase{"/list/empty", "", false}, StatusCase{"/list/seven", "", false},
                      StatusCase{"/list/404", "", false}, StatusCase{"/list/big", "", false},
                      StatusCase{"/list/random", "", false}, StatusCase{"/list/redirect", "", false},
                      StatusCase{"refused", "", false},
                      StatusCase{"http://no-such-host.invalid/versions.dat", "", false}));

TEST_F(AboutPanel, LatestAndUpdateAvailableDiffer) {
    Picture shots[2];
    const char* lists[2] = {"/list/second-ours-1000", "/list/ours-1001"};
    for (int i = 0; i < 2; ++i) {
        pointAt(lists[i]);
        pressAbout();
        pumpUntilThreads(baseThreads);
        shots[i] = grab();
        clickPanel();
    }
    EXPECT_FALSE(shots[0].same(shots[1], kStatusLine));
    // Everything but the status line is the same panel.
    EXPECT_TRUE(shots[0].same(shots[1], {0, 0, 330, kStatusLine.top}));
    EXPECT_TRUE(shots[0].same(shots[1], {430, 0, 630, kStatusLine.top}));
}

TEST_F(AboutPanel, ClickReturnsToTheControls) {
    pointAt("/list/ours-1001");
    Picture normal = grab();
    pressAbout();
    pumpUntilThreads(baseThreads);
    clickPanel();
    EXPECT_TRUE(controlsShown());
    // The ABOUT button is dark again: the editor looks as before.
    EXPECT_TRUE(grab().steadyPartsSame(normal));
}

TEST_F(AboutPanel, LeftBeforeTheResultStaysLeftAndTheNextVisitStartsEmpty) {
    pointAt("/list/late-1001");  // answers after a pause
    Picture normal = grab();
    pressAbout();
    clickPanel();
    pumpUntilThreads(baseThreads);  // the result arrives while the controls show
    EXPECT_TRUE(controlsShown());
    EXPECT_TRUE(grab().steadyPartsSame(normal));
    pressAbout();
    EXPECT_LT(grab().brightest(kStatusLine), 60);
}

TEST_F(AboutPanel, PressesWhileACheckRunsStartNoSecondThread) {
    pointAt("/slow/drip");
    pressAbout();
    EXPECT_EQ(awaitThreads(pluginThreads, baseThreads + 1), baseThreads + 1);
    clickPanel();
    pressAbout();
    clickPanel();
    pressAbout();
    // A second thread, were one started, would be listed by then as well.
    EXPECT_EQ(awaitThreads(pluginThreads, baseThreads + 2, 300), baseThreads + 1);
    EXPECT_FALSE(controlsShown());
    // The panel stays usable meanwhile.
    clickPanel();
    EXPECT_TRUE(controlsShown());
}

TEST_F(AboutPanel, CloseInAboutModeReopensNormal) {
    pointAt("/list/empty");
    Picture normal = grab();
    pressAbout();
    pumpUntilThreads(baseThreads);
    closeEditor();
    ASSERT_TRUE(openEditor());
    EXPECT_TRUE(controlsShown());
    EXPECT_TRUE(grab().steadyPartsSame(normal));  // ABOUT dark again
    pressAbout();  // one press opens the panel again
    EXPECT_FALSE(controlsShown());
}

// Closing the editor or the plug-in mid-check returns within a second in
// every phase (waiting for the first byte, in a pause of the body, in a slow
// or a fast endless body) and leaves no thread. One round per way of
// closing, one instance of the plug-in per server, all checking at once; the
// checks that linger after their close cost their time once, at the end.
TEST_F(AboutPanel, ClosingMidCheckReturnsPromptlyAgainstEverySlowServer) {
    // Closed last to first: the quicker a server answers, the later here.
    const char* servers[] = {"/list/first-byte-6s", "/slow/drip",     "/slow/silent",         "/slow/trickle",
                             "/list/big",           "/list/pause-2s", "/list/first-byte-1.5s"};
    constexpr int kServers = sizeof servers / sizeof servers[0];
    enum Stop { EditorClose, PluginClose, HostWindowGone };
    const char* names[] = {"effEditClose", "effClose", "host window gone, effEditClose"};
    struct Instance {
        const char* server;
        HWND parent;
        AEffect* effect;
        HWND editor;
    };
    // Closes what is still open, also when a check below gives up early.
    struct Instances : std::vector<Instance> {
        ~Instances() { closeAll(); }
        void closeAll() {
            for (Instance& i : *this) {
                if (i.effect) i.effect->dispatcher(i.effect, effClose, 0, 0, nullptr, 0.0f);
                if (i.parent) DestroyWindow(i.parent);
            }
            clear();
        }
    } instances;
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(
        reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    ASSERT_NE(entry, nullptr);
    for (Stop how : {EditorClose, PluginClose, HostWindowGone}) {
        for (const char* server : servers) {
            Instance i = {server, createHostWindow(), entry(host), nullptr};
            instances.push_back(i);
            ASSERT_NE(i.effect, nullptr);
            i.effect->dispatcher(i.effect, effEditOpen, 0, 0, i.parent, 0.0f);
            instances.back().editor = FindWindowExA(i.parent, nullptr, "QenFerrotoneDornWndClass", nullptr);
            ASSERT_NE(instances.back().editor, nullptr);
        }
        pumpFor(80);
        // ABOUT on all of them in a row, then the closing in the opposite
        // order, so that the quickest servers' checks are still waiting.
        const int before = pluginThreads();
        for (Instance& i : instances) {
            pointAt(i.server);
            pressAbout(i.editor);
        }
        pumpFor(200);
        // (The fast endless body may be done already: its check stops at the
        // record limit. Checks of the round before may end meanwhile.)
        EXPECT_GE(awaitThreads(pluginThreads, kServers - 1), kServers - 1) << names[how] << ", " << before << " before";
        for (auto i = instances.rbegin(); i != instances.rend(); ++i) {
            if (how == HostWindowGone) {
                // The editor window goes with the host's; the check runs on.
                DestroyWindow(i->parent);
                i->parent = nullptr;
            }
            DWORD ms = millisecondsFor([&] {
                i->effect->dispatcher(i->effect, how == PluginClose ? effClose : effEditClose, 0, 0, nullptr, 0.0f);
            });
            if (how == PluginClose) i->effect = nullptr;
            EXPECT_LT(ms, 1000u) << i->server << ", " << names[how];
            std::printf("    stop mid-check (%s, %s): %lu ms\n", i->server, names[how], ms);
        }
        instances.closeAll();
    }
    EXPECT_EQ(settleThreads(pluginThreads, baseThreads, kLingerMs), baseThreads);
}

TEST_F(AboutPanel, TwentyCyclesLeaveNoThreadAndNoGdiObject) {
    pointAt("/slow/trickle");
    unload();
    const int headroom = gdiHeadroom();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(load()) << i;
        ASSERT_TRUE(openEditor()) << i;
        pressAbout();
        pumpFor(30);
        closeEditor();
        closePlugin();
        FreeLibrary(module);  // a host may unload right after effClose
        module = nullptr;
    }
    EXPECT_EQ(settleThreads(pluginThreads, baseThreads), baseThreads);
    const int after = gdiHeadroom();
    std::printf("    GDI headroom %d before, %d after 20 cycles\n", headroom, after);
    EXPECT_LE(headroom - after, 4);
}

}  // namespace
