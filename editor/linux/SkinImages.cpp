/*
 * Looks up an embedded PNG by a linear search through the generated table; the first matching id
 * wins.
 */
#include "editor/linux/SkinImages.h"

const uint8_t* skinPng(int id, size_t& size) {
    size_t count = 0;
    const SkinImage* images = skinImages(count);
    for (size_t i = 0; i < count; ++i) {
        if (images[i].id == id) {
            size = images[i].size;
            return images[i].bytes;
        }
    }
    size = 0;
    return nullptr;
}
