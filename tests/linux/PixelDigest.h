#pragma once
// A 64-bit FNV-1a digest of pixel bytes: the same function on both builds, so
// that a picture decoded on one can be checked against the other's by value.
#include <cstddef>
#include <cstdint>

inline uint64_t pixelDigest(const void* bytes, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}
