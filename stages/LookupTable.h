#pragma once
#include <cstdint>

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
        if (x > max_) return (x - max_) * slopeHigh + data_[n_ - 1];
        if (!(x >= min_)) return (x - min_) * slopeLow + data_[0];  // NaN lands here
        const double t = (x - min_) * scale_;
        int32_t j = static_cast<int32_t>(t);
        if (j > n_ - 1) j = n_ - 1;  // rounding of t at x == max
        const double f = t - j;
        if (f > 1e-10 && j < n_ - 1) return data_[j] + (data_[j + 1] - data_[j]) * f;
        return data_[j];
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
