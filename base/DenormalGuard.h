#pragma once
// Keeping the audio path out of subnormal numbers, which cost many times a
// normal operation on most processors.
//
// DenormalGuard sets flush-to-zero and denormals-are-zero for the scope of
// one audio call, whatever the host left in the floating-point control
// word, and restores the caller's control word (its modes and flags). On a
// target without SSE it does nothing. Threads: any; the control word
// belongs to the calling thread.
//
// Without it (a host's modes, a target without SSE) the engine keeps its
// own states out of that range: normalOrZero for each input sample, and
// zeroIfDecayed for the states that decay toward zero, once per run.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
#include <xmmintrin.h>
#define DORN_DENORMAL_GUARD_MXCSR 1
#endif

// Below this (-600 dB) a decaying state is zero: from here no state falls
// into the subnormal range (below 2.2e-308) within a run.
constexpr double kDecayedBelow = 1e-30;

inline void zeroIfDecayed(double& x) noexcept {
    if (std::fabs(x) < kDecayedBelow) x = 0.0;
}

// x when it is a normal number or zero; a zero of its sign for a
// subnormal, and 0 for an infinite or non-numeric sample. Bit operations
// only, so that a subnormal costs nothing here either.
inline double normalOrZero(double x) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint64_t exponent = bits & 0x7ff0000000000000ull;
    // Exponent field 1..0x7fe: normal; 0: zero or subnormal; 0x7ff: inf, NaN.
    if (exponent - 0x0010000000000000ull < 0x7fe0000000000000ull) return x;
    return exponent == 0 ? std::copysign(0.0, x) : 0.0;
}

class DenormalGuard {
public:
#if DORN_DENORMAL_GUARD_MXCSR
    static constexpr unsigned kFlushToZero = 0x8000;       // MXCSR FTZ, bit 15
    static constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR DAZ, bit 6

    DenormalGuard() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~DenormalGuard() { _mm_setcsr(saved_); }
#else
    DenormalGuard() noexcept {}
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if DORN_DENORMAL_GUARD_MXCSR
    unsigned saved_;
#endif
};
