#pragma once
// What the audio thread hands to an editor: the clip peaks, the level ring
// and a snapshot of the display responses, each behind a lock of its own.
//
// Threads: the audio thread writes and only attempts the locks, never
// waiting; readers on any other thread take them with a blocking acquire.
// A reader sees nothing else of the engine: the snapshot carries the
// oversampled period and factor it was made at.
#include <atomic>
#include <complex>
#include <cstdint>

#include "contract/DisplayFacts.h"
#include "engine/ClipPeakFeed.h"
#include "base/Lock.h"

class PreampEngine;

// The frequency axis of a response snapshot.
struct ResponseAxis {
    double oversampledPeriod = 1.0 / 44100.0;
    int32_t oversamplingIndex = 0;  // 1x, 4x, 16x
};

// Input and output levels, an entry every `interval` samples; the reader
// takes the whole ring once per wrap.
class LevelRing {
public:
    LevelRing() { reset(); }

    // Audio thread.
    double interval() const noexcept { return interval_; }
    void setInterval(double samples) noexcept { interval_ = samples; }
    // Writes the next entry when the lock is free; answers the sample count
    // carried to the next entry (unchanged when the lock was busy, so that
    // the next sample tries again).
    double write(double in, double out, double counter) noexcept {
        TryLockGuard hold(lock_);
        if (!hold.owns()) return counter;
        ring_[index_] = {static_cast<float>(in), static_cast<float>(out)};
        index_ = (index_ + 1) % kLevelRingSize;
        if (index_ == 0) wrapped_.store(true, std::memory_order_release);
        return counter - interval_;
    }
    // Stops the interval and empties the ring (no audio running).
    void reset();

    // Reader: copies the ring and clears the wrap when it wrapped since the
    // last read; answers whether it did.
    bool read(LevelPair out[kLevelRingSize]);
    bool wrapped() const noexcept { return wrapped_.load(std::memory_order_acquire); }
    Lock& lock() noexcept { return lock_; }

private:
    Lock lock_;
    LevelPair ring_[kLevelRingSize] = {};
    double interval_ = 1.0;
    int32_t index_ = 0;
    std::atomic<bool> wrapped_{false};
};

class DisplayFeed {
public:
    explicit DisplayFeed(const PreampEngine& engine) noexcept : engine_(engine) {}
    DisplayFeed(const DisplayFeed&) = delete;
    DisplayFeed& operator=(const DisplayFeed&) = delete;

    ClipPeakFeed peaks;
    LevelRing ring;

    // Audio thread: the display copies of the stages marked in `dirty` and
    // the axis, when the lock is free; then `dirty` is cleared. Answers
    // whether a snapshot was made.
    bool snapshot(PreampEngine& engine, uint32_t& dirty, ResponseAxis axis) noexcept;

    // Reader: when a snapshot was made since the last read (or always),
    // calls read() with the lock held and answers true.
    template <class Read>
    bool readResponses(bool always, Read&& read) {
        if (!always && !changed_.load(std::memory_order_acquire)) return false;
        LockGuard hold(lock_);
        changed_.store(false, std::memory_order_relaxed);
        read();
        return true;
    }
    // With the lock held (inside readResponses): the snapshot's axis, its
    // PRE-EQ factors (|H|² per distortion stage) and its POST-EQ curve; z on
    // the unit circle at the snapshot's oversampled rate.
    const ResponseAxis& axis() const noexcept { return axis_; }
    float preEqFactor(int32_t factor, std::complex<float> z) const;
    float postEq(std::complex<float> z) const;

    bool changed() const noexcept { return changed_.load(std::memory_order_acquire); }
    void markRead() noexcept { changed_.store(false, std::memory_order_relaxed); }
    Lock& lock() noexcept { return lock_; }

private:
    const PreampEngine& engine_;
    Lock lock_;
    ResponseAxis axis_;
    std::atomic<bool> changed_{false};
};
