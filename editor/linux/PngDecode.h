#pragma once
// Skin pictures decoded from PNG bytes into 32-bit premultiplied BGRA, the
// same values the Windows editor gets from its system decoder, so that both
// builds compose identical frames from them.
// Threads: any; no shared state.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PngPicture {
    int width = 0;
    int height = 0;
    // Top-down rows of width pixels, each 0xAARRGGBB (bytes B, G, R, A in
    // memory), colours premultiplied by alpha.
    std::vector<uint32_t> pixels;
};

// c * a / 255 rounded to the nearest integer (never a tie: 255 is odd), the
// rounding of the Windows decoder's conversion to premultiplied BGRA.
constexpr uint8_t premultiplyChannel(uint32_t c, uint32_t a) noexcept {
    return static_cast<uint8_t>((c * a + 127u) / 255u);
}

// Decodes one PNG (any colour type and bit depth libpng reads; 16-bit
// channels are reduced to 8). False, with an empty picture, when the bytes
// are not a decodable PNG or the picture is empty or wider or taller than
// 0x7fff, as on Windows.
bool decodePng(const uint8_t* bytes, size_t size, PngPicture& out);
