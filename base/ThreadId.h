#pragma once
// The calling thread's identifier, cheap enough for the audio thread: a read
// of the thread's own control block, no allocation and no system call. Never
// 0 for a running thread.
#include <cstdint>

#ifdef _WIN32
#include "base/Win32.h"
#else
#include <pthread.h>
#endif

inline uintptr_t currentThreadId() noexcept {
#ifdef _WIN32
    return static_cast<uintptr_t>(GetCurrentThreadId());
#else
    return static_cast<uintptr_t>(pthread_self());
#endif
}
