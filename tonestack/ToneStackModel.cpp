/*
 * Turns knob positions and a sample period into discrete filter coefficients, and moves channel
 * states and a display copy out of and into the model. An update builds the continuous matrices
 * from the knobs and then discretizes them, so the second step relies on the first. Channel states
 * survive a rebuild, so a knob move does not restart the filter. The display copy changes only in
 * snapshot.
 */
#include "tonestack/ToneStackModel.h"

#include "base/KnobRange.h"

#include <cmath>

ToneStackModel::ToneStackModel()
    : A_(Matrix6::Zero()),
      b_(Vector6::Zero()),
      c_(RowVector6::Zero()),
      Ad_(Matrix6::Zero()),
      bd_(Vector6::Zero()),
      cd_(RowVector6::Zero()) {
    // Eigen leaves fixed-size vectors uninitialized, so the states need explicit zeros. The
    // coefficients are zero too, so output stays 0 until the first accepted update.
    for (ChannelState& s : channels_) {
        s.x[0].setZero();
        s.x[1].setZero();
    }
}


void ToneStackModel::update(double samplePeriod, double low, double high) noexcept {
    // A period of zero, a negative one or a NaN would poison the states for good.
    if (!(samplePeriod > 0.0) || !std::isfinite(samplePeriod)) return;
    // Knob values inside [0.001, 0.999], NaN to 0.001.
    const double L = limitKnob(low, 0.001, 0.999);
    const double H = limitKnob(high, 0.001, 0.999);
    // The first accepted call always gets past this test, because lastPeriod_ starts at 0 and
    // samplePeriod is positive here.
    if (samplePeriod == lastPeriod_ && L == lastL_ && H == lastH_) return;
    buildContinuous(L, H);
    discretize(samplePeriod);
    lastPeriod_ = samplePeriod;
    lastL_ = L;
    lastH_ = H;
}

void ToneStackModel::buildContinuous(double L, double H) noexcept {
    // Negative for every H: −1 / (1 + 100·H·(1 − H)).
    const double f = 1.0 / (100.0 * H * H - 100.0 * H - 1.0);
    const double H2 = H * H;

    A_(0, 0) = -33.33333333 * (2000.0 * H2 - 2300.0 * H - 23.0) * f;
    A_(0, 1) = -666.6666666;
    A_(0, 2) = 333.3333333;
    A_(0, 3) = 100.0 * (100.0 * H + 1.0) * f;
    A_(0, 4) = 100.0 * f;
    A_(0, 5) = 33.33333333 * (1000.0 * H2 - 1000.0 * H - 13.0) * f;

    // Low is a linear potentiometer: legs L and 1 − L.
    A_(1, 0) = -3030.30303;
    // The limits on L keep this divisor, and the L under A_(2, 2), off zero. At L = 0.999 the
    // entry is 151.5151515 · (19.98 − 23) / 0.001, about −457576.
    A_(1, 1) = 151.5151515 * (20.0 * L - 23.0) / (1.0 - L);
    A_(1, 2) = 1515.151515;
    A_(1, 3) = 0.0;
    A_(1, 4) = 0.0;
    A_(1, 5) = 1515.151515;

    A_(2, 0) = 1515.151515;
    A_(2, 1) = 1515.151515;
    A_(2, 2) = -151.5151515 * (20.0 * L + 3.0) / L;
    A_(2, 3) = 0.0;
    A_(2, 4) = 0.0;
    A_(2, 5) = -3030.30303;

    A_(3, 0) = 1000.0 * (100.0 * H + 1.0) * f;
    A_(3, 1) = 0.0;
    A_(3, 2) = 0.0;
    A_(3, 3) = 1000.0 * (100.0 * H + 1.0) * f;
    A_(3, 4) = 1000.0 * f;
    A_(3, 5) = -1000.0 * f;

    A_(4, 0) = 1000.0 * f;
    A_(4, 1) = 0.0;
    A_(4, 2) = 0.0;
    A_(4, 3) = 1000.0 * f;
    A_(4, 4) = 1000.0 * (101.0 - 100.0 * H) * f;
    A_(4, 5) = 1000.0 * (100.0 * H - 101.0) * f;

    A_(5, 0) = -101010.101 * (100.0 * H2 - 130.0 * H - 1.0) * f;
    A_(5, 1) = -101010.101;
    A_(5, 2) = -101010.101;
    A_(5, 3) = 3030303.03 * H * f;
    A_(5, 4) = 3030303.03 * (H - 1.0) * f;
    A_(5, 5) = -10101.0101 * (1300.0 * H2 - 1000.0 * H - 313.0) * f;

    // Must follow the filling of A. With b = A·e0, a constant input u balances at x = −u·e0, where
    // state 5, the one c picks, is 0.
    b_ = A_.col(0);
    c_ << 0.0, 0.0, 0.0, 0.0, 0.0, 1.0;
    d_ = 0.0;
}

void ToneStackModel::discretize(double samplePeriod) noexcept {
    const double k = 2.0 / samplePeriod;
    const Matrix6 kI = k * Matrix6::Identity();
    // M = (k·I − A)⁻¹; A has no eigenvalue on the positive real axis.
    const Eigen::PartialPivLU<Matrix6> lu(kI - A_);
    const Matrix6 M = lu.inverse();
    const RowVector6 cM = c_ * M;
    Ad_.noalias() = (kI + A_) * M;
    bd_.noalias() = 2.0 * M * b_;
    dd_ = d_ + cM.dot(b_.transpose());
    // The transform's factor 2k is split, 2 into bd and k into cd. One-state check with A = −1, b
    // = c = 1, k = 4: M = 1/5, Ad = 3/5, bd = 2/5, cd = 4/5, dd = 1/5, so the gain at z = 1 is 0.2
    // + 0.32 / 0.4 = 1, as in the continuous model.
    cd_ = k * cM;
    // The two-lane step reads only this copy, so it has to follow every rebuild to match the
    // one-channel step.
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) lane_.Ad[i][j] = both(Ad_(i, j));
        lane_.bd[i] = both(bd_(i));
        lane_.cd[i] = both(cd_(i));
    }
    lane_.dd = both(dd_);
}

ToneStackModel::Pair ToneStackModel::loadPair() const noexcept {
    Pair p;
    for (int c = 0; c < 2; ++c) {
        const ChannelState& s = channels_[c];
        for (int i = 0; i < 6; ++i) p.x[i][c] = s.x[s.current](i);
    }
    return p;
}

// The other buffer is only ever written before it is read, so the run's
// last state goes straight into the present one.
void ToneStackModel::storePair(const Pair& p) noexcept {
    for (int c = 0; c < 2; ++c) {
        ChannelState& s = channels_[c];
        for (int i = 0; i < 6; ++i) s.x[s.current](i) = p.x[i][c];
    }
}

void ToneStackModel::snapshot() noexcept {
    display_.Ad = Ad_.cast<float>().cast<ToneStackSnapshot::Complex>();
    display_.bd = bd_.cast<float>().cast<ToneStackSnapshot::Complex>();
    display_.cd = cd_.cast<float>().cast<ToneStackSnapshot::Complex>();
    display_.dd = ToneStackSnapshot::Complex(static_cast<float>(dd_), 0.0f);
}

float ToneStackModel::ToneStackResponse(std::complex<float> z) const noexcept {
    return display_.response(z);
}
