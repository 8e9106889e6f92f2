/*
 * Copies a flat array, ordered by the first argument, into rows along that argument.
 */
#include "denoiser/LookupTable2D.h"

void LookupTable2D::fill(const double* data, double min1, double max1, int32_t n1,
                         double min2, double max2, int32_t n2) {
    storage_.assign(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2), 0.0);
    rows_.resize(static_cast<std::size_t>(n2));
    for (int32_t i2 = 0; i2 < n2; ++i2) rows_[i2] = storage_.data() + static_cast<std::size_t>(i2) * n1;
    // n points span n - 1 intervals: 5 points over 0..2 give a scale of 2, so the last point lands
    // on the maximum.
    first_ = Axis{min1, max1, (n1 - 1) / (max1 - min1), n1};
    second_ = Axis{min2, max2, (n2 - 1) / (max2 - min2), n2};
    for (int32_t i1 = 0; i1 < n1; ++i1)
        for (int32_t i2 = 0; i2 < n2; ++i2) rows_[i2][i1] = data[static_cast<std::size_t>(n2) * i1 + i2];
}
