/*
 * Decodes PNG bytes held in memory with libpng's simplified reader, then premultiplies the colours
 * in place. The result is moved into the output as the last step, so each failure leaves an empty
 * picture.
 */
#include "editor/linux/PngDecode.h"

#include <png.h>

#include <cstring>

namespace {

constexpr png_uint_32 kMaxSide = 0x7fff;

}  // namespace

bool decodePng(const uint8_t* bytes, size_t size, PngPicture& out) {
    out = PngPicture();
    if (!bytes || size == 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        // Needed when giving up between begin and finish, as the reader still holds its state.
        png_image_free(&image);
        return false;
    }
    // Straight (not premultiplied) 8-bit BGRA, colours as stored: the
    // simplified reader changes neither gamma nor colour for 8-bit sRGB
    // output.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(4 * image.width), nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (uint32_t& p : pixels) {
        const uint32_t a = p >> 24;
        // Opaque pixels are already correct.
        if (a == 255) continue;
        // For channel 200 and alpha 128, (25600 + 127) / 255 gives 100; alpha 0 turns every
        // channel to 0.
        const uint32_t b = premultiplyChannel(p & 0xFF, a);
        const uint32_t g = premultiplyChannel((p >> 8) & 0xFF, a);
        const uint32_t r = premultiplyChannel((p >> 16) & 0xFF, a);
        p = (a << 24) | (r << 16) | (g << 8) | b;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = std::move(pixels);
    return true;
}
