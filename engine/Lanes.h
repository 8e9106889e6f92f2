#pragma once

// Channel 0 in lane 0, channel 1 in lane 1. Lane-wise add, mul and div are
// the scalar IEEE operations, so a pair step written in the scalar order
// gives each channel the bits of its scalar step.
typedef double v2d __attribute__((vector_size(16)));

// A value in both lanes. The pair steps keep their coefficients this way:
// one load each, instead of a load and a shuffle.
inline v2d both(double v) noexcept { return v2d{v, v}; }
