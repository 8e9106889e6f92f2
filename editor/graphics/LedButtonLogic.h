#pragma once
// State steps of the four-frame LED push button.
// State bit 1 = LED lit, bit 0 = held down: 0 dark, 1 dark held, 2 lit, 3 lit held.
#include <cstdint>

constexpr int32_t kLedPressNext[4] = {3, 1, 1, 3};    // a press flips the LED and holds
constexpr int32_t kLedReleaseNext[4] = {0, 0, 2, 2};  // a release only drops the hold

// Out-of-range states are taken modulo 4 so a stray value never indexes past the tables.
inline int32_t ledPressNext(int32_t state) { return kLedPressNext[state & 3]; }
inline int32_t ledReleaseNext(int32_t state) { return kLedReleaseNext[state & 3]; }

// Lit (2) or dark (0), keeping the held bit of the current state.
inline int32_t ledWithLit(int32_t state, bool lit) { return (lit ? 2 : 0) | (state & 1); }

// Whether the state shows the LED lit and the button released.
inline bool ledLitReleased(int32_t state) { return state == 2; }
