#pragma once
// A plain mutual-exclusion lock with a real non-blocking attempt.
// The audio thread only ever calls tryLock(); other threads may block in lock().
#ifdef _WIN32
#include "base/Win32.h"
#else
#include <mutex>
#endif

class Lock {
public:
#ifdef _WIN32
    Lock() noexcept { InitializeCriticalSection(&cs_); }
    ~Lock() { DeleteCriticalSection(&cs_); }
    void lock() noexcept { EnterCriticalSection(&cs_); }
    bool tryLock() noexcept { return TryEnterCriticalSection(&cs_) != 0; }
    void unlock() noexcept { LeaveCriticalSection(&cs_); }
#else
    Lock() = default;
    void lock() noexcept { m_.lock(); }
    bool tryLock() noexcept { return m_.try_lock(); }
    void unlock() noexcept { m_.unlock(); }
#endif
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
#ifdef _WIN32
    CRITICAL_SECTION cs_;
#else
    std::mutex m_;
#endif
};

// Scoped blocking hold, for non-audio threads.
class LockGuard {
public:
    explicit LockGuard(Lock& l) noexcept : l_(l) { l_.lock(); }
    ~LockGuard() { l_.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& l_;
};

// Scoped attempt, for the audio thread: owns() tells whether the lock was had.
class TryLockGuard {
public:
    explicit TryLockGuard(Lock& l) noexcept : l_(l), owns_(l.tryLock()) {}
    ~TryLockGuard() {
        if (owns_) l_.unlock();
    }
    bool owns() const noexcept { return owns_; }
    TryLockGuard(const TryLockGuard&) = delete;
    TryLockGuard& operator=(const TryLockGuard&) = delete;

private:
    Lock& l_;
    bool owns_;
};
