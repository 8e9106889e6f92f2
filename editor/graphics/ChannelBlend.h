#pragma once
// Integer blend of a 0x00RRGGBB pixel toward a target colour, shared by the
// knob pointer and the pixel displays.
#include <cstdint>

// Each channel c becomes c + floor((t - c) * weight / 256), weight 0..256.
// Red and blue travel together in one multiplication, green in another; the
// wrap-around of a negative difference only disturbs bits the masks drop,
// so the result is the exact per-channel floor. The top byte is undefined.
inline uint32_t channelBlend(uint32_t pixel, uint32_t target, int32_t weight) {
    const uint32_t w = static_cast<uint32_t>(weight);
    const uint32_t rb = pixel & 0xFF00FFu;
    const uint32_t g = pixel & 0xFF00u;
    const uint32_t rbBlend = (rb + ((((target & 0xFF00FFu) - rb) * w) >> 8)) & 0xFF00FFu;
    const uint32_t gBlend = (g + ((((target & 0xFF00u) - g) * w) >> 8)) & 0xFF00u;
    return rbBlend | gBlend;
}
