#pragma once
// The skin's PNG files compiled into the plug-in, found by the resource ids
// of the Windows build's resource script (face 123, buttons 124..135, ...).
// Threads: any; the data is constant.
#include <cstddef>
#include <cstdint>

struct SkinImage {
    int id;
    const uint8_t* bytes;
    size_t size;
};

// Every embedded image, in the order of the resource script (generated).
const SkinImage* skinImages(size_t& count);

// The PNG bytes of resource `id`; null, with size 0, when the skin lacks it.
const uint8_t* skinPng(int id, size_t& size);

struct SkinPicture;
// Resource `id` decoded as the face painter takes it (FacePainter::load);
// an empty picture when the skin lacks it or it does not decode.
SkinPicture decodedSkinImage(int id);
