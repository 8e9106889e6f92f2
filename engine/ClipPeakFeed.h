#pragma once
// Running maxima of the six clip indicators and their hand-off to the editor.
// Threads: capture() and handOff() on the audio thread (the lock is only
// attempted there); read() on the editor thread with a blocking acquire.
#include <atomic>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "contract/DisplayFacts.h"
#include "base/Lanes.h"
#include "base/Lock.h"

class ClipPeakFeed {
public:
    static constexpr int32_t kCount = kClipLamps;

    // Only a strictly greater peak replaces a maximum: a peak at or below 0 never lights.
    void capture(int32_t slot, double peak) noexcept {
        if (peak > peakRunning[slot]) {
            peakRunning[slot] = peak;
            changed_ = true;
        }
    }

    // capture for every slot at once, from lane `lane` of peaks[slot]: the
    // same strictly-greater rule, two slots per comparison.
    void captureLane(const v2d (&peaks)[kCount], int lane) noexcept {
        static_assert(kCount % 2 == 0, "slots go in pairs");
        for (int32_t s = 0; s < kCount; s += 2) {
            const v2d v = lane == 0 ? _mm_unpacklo_pd(peaks[s], peaks[s + 1]) : _mm_unpackhi_pd(peaks[s], peaks[s + 1]);
            const v2d r = _mm_loadu_pd(peakRunning + s);
            const v2d greater = _mm_cmpgt_pd(v, r);
            if (_mm_movemask_pd(greater) == 0) continue;
            _mm_storeu_pd(peakRunning + s, _mm_or_pd(_mm_and_pd(greater, v), _mm_andnot_pd(greater, r)));
            changed_ = true;
        }
    }

    // Publishes the maxima; clears them at the first hand-off after a read.
    // A hand-off that could change nothing (no new maximum, nothing cleared
    // or pending since the last one, no read since) does not touch the lock:
    // it runs twice per sample.
    void handOff() noexcept {
        if (!changed_ && !pending_ && !touched_.load(std::memory_order_acquire)) return;
        TryLockGuard hold(peakLock);
        if (!hold.owns()) return;  // the running maxima keep growing
        touched_.store(false, std::memory_order_relaxed);
        const bool consumed = peakConsumed;
        std::memcpy(peakSnapshot, peakRunning, sizeof peakSnapshot);
        peakConsumed = peakResetPending;
        if (consumed) {
            std::memset(peakRunning, 0, sizeof peakRunning);
            peakResetPending = false;
        }
        changed_ = consumed;        // the cleared maxima are not published yet
        pending_ = peakConsumed;    // the next hand-off clears again
    }

    void read(double out[kCount]) {
        LockGuard hold(peakLock);
        std::memcpy(out, peakSnapshot, sizeof peakSnapshot);
        peakConsumed = true;
        touched_.store(true, std::memory_order_release);
    }

    void reset() {
        std::memset(peakRunning, 0, sizeof peakRunning);
        peakResetPending = true;
        LockGuard hold(peakLock);
        std::memcpy(peakSnapshot, peakRunning, sizeof peakSnapshot);
        peakConsumed = peakResetPending;
        touched_.store(true, std::memory_order_release);
    }

    Lock& lock() noexcept { return peakLock; }

private:
    Lock peakLock;
    double peakSnapshot[kCount] = {};
    bool peakConsumed = false;
    double peakRunning[kCount] = {};  // audio thread only
    bool peakResetPending = false;
    // Whether a hand-off has work: written by the audio thread (changed_,
    // pending_) and by the reader under the lock (touched_).
    bool changed_ = false;
    bool pending_ = false;
    std::atomic<bool> touched_{false};
};
