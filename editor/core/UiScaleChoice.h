#pragma once
// The scale the editor is drawn at, from what is known when it is asked:
// the user's setting (the DORN_UI_SCALE environment value), what the host
// said (its scale factor) and what the screen says (its DPI over 96). The
// first of them that is usable wins; none: 1x. A factor is usable when it
// is a finite number from 0.5 to 4, and snaps to the nearest of 1, 1.5 and
// 2, a tie to the larger; anything else is passed over, so no input gives a
// window of no size or of a giant one.
// Threads: any; no state.
#include <optional>

#include "editor/graphics/EditorLayout.h"

// The environment variable the user sets.
constexpr const char* kUiScaleVariable = "DORN_UI_SCALE";

struct UiScaleSources {
    const char* userSetting = nullptr;   // its text, null when unset
    std::optional<double> hostFactor;    // a host's scale factor, when it gave one
    std::optional<double> screenFactor;  // the screen's DPI / 96, when known
};

UiScale chooseUiScale(const UiScaleSources& sources);
// Whether the user's setting and the host's factor leave the choice to the
// screen (neither is usable), so that it need be asked only then.
bool leftToTheScreen(const UiScaleSources& sources);

// A usable factor's scale; nothing for an unusable one.
std::optional<UiScale> snapUiScale(double factor);

// The user's setting as a factor: a plain decimal number ("1", "1.5", "2";
// a trailing "x" is allowed), read the same in every locale, with spaces
// around it; nothing for anything else.
std::optional<double> parseUiScaleSetting(const char* text);

// The largest scale up to `wanted` whose window fits width x height device
// pixels (a host window that could not be resized); 1x when none does.
UiScale uiScaleThatFits(UiScale wanted, int32_t width, int32_t height);

// The scale an editor shows when it wants `wanted` and the host's window is
// at another size: `ask(wanted)` asks the host for the window at that scale
// and answers whether it was taken (true too when there is nobody to ask:
// the host then sizes its window to the editor's); a refused request gets
// the scale that fits the host window the editor sees, `room()` (an
// optional EditorSize-like width and height; nothing when unknown: 1x).
template <class Ask, class Room>
UiScale settleUiScale(UiScale wanted, Ask&& ask, Room&& room) {
    if (ask(wanted)) return wanted;
    const auto r = room();
    return r ? uiScaleThatFits(wanted, r->width, r->height) : kUiScale1x;
}

// The screen's factor from an X server's RESOURCE_MANAGER text: the last
// "Xft.dpi" resource's value over 96 (96 is 1x, 192 is 2x); nothing when
// there is none or its value is no number.
std::optional<double> xftDpiFactor(const char* resourceManager);
