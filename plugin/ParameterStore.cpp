/*
 * Each write changes its data and marks the dirty mask under one lock, so take hands the audio
 * thread values, rate and mask that belong together. A failed attempt clears nothing, so the marks
 * wait for a later block.
 */
#include "plugin/ParameterStore.h"

#include <cstring>

namespace {

// The cast makes a negative index huge, so one comparison rejects both ends: -1 becomes
// 4294967295.
bool inTable(int32_t index) noexcept { return static_cast<uint32_t>(index) < static_cast<uint32_t>(kNumParams); }

}  // namespace

void ParameterStore::set(int32_t index, float value) {
    if (!inTable(index)) return;
    LockGuard hold(paramLock);
    paramValues[index] = value;
    dirtyMask |= 1u << index;
}

float ParameterStore::get(int32_t index) {
    if (!inTable(index)) return 0.0f;
    LockGuard hold(paramLock);
    return paramValues[index];
}

void ParameterStore::setSampleRate(float newRate) {
    // The audio thread reads the rate while it holds the lock.
    LockGuard hold(paramLock);
    rate = newRate;
    dirtyMask |= SampleRateChanged;
}

float ParameterStore::sampleRate() {
    LockGuard hold(paramLock);
    return rate;
}

uint32_t ParameterStore::take(Taken& out) noexcept {
    TryLockGuard hold(paramLock);
    if (!hold.owns() || dirtyMask == 0) return 0;
    std::memcpy(out.values, paramValues, sizeof out.values);
    out.mask = dirtyMask;
    out.sampleRate = rate;
    dirtyMask = 0;
    return out.mask;
}

void ParameterStore::settle() {
    // Returns once the current holder has released; later callers are not kept out.
    paramLock.lock();
    paramLock.unlock();
}
