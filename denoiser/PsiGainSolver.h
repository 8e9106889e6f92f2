#pragma once
#include <Eigen/Core>
#include <atomic>

struct PsiSharedTables;

// Nonlinear control stage of the denoiser's side chain: one state, inputs
// u = (threshold, detector voltage - 4.5, -4.5) and three nonlinear ports
// whose currents come from precomputed tables, so a sample needs no
// iteration.
//
// Threads: update and process run on the audio thread. The threshold (u0)
// may be read and written from any thread; it is a lock-free atomic.
class PsiGainSolver {
public:
    using Row3 = Eigen::Matrix<double, 1, 3>;
    using Col3 = Eigen::Matrix<double, 3, 1>;
    using Mat3 = Eigen::Matrix<double, 3, 3>;

    PsiGainSolver();

    // Rebuilds the discrete model for the base-rate period T (s); x carries over.
    void update(double samplePeriod) noexcept;
    // One sample: the detector voltage minus 4.5 in, the control voltage out.
    double process(double u1) noexcept;

    double threshold() const noexcept { return u0_.load(std::memory_order_relaxed); }
    void setThreshold(double thr) noexcept { u0_.store(thr, std::memory_order_relaxed); }
    // Replaces the threshold only if it still holds `expected`, so a write
    // from another thread in between is not overwritten.
    bool replaceThreshold(double expected, double desired) noexcept {
        return u0_.compare_exchange_strong(expected, desired, std::memory_order_relaxed);
    }

    // Discrete model, for inspection.
    double Ad() const noexcept { return Ad_; }
    const Row3& Bd() const noexcept { return Bd_; }
    const Row3& Cd() const noexcept { return Cd_; }
    double Ld() const noexcept { return Ld_; }
    const Row3& Md() const noexcept { return Md_; }
    const Row3& Nd() const noexcept { return Nd_; }
    const Col3& Dd() const noexcept { return Dd_; }
    const Mat3& Ed() const noexcept { return Ed_; }
    double state() const noexcept { return x_[current_]; }
    // Port voltages p = Dd·x + Ed·u for the present state and threshold.
    Col3 portVoltages(double u1) const noexcept;

private:
    // Continuous model: dx/dt = Ax·x + Bx·u + Cx·i; p = Dp·x + Ep·u;
    // y = Ly·x + My·u + Ny·i.
    double Ax_;
    Row3 Bx_, Cx_;
    double Ly_;
    Row3 My_, Ny_;
    Col3 Dp_;
    Mat3 Ep_;

    // Discrete model, rebuilt by update.
    double period_ = 0.0;
    double Ad_ = 0.0;
    Row3 Bd_, Cd_;
    double Ld_ = 0.0;
    Row3 Md_, Nd_;
    Col3 Dd_;
    Mat3 Ed_;

    const PsiSharedTables& tables_;

    // State and inputs.
    double x_[2] = {0.0, 0.0};
    int current_ = 0;
    std::atomic<double> u0_{-0.42553};
    double u2_ = -4.5;
};
