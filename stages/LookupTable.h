#pragma once
#include <cstdint>

#include "base/Lanes.h"

namespace tablelookup {

// The lookup every uniformly sampled 1-D table shares, once for a lane type
// T: linear extrapolation with slopeHigh above max and slopeLow below min
// (NaN lands below), else the entry at t = (x - min)·scale plus the slope to
// the next entry times the fraction past it, when that fraction exceeds
// 1e-10. Table::segmentsAt(t, value, slope, f) gives entry, slope and
// fraction per lane; a pair with a lane outside [min, max] takes the
// one-value form per lane.
struct Range {
    double min, max, scale, slopeLow, slopeHigh, first, last;
};

// The part of evaluate inside the table: x in [min, max] in every lane.
template <class T, class Table>
inline T interpolate(const Table& table, const Range& r, T x) noexcept {
    using namespace lanes;
    const T t = (x - splat<T>(r.min)) * splat<T>(r.scale);
    T value, slope, f;
    table.segmentsAt(t, value, slope, f);
    return select(gt(f, splat<T>(1e-10)), value + slope * f, value);
}

template <class T, class Table>
inline T evaluate(const Table& table, const Range& r, T x) noexcept {
    using namespace lanes;
    if constexpr (kOne<T>) {
        if (x > r.max) return (x - r.max) * r.slopeHigh + r.last;
        if (!(x >= r.min)) return (x - r.min) * r.slopeLow + r.first;
    } else {
        if (!all(andMask(ge(x, ::both(r.min)), le(x, ::both(r.max)))))
            return v2d{evaluate(table, r, x[0]), evaluate(table, r, x[1])};
    }
    return interpolate(table, r, x);
}

}  // namespace tablelookup

// Uniformly sampled 1-D table: linear interpolation inside [min, max],
// linear extrapolation with stored slopes outside. Either owns its data
// (init) or refers to static data it never frees (refer).
class LookupTable {
public:
    LookupTable() = default;
    ~LookupTable();
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;

    // Allocates n owned doubles (zeroed). Construction time only.
    void init(double min, double max, int32_t n);
    // Refers to n static doubles; the table never writes or frees them.
    void refer(const double* data, double min, double max, int32_t n);

    double evaluate(double x) const noexcept {
        return tablelookup::evaluate(*this, {min_, max_, scale_, slopeLow, slopeHigh, data_[0], data_[n_ - 1]}, x);
    }

    // Entry j at grid position t, the slope to the next entry (0 for the
    // last) and the fraction past it.
    void segmentsAt(double t, double& value, double& slope, double& f) const noexcept {
        int32_t j = static_cast<int32_t>(t);
        if (j > n_ - 1) j = n_ - 1;  // rounding of t at x == max
        f = t - j;
        value = data_[j];
        slope = j < n_ - 1 ? data_[j + 1] - data_[j] : 0.0;
    }

    double* data() noexcept { return owned_; }
    const double* data() const noexcept { return data_; }
    int32_t size() const noexcept { return n_; }
    double min() const noexcept { return min_; }
    double max() const noexcept { return max_; }
    double scale() const noexcept { return scale_; }

    double slopeHigh = 0.0;
    double slopeLow = 0.0;

private:
    const double* data_ = nullptr;
    double* owned_ = nullptr;  // non-null only when the table owns its data
    int32_t n_ = 0;
    double min_ = 0.0;
    double max_ = 1.0;
    double scale_ = 0.0;
};
