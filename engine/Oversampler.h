#pragma once
#include <cstdint>

#include "base/Lanes.h"
#include "engine/detail/OversamplingDesign.h"

// State of one interpolation or decimation filter of one channel: 4x up, 4x
// down, 16x up or 16x down. Each state serves exactly one of the four
// operations for its whole life; the engine holds eight (four kinds, two
// channels). States start zeroed and are never reset.
//
// The 4x pair runs one 40-tap kernel; the 16x pair a 2x polyphase all-pass
// half-band filter around an 8x stage on an 80-tap kernel. The kernels and
// all-pass coefficients are shared constant tables, referred to, not copied.
//
// Threads: audio thread only, one channel's state per call. No allocation, no
// locks, no branching on data.
class Oversampler {
public:
    Oversampler() noexcept;

    // One base-rate sample x in, four samples at 4x out (out[0] earliest).
    void up4(double x, double* out) noexcept;
    // Four samples at 4x in (in[0] earliest), one base-rate sample out.
    double down4(const double* in) noexcept;
    // One base-rate sample x in, sixteen samples at 16x out.
    void up16(double x, double* out) noexcept;
    // Sixteen samples at 16x in, one base-rate sample out.
    double down16(const double* in) noexcept;
    // Past samples and all-pass states below -600 dB to zero, so that a
    // decaying input never leaves them subnormal (between samples).
    void zeroDecayed() noexcept;

private:
    // Ring of past samples stored twice (entry j and j + ring size), so every
    // filter sum reads a straight run of entries: 64 for 4x, 128 for 16x.
    static constexpr int32_t ring4x = 64;
    static constexpr int32_t ring16x = 128;

    void store4x(int32_t j, double v) noexcept;
    void store16x(int32_t j, double v) noexcept;
    // The two paths of four all-pass sections in cascade, lane 0 path A
    // (c0, c2, c4, c6) and lane 1 path B (c1, c3, c5, c7).
    v2d allPassPaths(v2d u) noexcept;

    double history[2 * ring16x];
    int32_t index;
    // Previous input and output of each all-pass section, ordered
    // A0, B0, A1, B1, A2, B2, A3, B3.
    double allPassIn[8];
    double allPassOut[8];
};

// The whole-sample delay the filters of a factor (1, 4 or 16) add back to
// back: their low-frequency delay rounded to the nearest sample (10 at 4x,
// 8 at 16x, whose all-pass filters put the impulse's peak one sample later).
// What the host is told, so that it lines the output up with other tracks.
constexpr int32_t oversamplingLatency(int32_t factor) {
    const double delay = factor == 4 ? oversampling::pairDelay4x() : factor == 16 ? oversampling::pairDelay16x() : 0.0;
    return static_cast<int32_t>(delay + 0.5);
}
static_assert(oversamplingLatency(1) == 0 && oversamplingLatency(4) == 10 && oversamplingLatency(16) == 8,
              "the filters' delay changed: what hosts are told changes with it");
