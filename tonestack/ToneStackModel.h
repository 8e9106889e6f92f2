#pragma once
#include "tonestack/ToneStackSnapshot.h"

#include <Eigen/Dense>
#include <cstdint>

// Six-state linear model of the LOW/HIGH tone network, discretized with the
// bilinear transform at the oversampled rate. The output is state 5; the
// input vector is column 0 of A, which makes the network block DC exactly.
//
// Threads: update, process and snapshot run on the audio thread only (snapshot
// with the display lock held); ToneStackResponse on the editor thread under
// the same lock, reading the display copy alone. None of them allocates.
class ToneStackModel {
public:
    using Matrix6 = Eigen::Matrix<double, 6, 6>;
    using Vector6 = Eigen::Matrix<double, 6, 1>;
    using RowVector6 = Eigen::Matrix<double, 1, 6>;

    ToneStackModel();

    // samplePeriod at the oversampled rate (s); low and high are the knobs,
    // limited here to [0.001, 0.999]. Channel states are kept as they are.
    void update(double samplePeriod, double low, double high) noexcept;
    // One sample of one channel (0 or 1); answers the output.
    double process(double u, int32_t channel) noexcept;
    // Copies Ad, bd, cd, dd into the display copy.
    void snapshot() noexcept;
    // Squared magnitude of the display copy's transfer function at z.
    float ToneStackResponse(std::complex<float> z) const noexcept;

    // Knob value as the model uses it: inside [0.001, 0.999], NaN to 0.001.
    static double limitKnob(double value) noexcept;

    const Matrix6& A() const noexcept { return A_; }
    const Vector6& b() const noexcept { return b_; }
    const RowVector6& c() const noexcept { return c_; }
    double d() const noexcept { return d_; }
    const Matrix6& Ad() const noexcept { return Ad_; }
    const Vector6& bd() const noexcept { return bd_; }
    const RowVector6& cd() const noexcept { return cd_; }
    double dd() const noexcept { return dd_; }
    const ToneStackSnapshot& display() const noexcept { return display_; }

private:
    struct ChannelState {
        Vector6 x[2];         // double buffer: x[current] is the present state
        int32_t current = 0;
        double u = 0.0;       // last input
        double y = 0.0;       // last output
    };

    void buildContinuous(double L, double H) noexcept;
    void discretize(double samplePeriod) noexcept;

    // Coefficients, rebuilt by update.
    Matrix6 A_;
    Vector6 b_;
    RowVector6 c_;
    double d_ = 0.0;
    Matrix6 Ad_;
    Vector6 bd_;
    RowVector6 cd_;
    double dd_ = 0.0;
    // Inputs of the last rebuild; 0 until the first one.
    double lastPeriod_ = 0.0;
    double lastL_ = 0.0;
    double lastH_ = 0.0;

    ToneStackSnapshot display_;

    // Per-channel state, touched only by process.
    ChannelState channels_[2];
};

inline double ToneStackModel::process(double u, int32_t channel) noexcept {
    ChannelState& s = channels_[channel == 1 ? 1 : 0];
    const Vector6& x = s.x[s.current];
    // y = cd·x + dd·u
    const double y = cd_.dot(x.transpose()) + dd_ * u;
    // x' = Ad·x + bd·u, into the other buffer, which then becomes current
    const int32_t next = 1 - s.current;
    s.x[next].noalias() = Ad_ * x + bd_ * u;
    s.current = next;
    s.u = u;
    s.y = y;
    return y;
}
