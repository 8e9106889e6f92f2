#pragma once
// The live parameter values with their dirty mask, and the host's sample
// rate, under one lock: the hand-off between the threads that change values
// and the audio thread that takes them once per block.
//
// Threads: set, get, setSampleRate, sampleRate, exchange and settle from any
// thread but the audio thread; they block on the lock for a copy only. take
// from the audio thread alone, which only attempts the lock: when it is
// busy, the values arrive at a later block.
#include <cstdint>

#include "base/Lock.h"
#include "contract/Parameters.h"

class ParameterStore {
public:
    // Every parameter's dirty bit.
    static constexpr uint32_t kEveryParameter = (1u << kNumParams) - 1u;

    // What the audio thread takes: the values, the dirty mask and the rate.
    struct Taken {
        float values[kNumParams];
        uint32_t mask;
        float sampleRate;
    };

    ParameterStore() = default;
    ParameterStore(const ParameterStore&) = delete;
    ParameterStore& operator=(const ParameterStore&) = delete;

    // Stores the value unchanged and marks it; an index outside the table
    // changes nothing.
    void set(int32_t index, float value);
    // The stored value; 0 outside the table.
    float get(int32_t index);

    // Stores the rate and marks SampleRateChanged; the caller has checked it.
    void setSampleRate(float rate);
    float sampleRate();

    // Calls change(values) with the lock held throughout; when it answers
    // true, every parameter is marked. For changes that must be whole to
    // every other thread (a program switch).
    template <class Change>
    void exchange(Change&& change) {
        LockGuard hold(paramLock);
        if (change(paramValues)) dirtyMask |= kEveryParameter;
    }

    // Audio thread: when the lock is free and something is marked, copies
    // the values, the mask and the rate into `out`, clears the mask and
    // answers the mask taken; otherwise answers 0 and `out` is not written.
    uint32_t take(Taken& out) noexcept;

    // Waits out a call in progress on another thread.
    void settle();

private:
    Lock paramLock;
    float paramValues[kNumParams] = {};
    uint32_t dirtyMask = 0;
    float rate = 44100.0f;
};
