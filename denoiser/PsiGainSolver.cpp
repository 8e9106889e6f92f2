/*
 * Advances a one-state circuit model with three nonlinear ports by one sample per call. The
 * constructor sets the continuous-time matrices, update turns them into discrete ones for the
 * sample period, and process derives port voltages from state and inputs, reads the port currents
 * from shared tables, then forms the output and the next state. No iteration is needed.
 */
#include "denoiser/PsiGainSolver.h"

#include "denoiser/PsiSharedTables.h"

static_assert(std::atomic<double>::is_always_lock_free, "the threshold is shared with the editor");

PsiGainSolver::PsiGainSolver() : tables_(PsiSharedTables::instance()) {
    Ax_ = -0.303030303;
    Bx_ << 0, 0, 0;
    // The second and third port currents act with opposite signs, so equal currents cancel and the
    // state only decays.
    Cx_ << 0, -3030303.03, 3030303.03;
    Ly_ = -2;
    My_ << -2, 0, 2;
    Ny_ << 0, 0, 0;
    Dp_ << 0, 1, -2;
    Ep_ << -1, 4.7037, 0,
           0, 4.7037, -1,
           -1, -4.7037, 2;
    update(1.0 / 44100.0);
}

void PsiGainSolver::update(double samplePeriod) noexcept {
    if (samplePeriod == period_) return;
    period_ = samplePeriod;
    const double k = 2.0 / samplePeriod;
    const double a = 1.0 / (k - Ax_);
    Ad_ = (k + Ax_) * a;
    // Bx_ is zero, so the inputs reach the state only through the port currents.
    Bd_ = 2.0 * a * Bx_;
    Cd_ = 2.0 * a * Cx_;
    Ld_ = k * a * Ly_;
    Md_ = My_ + a * Ly_ * Bx_;
    Nd_ = Ny_ + a * Ly_ * Cx_;
    Dd_ = k * a * Dp_;
    Ed_ = Ep_ + a * Dp_ * Bx_;
}

PsiGainSolver::Col3 PsiGainSolver::portVoltages(double u1) const noexcept {
    const Col3 u(threshold(), u1, u2_);
    return Dd_ * x_[current_] + Ed_ * u;
}

double PsiGainSolver::process(double u1) noexcept {
    const double x = x_[current_];
    const Col3 u(u0_.load(std::memory_order_relaxed), u1, u2_);
    // p = Dd·x + Ed·u
    const Col3 p = Dd_ * x + Ed_ * u;
    // The coupled pair from the 2-D tables, the third port from the 1-D chain.
    const double q = p(0) - p(1);
    Col3 i;
    double tb;
    tables_.ta.lookupWith(tables_.tb, p(1), q, i(0), tb);
    i(1) = i(0) - tb;
    i(2) = tables_.t4.evaluate(tables_.t3.evaluate(p(0)) + p(2));
    // y = Ld·x + Md·u + Nd·i
    const double y = Ld_ * x + Md_.dot(u.transpose()) + Nd_.dot(i.transpose());
    // x <- Ad·x + Bd·u + Cd·i
    current_ ^= 1;
    // Uses x, copied before the slot flip, as the old state.
    x_[current_] = Ad_ * x + Bd_.dot(u.transpose()) + Cd_.dot(i.transpose());
    return y;
}
