#pragma once

// Limits a knob value to [lo, hi]; a non-number becomes lo, so a model
// never divides by a vanishing denominator outside the knob's travel.
inline double limitKnob(double value, double lo, double hi) noexcept {
    if (!(value >= lo)) return lo;
    if (value > hi) return hi;
    return value;
}
