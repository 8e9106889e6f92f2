#pragma once
#include <Eigen/Dense>

#include <complex>

// Single-precision display copy of the tone stack's discrete model. Only the
// real parts are ever set; everything is zero until the first copy, so the
// response reads 0 before any audio has run.
//
// Threads: written on the audio thread and read on the editor thread, both
// under the engine's display lock; the reduced form is the reader's own.
struct ToneStackSnapshot {
    using Complex = std::complex<float>;
    using Matrix6 = Eigen::Matrix<Complex, 6, 6>;
    using Vector6 = Eigen::Matrix<Complex, 6, 1>;
    using RowVector6 = Eigen::Matrix<Complex, 1, 6>;

    Matrix6 Ad = Matrix6::Zero();
    Vector6 bd = Vector6::Zero();
    RowVector6 cd = RowVector6::Zero();
    Complex dd = 0.0f;

    // |cd·(z·I − Ad)⁻¹·bd + dd|² of the single-precision copy, in double:
    // one solve per point on the copy's Hessenberg form.
    float response(Complex z) const noexcept;

private:
    // The copy's real parts as Q·H·Qᵀ with H upper Hessenberg and Q
    // orthogonal (Householder), with Qᵀ·bd and cd·Q: the same transfer
    // function. Made again by the first response after the copy changed.
    struct Reduced {
        double H[6][6] = {};
        double b[6] = {}, c[6] = {};
        double d = 0.0;
    };
    void reduce() const noexcept;

    mutable Matrix6 reducedAd = Matrix6::Zero();
    mutable Vector6 reducedBd = Vector6::Zero();
    mutable RowVector6 reducedCd = RowVector6::Zero();
    mutable Complex reducedDd = 0.0f;
    mutable Reduced reduced_;  // of the all-zero copy to begin with
};
