#pragma once
#include <cstdint>

#include <emmintrin.h>

#include "engine/Lanes.h"
#include "stages/LookupTable.h"

// Junction current I(v) of the clipping diode pair shared by the pre-amp,
// Buzz and Punch stages. Always opposes v; conducts earlier for v < 0.
double clipDeviceCurrent(double v) noexcept;

// Settled port voltage w for a linear port voltage x and coupling k:
// the root of f(w) = w - x - k·I(w) in [-10, 10] by bisection (0 if none).
double clipPortRoot(double x, double k) noexcept;

// Table of clipPortRoot over x in [-20, 20], 2048 points, extrapolated with
// the slope towards x = 50. Data allocated at construction; fill runs on the
// audio thread inside a stage's update, only when the sample period changes.
class ClipCurve : public LookupTable {
public:
    static constexpr double kMin = -20.0;
    static constexpr double kMax = 20.0;
    static constexpr int32_t kSize = 2048;

    ClipCurve();

    void fill(double k) noexcept;

    // LookupTable::evaluate, bit for bit, from a table of (value, slope to the
    // next entry) pairs: one load gives both, and the slope's subtraction is
    // done at fill time instead of in the step's recurrence.
    double evaluate(double x) const noexcept {
        if (x > kMax) return (x - kMax) * slopeHigh + segments_[kSize - 1].value;
        if (!(x >= kMin)) return (x - kMin) * slopeLow + segments_[0].value;  // NaN lands here
        const double t = (x - kMin) * scale();
        int32_t j = static_cast<int32_t>(t);
        if (j > kSize - 1) j = kSize - 1;  // rounding of t at x == max
        const double f = t - j;
        const Segment& s = segments_[j];
        if (f > 1e-10 && j < kSize - 1) return s.value + s.slope * f;
        return s.value;
    }

    // How many times fill ran; lets callers see that a knob move refills nothing.
    uint32_t fillCount() const noexcept { return fills_; }

    // evaluate for both lanes at once, when both x lie inside [min, max]
    // (answers false, and nothing, when one does not or is NaN). Same
    // operations per lane as evaluate, so the same bits.
    bool evaluateInside(v2d x, v2d& w) const noexcept {
        const v2d lo = {kMin, kMin}, hi = {kMax, kMax};
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(x, lo), _mm_cmple_pd(x, hi))) != 3) return false;
        const v2d t = (x - lo) * both(scale());
        const __m128i j = _mm_cvttpd_epi32(t);  // x <= max keeps j <= kSize - 1
        const v2d f = t - _mm_cvtepi32_pd(j);
        const double* s0 = &segments_[_mm_cvtsi128_si32(j)].value;
        const double* s1 = &segments_[_mm_cvtsi128_si32(_mm_shuffle_epi32(j, 1))].value;
        const v2d a = _mm_loadu_pd(s0), b = _mm_loadu_pd(s1);
        const v2d value = _mm_unpacklo_pd(a, b), slope = _mm_unpackhi_pd(a, b);
        // Where f is at or below the threshold the slope is masked to +0, and
        // value + 0 is value (no entry is -0). The last entry's slope is 0.
        const v2d between = _mm_cmpgt_pd(f, v2d{1e-10, 1e-10});
        w = value + _mm_and_pd(between, slope) * f;
        return true;
    }

private:
    struct Segment {
        double value;
        double slope;  // data[j + 1] - data[j]; 0 for the last entry
    };
    Segment segments_[kSize] = {};
    uint32_t fills_ = 0;
};
