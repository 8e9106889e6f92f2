// The channel blend against its plain per-channel definition.
#include <gtest/gtest.h>

#include <cstdint>

#include "editor/graphics/ChannelBlend.h"

namespace {

// c + floor((t - c) * w / 256) per channel, written out plainly.
uint32_t plainBlend(uint32_t p, uint32_t t, int32_t w) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t c = static_cast<int32_t>((p >> shift) & 0xFF);
        const int32_t tc = static_cast<int32_t>((t >> shift) & 0xFF);
        const int32_t num = (tc - c) * w;
        const int32_t fl = num >= 0 ? num / 256 : -((-num + 255) / 256);
        out |= static_cast<uint32_t>(c + fl) << shift;
    }
    return out;
}

TEST(ChannelBlend, ReferenceValues) {
    struct Case {
        uint32_t pixel, target;
        int32_t weight;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x646464, 0xC8C8C8, 128, 0x969696},  // 100 toward 200 at half: 150
        {0x646464, 0x000000, 1, 0x636363},    // floor(-100/256) = -1: 99
        {0x123456, 0xABCDEF, 0, 0x123456},    // weight 0 keeps the pixel
        {0x123456, 0xABCDEF, 256, 0xABCDEF},  // weight 256 takes the target
        {0x000000, 0xFFFF1E, 128, 0x7F7F0F},  // half of yellow over black
        {0xFF00FF, 0x00FF00, 255, 0x00FE00},  // opposite directions in one word
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelBlend(c.pixel, c.target, c.weight) & 0xFFFFFF, c.expected)
            << std::hex << c.pixel << " -> " << c.target << " w " << std::dec << c.weight;
}

// Every weight, every channel pair on a grid that includes both ends, with
// the three channels moving in different directions at once.
TEST(ChannelBlend, MatchesPlainFormOverSample) {
    const int32_t levels[] = {0, 1, 2, 3, 63, 64, 127, 128, 129, 191, 200, 253, 254, 255};
    int mismatches = 0;
    for (int32_t w = 0; w <= 256; ++w)
        for (int32_t a : levels)
            for (int32_t b : levels) {
                const uint32_t p = (a << 16) | (b << 8) | (255 - a);
                const uint32_t t = (b << 16) | (a << 8) | (255 - b);
                // A meaningless top byte must not leak into the channels.
                const uint32_t got = channelBlend(p | 0xAB000000u, t | 0x5C000000u, w);
                if ((got & 0xFFFFFF) != plainBlend(p, t, w)) ++mismatches;
            }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
