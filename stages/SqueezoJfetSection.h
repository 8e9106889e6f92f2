#pragma once
#include <Eigen/Dense>
#include <cstdint>

// Input network of the squeezo range: three states, inputs u = (control,
// gain·input), a two-voltage port (Vds, Vgs) carrying the JFET drain current Id,
// and one output.
//
//   dx/dt = A·x + B·u + e·Id
//   y     = c·x + D·u + f·Id
//   port  = G·x + H·u + r·Id
//
// Threads: construction on the engine's thread; discretize and the per-sample
// calls on the audio thread only.
class SqueezoJfetSection {
public:
    using Vector2 = Eigen::Vector2d;
    using Vector3 = Eigen::Vector3d;
    using RowVector3 = Eigen::RowVector3d;
    using RowVector2 = Eigen::RowVector2d;

    SqueezoJfetSection();

    // Bilinear discretization for sample period T (seconds); states untouched.
    void discretize(double samplePeriod);

    // Port voltages with no drain current: Gd·q + Hd·u.
    Vector2 linearPortVoltages(int32_t channel, const Vector2& u) const noexcept {
        return Gd * state(channel) + Hd * u;
    }

    // Output for drain current id; advances the channel's state.
    double advance(int32_t channel, const Vector2& u, double id) noexcept {
        Channel& ch = channels[channel];
        const Vector3& q = ch.x[ch.current];
        // y = cd·q + Dd·u + fd·Id
        const double y = cd.dot(q) + Dd.dot(u) + fd * id;
        // q <- Ad·q + Bd·u + ed·Id
        ch.x[ch.current ^ 1] = Ad * q + Bd * u + ed * id;
        ch.current ^= 1;
        return y;
    }

    const Vector3& state(int32_t channel) const noexcept {
        return channels[channel].x[channels[channel].current];
    }
    // Both buffers of the channel to x (a start state).
    void setState(int32_t channel, const Vector3& x) noexcept {
        channels[channel].x[0] = channels[channel].x[1] = x;
    }

    // Continuous terms (fixed design values).
    Eigen::Matrix3d A;
    Eigen::Matrix<double, 3, 2> B;
    Vector3 e;
    RowVector3 c;
    RowVector2 D;
    double f;
    Eigen::Matrix<double, 2, 3> G;
    Eigen::Matrix2d H;
    Vector2 r;

    // Discrete terms, rebuilt by discretize.
    Eigen::Matrix3d Ad = Eigen::Matrix3d::Zero();
    Eigen::Matrix<double, 3, 2> Bd = Eigen::Matrix<double, 3, 2>::Zero();
    Vector3 ed = Vector3::Zero();
    RowVector3 cd = RowVector3::Zero();
    RowVector2 Dd = RowVector2::Zero();
    double fd = 0.0;
    Eigen::Matrix<double, 2, 3> Gd = Eigen::Matrix<double, 2, 3>::Zero();
    Eigen::Matrix2d Hd = Eigen::Matrix2d::Zero();
    Vector2 rd = Vector2::Zero();  // (rd_ds, rd_gs), the port's self-coupling

private:
    struct Channel {
        Vector3 x[2] = {Vector3::Zero(), Vector3::Zero()};
        int32_t current = 0;
    };
    Channel channels[2];
    double lastPeriod = 0.0;
};
