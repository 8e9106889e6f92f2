#pragma once
#include <cstdint>

#include <emmintrin.h>

#include "base/Lanes.h"
#include "stages/LookupTable.h"

// Junction current I(v) of the clipping diode pair shared by the pre-amp,
// Buzz and Punch stages. Always opposes v; conducts earlier for v < 0.
double clipDeviceCurrent(double v) noexcept;

// Settled port voltage w for a linear port voltage x and coupling k:
// the root of f(w) = w - x - k·I(w) in [-10, 10] by bisection (0 if none).
double clipPortRoot(double x, double k) noexcept;

// Table of clipPortRoot over x in [-20, 20], 2048 points, extrapolated with
// the slope towards x = 50. The entries live in the object; fill runs on the
// audio thread inside a stage's update, only when the sample period changes.
class ClipCurve {
public:
    static constexpr double kMin = -20.0;
    static constexpr double kMax = 20.0;
    static constexpr int32_t kSize = 2048;

    void fill(double k) noexcept;

    int32_t size() const noexcept { return kSize; }
    // Entries per unit of x, as a table over [kMin, kMax] has.
    double scale() const noexcept { return scale_; }
    // Entry j, the root at x = kMin + j / scale().
    double entry(int32_t j) const noexcept { return segments_[j].value; }

    // Extrapolation slopes beyond either end (equal: the curve is filled so).
    double slopeHigh = 0.0;
    double slopeLow = 0.0;

    // The tables' one lookup (tablelookup::evaluate) on a table of (value,
    // slope to the next entry) pairs: one load gives both, and the slope's
    // subtraction is done at fill time instead of in the step's recurrence.
    // Once for a lane type T: one value, or two in the lanes of a v2d.
    template <class T>
    T evaluate(T x) const noexcept {
        return tablelookup::evaluate(*this, range(), x);
    }
    tablelookup::Range range() const noexcept {
        return {kMin, kMax, scale(), slopeLow, slopeHigh, segments_[0].value, segments_[kSize - 1].value};
    }

    // How many times fill ran; lets callers see that a knob move refills nothing.
    uint32_t fillCount() const noexcept { return fills_; }

    // The segment of grid position t (in [0, kSize - 1]; the last entry's
    // slope is 0) and the fraction past its start, per lane.
    void segmentsAt(double t, double& value, double& slope, double& f) const noexcept {
        const int32_t j = static_cast<int32_t>(t);
        f = t - j;
        value = segments_[j].value;
        slope = segments_[j].slope;
    }
    void segmentsAt(v2d t, v2d& value, v2d& slope, v2d& f) const noexcept { segmentsAt(*this, *this, t, value, slope, f); }
    // Lane 0 from curve a, lane 1 from curve b (the grid is the same for all).
    static void segmentsAt(const ClipCurve& a, const ClipCurve& b, v2d t, v2d& value, v2d& slope, v2d& f) noexcept {
        const __m128i j = _mm_cvttpd_epi32(t);
        f = t - _mm_cvtepi32_pd(j);
        const v2d sa = _mm_loadu_pd(&a.segments_[_mm_cvtsi128_si32(j)].value);
        const v2d sb = _mm_loadu_pd(&b.segments_[_mm_cvtsi128_si32(_mm_shuffle_epi32(j, 1))].value);
        value = _mm_unpacklo_pd(sa, sb);
        slope = _mm_unpackhi_pd(sa, sb);
    }

private:
    struct Segment {
        double value;
        double slope;  // data[j + 1] - data[j]; 0 for the last entry
    };
    Segment segments_[kSize] = {};
    uint32_t fills_ = 0;
    double scale_ = (kSize - 1) / (kMax - kMin);
};

// Two stages' curves read side by side, lane 0 from a and lane 1 from b:
// two neighbouring stages of one channel run in the lanes of one vector.
// Each lane gives the bits its own curve's evaluate gives.
class ClipCurvePair {
public:
    ClipCurvePair(const ClipCurve& a, const ClipCurve& b) noexcept : a_(a), b_(b) {}

    v2d evaluate(v2d x) const noexcept {
        using namespace lanes;
        if (!all(andMask(ge(x, both(ClipCurve::kMin)), le(x, both(ClipCurve::kMax)))))
            return v2d{a_.evaluate(x[0]), b_.evaluate(x[1])};
        return tablelookup::interpolate(*this, a_.range(), x);
    }
    void segmentsAt(v2d t, v2d& value, v2d& slope, v2d& f) const noexcept {
        ClipCurve::segmentsAt(a_, b_, t, value, slope, f);
    }

private:
    const ClipCurve& a_;
    const ClipCurve& b_;
};
