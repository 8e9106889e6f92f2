// Bit-exact guard: a fixed render through the plug-in's audio callbacks must
// hash to the recorded values: the chain's output as it was when they were
// set. Any intended change of the DSP must update them deliberately, and no
// rework of the per-sample code may move a single bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr double kRate = 48000.0;
constexpr int kFrames = 96000;  // two seconds
// Uneven block sizes, so block boundaries fall everywhere.
constexpr int kBlocks[] = {256, 97, 1, 300, 64, 13};

struct Fnv1a {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
};

// Sine, a chirp from 40 Hz to 8 kHz and LCG noise per channel, peaking near 1.6.
std::vector<double> testSignal(int channel) {
    std::vector<double> v(kFrames);
    const double pi = 3.14159265358979323846;
    uint32_t seed = 2024u + 77u * static_cast<uint32_t>(channel);
    const double duration = kFrames / kRate;
    for (int t = 0; t < kFrames; ++t) {
        const double s = t / kRate;
        const double chirp = 2 * pi * (40.0 * s + (8000.0 - 40.0) * s * s / (2 * duration));
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed) / 2147483648.0 - 1.0;
        v[static_cast<size_t>(t)] = 0.8 * std::sin(2 * pi * (196.0 + 31.0 * channel) * s) +
                                    0.6 * std::sin(chirp + channel) + 0.2 * noise;
    }
    return v;
}

struct Case {
    const char* name;
    float overSmp;  // 0, 0.5, 1: 1x, 4x, 16x
    bool stereo;
    bool chainOn;
    bool asymmetric;  // also SoftClip on
    uint64_t floatHash;
    uint64_t doubleHash;
};

// The feed is hashed after every block when withFeed; the output always.
template <typename Sample>
uint64_t render(const Case& c, const std::vector<int>& blocks, bool withFeed) {
    auto fx = std::make_unique<PreampEffect>(host);
    fx->setSampleRate(static_cast<float>(kRate));
    const float settings[kNumParams] = {
        c.chainOn ? 1.0f : 0.0f, 0.9f, 0.5f, 0.7f, 0.6f, 0.7f, 0.4f, 0.6f, 0.75f, 0.5f, 0.5f,
        c.asymmetric ? 1.0f : 0.0f, c.asymmetric ? 1.0f : 0.0f, c.stereo ? 1.0f : 0.0f, 1.0f,
        c.overSmp, 1.0f, 0.5f, 1.0f, 0.9f, 0.5f, 0.9f};
    for (int32_t i = 0; i < kNumParams; ++i) fx->setParameter(i, settings[i]);

    const std::vector<double> src[2] = {testSignal(0), testSignal(1)};
    std::vector<Sample> in[2], out[2];
    for (int ch = 0; ch < 2; ++ch) {
        in[ch].resize(kFrames);
        out[ch].assign(kFrames, Sample(0));
        for (int t = 0; t < kFrames; ++t) in[ch][size_t(t)] = static_cast<Sample>(src[ch][size_t(t)]);
    }
    Fnv1a hash;
    PreampEngine& e = fx->getEngine();
    int done = 0;
    for (int b = 0; done < kFrames; ++b) {
        int n = blocks[size_t(b) % blocks.size()];
        if (n > kFrames - done) n = kFrames - done;
        Sample* ip[2] = {in[0].data() + done, in[1].data() + done};
        Sample* op[2] = {out[0].data() + done, out[1].data() + done};
        if (std::is_same<Sample, float>::value)
            fx->processReplacing(reinterpret_cast<float**>(ip), reinterpret_cast<float**>(op), n);
        else
            fx->processDoubleReplacing(reinterpret_cast<double**>(ip), reinterpret_cast<double**>(op), n);
        done += n;
        if (!withFeed) continue;
        // What the editor sees after the block: clip maxima and levels.
        double peaks[PreampEngine::kPeakCount];
        e.display.peaks.read(peaks);
        hash.add(peaks, sizeof peaks);
        hash.add(&e.inLevel, sizeof e.inLevel);
        hash.add(&e.outLevel, sizeof e.outLevel);
    }
    hash.add(out[0].data(), out[0].size() * sizeof(Sample));
    hash.add(out[1].data(), out[1].size() * sizeof(Sample));
    return hash.h;
}

const Case kCases[] = {
    {"1x stereo", 0.0f, true, true, false, 0xeb7fbc320747f84cull, 0xf460ff92ac446f21ull},
    {"4x stereo", 0.5f, true, true, false, 0x6b736a70315a07e0ull, 0x3ba712ab91125351ull},
    {"16x stereo", 1.0f, true, true, false, 0x48637c13930da546ull, 0xaec5c9a7ace9c5ddull},
    {"1x mono to both, asymmetric", 0.0f, false, true, true, 0xa7083340727fbe19ull, 0x671ea897dcd4c0c3ull},
    {"4x mono to both, asymmetric", 0.5f, false, true, true, 0x8bd7adc4cbdff838ull, 0xa1c7b5ed20b0910bull},
    {"16x mono to both, asymmetric", 1.0f, false, true, true, 0xaf71a896742968bdull, 0x6d845d17be922bull},
    {"4x stereo, asymmetric", 0.5f, true, true, true, 0x4362ac28e5e98232ull, 0xd423dba945c4b8e3ull},
    {"4x stereo bypassed", 0.5f, true, false, false, 0x409b57b3efcb3bf8ull, 0xd6a0da33b382892aull},
    {"16x stereo bypassed", 1.0f, true, false, false, 0x77c64c775c18ad81ull, 0xec00e6a87a11f094ull},
};

TEST(GoldenRender, OutputsAndFeedHashToTheRecordedValues) {
    const std::vector<int> blocks(std::begin(kBlocks), std::end(kBlocks));
    for (const Case& c : kCases) {
        const uint64_t f = render<float>(c, blocks, true), d = render<double>(c, blocks, true);
        EXPECT_EQ(f, c.floatHash) << c.name << " (float): 0x" << std::hex << f;
        EXPECT_EQ(d, c.doubleHash) << c.name << " (double): 0x" << std::hex << d;
    }
}

// The chain regroups frames into runs inside a block, in stereo and in mono;
// the output must not depend on where the host's blocks end.
TEST(GoldenRender, OutputDoesNotDependOnBlockSizes) {
    const std::vector<int> partitions[] = {{256}, {1}, {2, 3, 1, 5}, {127, 129, 7}};
    for (const Case& c : kCases) {
        if (!c.chainOn) continue;  // the paths that regroup frames
        const uint64_t expected = render<float>(c, partitions[0], false);
        for (size_t k = 1; k < std::size(partitions); ++k)
            EXPECT_EQ(render<float>(c, partitions[k], false), expected) << c.name << ", partition " << k;
    }
}

}  // namespace
