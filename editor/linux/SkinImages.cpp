/*
 * Finds an embedded PNG by its resource id and decodes it into the picture the face painter loads.
 */
#include "editor/linux/SkinImages.h"

#include <utility>

#include "editor/core/FacePainter.h"
#include "editor/linux/PngDecode.h"

const uint8_t* skinPng(int id, size_t& size) {
    size_t count = 0;
    const SkinImage* images = skinImages(count);
    // A linear scan: if an id were listed twice, the first entry would win.
    for (size_t i = 0; i < count; ++i) {
        if (images[i].id == id) {
            size = images[i].size;
            return images[i].bytes;
        }
    }
    size = 0;
    return nullptr;
}

SkinPicture decodedSkinImage(int id) {
    SkinPicture picture;
    size_t size = 0;
    const uint8_t* bytes = skinPng(id, size);
    PngPicture png;
    if (!bytes || !decodePng(bytes, size, png)) return picture;
    picture.width = png.width;
    picture.height = png.height;
    // Hands over the pixel buffer without copying it; png is not read again.
    picture.pixels = std::move(png.pixels);
    return picture;
}
