#pragma once
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Channel 0 in lane 0, channel 1 in lane 1. Lane-wise add, mul and div are
// the scalar IEEE operations, so a step written once for a lane type T, a
// double (one channel) or a v2d (both channels), gives each channel the same
// bits either way.
typedef double v2d __attribute__((vector_size(16)));

// A value in both lanes. The pair steps keep their coefficients this way:
// one load each, instead of a load and a shuffle.
inline v2d both(double v) noexcept { return v2d{v, v}; }

namespace lanes {

template <class T>
constexpr bool kOne = std::is_same<T, double>::value;

// A coefficient for lane type T: the scalar, or its two-lane copy.
template <class T>
inline const T& pick(const double& one, const v2d& two) noexcept {
    if constexpr (kOne<T>)
        return one;
    else
        return two;
}

// A constant in every lane.
template <class T>
inline T splat(double v) noexcept {
    if constexpr (kOne<T>)
        return v;
    else
        return both(v);
}

// |x| per lane.
inline double abs(double x) noexcept { return std::fabs(x); }
inline v2d abs(v2d x) noexcept { return v2d{std::fabs(x[0]), std::fabs(x[1])}; }

// Comparisons answer a mask: a bool for one lane, all-ones lanes for two.
inline bool ge(double a, double b) noexcept { return a >= b; }
inline bool le(double a, double b) noexcept { return a <= b; }
inline bool gt(double a, double b) noexcept { return a > b; }
inline bool lt(double a, double b) noexcept { return a < b; }
inline v2d ge(v2d a, v2d b) noexcept { return _mm_cmpge_pd(a, b); }
inline v2d le(v2d a, v2d b) noexcept { return _mm_cmple_pd(a, b); }
inline v2d gt(v2d a, v2d b) noexcept { return _mm_cmpgt_pd(a, b); }
inline v2d lt(v2d a, v2d b) noexcept { return _mm_cmplt_pd(a, b); }
inline bool andMask(bool a, bool b) noexcept { return a && b; }
inline v2d andMask(v2d a, v2d b) noexcept { return _mm_and_pd(a, b); }
inline bool orMask(bool a, bool b) noexcept { return a || b; }
inline v2d orMask(v2d a, v2d b) noexcept { return _mm_or_pd(a, b); }
inline bool all(bool m) noexcept { return m; }
inline bool all(v2d m) noexcept { return _mm_movemask_pd(m) == 3; }

// m ? a : b per lane; m ? a : +0 per lane.
inline double select(bool m, double a, double b) noexcept { return m ? a : b; }
inline v2d select(v2d m, v2d a, v2d b) noexcept { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
inline double keep(bool m, double a) noexcept { return m ? a : 0.0; }
inline v2d keep(v2d m, v2d a) noexcept { return _mm_and_pd(m, a); }

// The larger of a and b as the SSE2 max gives it: b unless a > b.
inline double max(double a, double b) noexcept { return a > b ? a : b; }
inline v2d max(v2d a, v2d b) noexcept { return _mm_max_pd(a, b); }
// The SSE2 square root itself: no error path for a negative argument.
inline double sqrt(double a) noexcept { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(a), _mm_set_sd(a))); }
inline v2d sqrt(v2d a) noexcept { return _mm_sqrt_pd(a); }

// The sign bit of x per lane, and y with that bit flipped in (exact negation
// where the bit is set).
inline double signOf(double x) noexcept { return std::signbit(x) ? -0.0 : 0.0; }
inline v2d signOf(v2d x) noexcept { return _mm_and_pd(x, v2d{-0.0, -0.0}); }
inline double flip(double y, double sign) noexcept { return std::signbit(sign) ? -y : y; }
inline v2d flip(v2d y, v2d sign) noexcept { return _mm_xor_pd(y, sign); }

// For a record made only of v2d: lane 0 of each of a's beside lane 0 of the
// same of b's. Packs two stages' both-lanes terms into one set of terms
// whose lane n is stage n's.
template <class Record>
inline void packLane0(Record& dst, const Record& a, const Record& b) noexcept {
    static_assert(sizeof(Record) % sizeof(v2d) == 0 && std::is_trivially_copyable<Record>::value,
                  "a record of v2d only");
    constexpr size_t n = sizeof(Record) / sizeof(v2d);
    v2d va[n], vb[n];
    std::memcpy(va, &a, sizeof(Record));
    std::memcpy(vb, &b, sizeof(Record));
    for (size_t k = 0; k < n; ++k) va[k] = _mm_unpacklo_pd(va[k], vb[k]);
    std::memcpy(&dst, va, sizeof(Record));
}

}  // namespace lanes
