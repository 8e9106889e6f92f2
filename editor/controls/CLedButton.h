#pragma once
// LED push button: a four-frame strip (dark, dark held, lit, lit held). A press
// flips the LED and tells the parent at once with WM_SKIN_COMMAND; a release
// only ends the hold.
// Threads: the user-interface thread only.
#include "editor/controls/CSkinControl.h"

// A button changed state: wParam = command id, lParam = the new state.
constexpr UINT WM_SKIN_COMMAND = WM_USER + 1;

class CLedButton : public CSkinControl {
public:
    static constexpr int32_t kInert = 0xFFFF;  // command id of a button that ignores the mouse

    CLedButton() = default;
    ~CLedButton() override;

    // In `area` of the editor's window (device pixels), from the strip
    // `imageId` of the scale the face picture `background` is at.
    void create(HINSTANCE module, HWND parentWindow, HBITMAP background, const PixelArea& area, int imageId,
                int32_t command);
    void destroyWindow() override;
    const char* windowClassSuffix() const override { return "CLedButtonWindowClass"; }
    int32_t& liveWindowCount() const override { return liveWindows; }
    WNDPROC windowProcedure() const override { return windowProc; }

    // The state this button shows and steps: the editor core's.
    void bind(int32_t& shared) noexcept { state = &shared; }
    int32_t getState() const noexcept { return *state; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC target);

    int32_t commandId = kInert;
    int32_t unbound = 0;
    int32_t* state = &unbound;
    int32_t frameCount = 1;
    HBITMAP strip = nullptr;
    int32_t pressNext[4] = {};
    int32_t releaseNext[4] = {};

    static int32_t liveWindows;
};
