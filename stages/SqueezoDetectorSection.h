#pragma once
#include <Eigen/Dense>
#include <cstdint>

#include "base/DenormalGuard.h"

// Detector network of the squeezo range: two states, input t (the amplifier's
// output), a one-voltage port carrying the diode current cP, and two outputs
// o = (control voltage, audio output).
//
//   dx/dt = A·x + bx·t + bc·cP
//   o     = Co·x + dx·t + dc·cP
//   v     = g·x + hx·t + hc·cP
//
// x0 follows −t through a pole near 3.4 Hz, so o1 = t + x0 blocks DC; x1 is the
// envelope capacitor, charged by the diode and discharged with τ ≈ 0.47 s.
//
// Threads: construction on the engine's thread; discretize and the per-sample
// calls on the audio thread only.
class SqueezoDetectorSection {
public:
    using Vector2 = Eigen::Vector2d;
    using RowVector2 = Eigen::RowVector2d;

    SqueezoDetectorSection();

    // Bilinear discretization for sample period T (seconds); states untouched.
    void discretize(double samplePeriod);

    // Port voltage with no diode current: gd·w + hxd·t.
    double linearPortVoltage(int32_t channel, double t) const noexcept {
        return gd.dot(state(channel)) + hxd * t;
    }

    // Outputs for diode current cP; advances the channel's state.
    Vector2 advance(int32_t channel, double t, double cP) noexcept {
        Channel& ch = channels[channel];
        const Vector2& w = ch.x[ch.current];
        // o = Cod·w + dxd·t + dcd·cP
        const Vector2 o = Cod * w + dxd * t + dcd * cP;
        // w <- Ad·w + bxd·t + bcd·cP
        ch.x[ch.current ^ 1] = Ad * w + bxd * t + bcd * cP;
        ch.current ^= 1;
        return o;
    }

    const Vector2& state(int32_t channel) const noexcept {
        return channels[channel].x[channels[channel].current];
    }
    // Both buffers of the channel to w (a start state).
    void setState(int32_t channel, const Vector2& w) noexcept {
        channels[channel].x[0] = channels[channel].x[1] = w;
    }
    // The channel's states below -600 dB to zero.
    void zeroDecayed(int32_t channel) noexcept {
        Vector2& w = channels[channel].x[channels[channel].current];
        zeroIfDecayed(w[0]);
        zeroIfDecayed(w[1]);
    }

    // Continuous terms (fixed design values).
    Eigen::Matrix2d A;
    Vector2 bx;
    Vector2 bc;
    Eigen::Matrix2d Co;
    Vector2 dx;
    Vector2 dc;
    RowVector2 g;
    double hx;
    double hc;

    // Discrete terms, rebuilt by discretize. hcd is not used per sample: the
    // diode table already embeds the 44.1 kHz self-coupling.
    Eigen::Matrix2d Ad = Eigen::Matrix2d::Zero();
    Vector2 bxd = Vector2::Zero();
    Vector2 bcd = Vector2::Zero();
    Eigen::Matrix2d Cod = Eigen::Matrix2d::Zero();
    Vector2 dxd = Vector2::Zero();
    Vector2 dcd = Vector2::Zero();
    RowVector2 gd = RowVector2::Zero();
    double hxd = 0.0;
    double hcd = 0.0;

private:
    struct Channel {
        Vector2 x[2] = {Vector2::Zero(), Vector2::Zero()};
        int32_t current = 0;
    };
    Channel channels[2];
    double lastPeriod = 0.0;
};
