#pragma once
#include "tonestack/ToneStackSnapshot.h"

#include <Eigen/Dense>
#include <cstdint>

#include "base/Lanes.h"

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

    // One channel's present state (T = double) or both channels' in lanes,
    // lane n for channel n (T = v2d), kept in a local over a run.
    template <class T>
    struct LanesOf {
        T x[6];
    };
    using Pair = LanesOf<v2d>;
    LanesOf<double> loadLane(int32_t channel) const noexcept;
    void storeLane(const LanesOf<double>& p, int32_t channel) noexcept;
    Pair loadPair() const noexcept;
    void storePair(const Pair& p) noexcept;
    // The step, once for a lane type T.
    template <class T>
    T processLanes(LanesOf<T>& p, T u) const noexcept;
    v2d processPair(Pair& p, v2d u) const noexcept { return processLanes(p, u); }
    // Copies Ad, bd, cd, dd into the display copy.
    void snapshot() noexcept;
    // Squared magnitude of the display copy's transfer function at z.
    float ToneStackResponse(std::complex<float> z) const noexcept;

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
    // Ad, bd, cd, dd in both lanes, for processPair (one load per term).
    struct LaneTerms {
        v2d Ad[6][6];
        v2d bd[6];
        v2d cd[6];
        v2d dd;
    };
    LaneTerms lane_ = {};
    // Inputs of the last rebuild; 0 until the first one.
    double lastPeriod_ = 0.0;
    double lastL_ = 0.0;
    double lastH_ = 0.0;

    ToneStackSnapshot display_;

    // Per-channel state, touched only by process.
    ChannelState channels_[2];
};

namespace tonestackmath {

// Element i, j of the model's matrix or of its two-lane copy.
inline double element(const ToneStackModel::Matrix6& m, int i, int j) noexcept { return m(i, j); }
inline v2d element(const v2d (&m)[6][6], int i, int j) noexcept { return m[i][j]; }

// y = dd·u + cd·x and x' = Ad·x + bd·u, each sum a balanced tree: x' then
// waits on x for one product and three adds. T is double or v2d, with the
// model's terms or their two-lane copies.
template <class T, class Row, class C>
inline T output(const Row& cd, C dd, const T* x, T u) noexcept {
    return ((cd[0] * x[0] + cd[1] * x[1]) + (cd[2] * x[2] + cd[3] * x[3])) +
           ((cd[4] * x[4] + cd[5] * x[5]) + dd * u);
}

template <class T, class Matrix, class Column>
inline void advance(const Matrix& Ad, const Column& bd, const T* x, T u, T* next) noexcept {
    for (int i = 0; i < 6; ++i)
        next[i] = ((element(Ad, i, 0) * x[0] + element(Ad, i, 1) * x[1]) +
                   (element(Ad, i, 2) * x[2] + element(Ad, i, 3) * x[3])) +
                  ((element(Ad, i, 4) * x[4] + element(Ad, i, 5) * x[5]) + bd[i] * u);
}

}  // namespace tonestackmath

template <class T>
inline T ToneStackModel::processLanes(LanesOf<T>& p, T u) const noexcept {
    T y, next[6];
    if constexpr (lanes::kOne<T>) {
        y = tonestackmath::output(cd_, dd_, p.x, u);
        tonestackmath::advance(Ad_, bd_, p.x, u, next);
    } else {
        y = tonestackmath::output(lane_.cd, lane_.dd, p.x, u);
        tonestackmath::advance(lane_.Ad, lane_.bd, p.x, u, next);
    }
    for (int i = 0; i < 6; ++i) p.x[i] = next[i];
    return y;
}

inline ToneStackModel::LanesOf<double> ToneStackModel::loadLane(int32_t channel) const noexcept {
    const ChannelState& s = channels_[channel == 1 ? 1 : 0];
    LanesOf<double> p;
    for (int i = 0; i < 6; ++i) p.x[i] = s.x[s.current](i);
    return p;
}

inline void ToneStackModel::storeLane(const LanesOf<double>& p, int32_t channel) noexcept {
    ChannelState& s = channels_[channel == 1 ? 1 : 0];
    for (int i = 0; i < 6; ++i) s.x[s.current](i) = p.x[i];
}

inline double ToneStackModel::process(double u, int32_t channel) noexcept {
    LanesOf<double> p = loadLane(channel);
    const double y = processLanes(p, u);
    storeLane(p, channel);
    return y;
}
