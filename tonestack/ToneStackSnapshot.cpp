#include "tonestack/ToneStackSnapshot.h"

float ToneStackSnapshot::response(Complex z) const noexcept {
    // Z = z·I − Ad
    Matrix6 Z = -Ad;
    Z.diagonal().array() += z;
    const Eigen::PartialPivLU<Matrix6> lu(Z);
    // w = cd·Z⁻¹, then h = w·bd + dd with plain (unconjugated) products.
    const RowVector6 w = cd * lu.inverse();
    const Complex h = (w * bd).value() + dd;
    return h.real() * h.real() + h.imag() * h.imag();
}
