#pragma once
#include <Eigen/Dense>

#include <complex>

// Single-precision display copy of the tone stack's discrete model. Only the
// real parts are ever set; everything is zero until the first copy, so the
// response reads 0 before any audio has run.
//
// Threads: written on the audio thread and read on the editor thread, both
// under the engine's display lock.
struct ToneStackSnapshot {
    using Complex = std::complex<float>;
    using Matrix6 = Eigen::Matrix<Complex, 6, 6>;
    using Vector6 = Eigen::Matrix<Complex, 6, 1>;
    using RowVector6 = Eigen::Matrix<Complex, 1, 6>;

    Matrix6 Ad = Matrix6::Zero();
    Vector6 bd = Vector6::Zero();
    RowVector6 cd = RowVector6::Zero();
    Complex dd = 0.0f;

    // |cd·(z·I − Ad)⁻¹·bd + dd|², from the single-precision copy solved in double.
    float response(Complex z) const noexcept;
};
