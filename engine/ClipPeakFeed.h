#pragma once
// Running maxima of the six clip indicators and their hand-off to the editor.
// Threads: capture() and handOff() on the audio thread (the lock is only
// attempted there); read() on the editor thread with a blocking acquire.
#include <cstdint>
#include <cstring>

#include "engine/Lock.h"

class ClipPeakFeed {
public:
    static constexpr int32_t kCount = 6;  // pre-amp, Buzz, Punch, Crunch, Drive, level

    // Only a strictly greater peak replaces a maximum: a peak at or below 0 never lights.
    void capture(int32_t slot, double peak) noexcept {
        if (peak > peakRunning[slot]) peakRunning[slot] = peak;
    }

    // Publishes the maxima; clears them at the first hand-off after a read.
    void handOff() noexcept {
        TryLockGuard hold(peakLock);
        if (!hold.owns()) return;  // the running maxima keep growing
        const bool consumed = peakConsumed;
        std::memcpy(peakSnapshot, peakRunning, sizeof peakSnapshot);
        peakConsumed = peakResetPending;
        if (consumed) {
            std::memset(peakRunning, 0, sizeof peakRunning);
            peakResetPending = false;
        }
    }

    void read(double out[kCount]) {
        LockGuard hold(peakLock);
        std::memcpy(out, peakSnapshot, sizeof peakSnapshot);
        peakConsumed = true;
    }

    void reset() {
        std::memset(peakRunning, 0, sizeof peakRunning);
        peakResetPending = true;
        LockGuard hold(peakLock);
        std::memcpy(peakSnapshot, peakRunning, sizeof peakSnapshot);
        peakConsumed = peakResetPending;
    }

    Lock& lock() noexcept { return peakLock; }

private:
    Lock peakLock;
    double peakSnapshot[kCount] = {};
    bool peakConsumed = false;
    double peakRunning[kCount] = {};  // audio thread only
    bool peakResetPending = false;
};
