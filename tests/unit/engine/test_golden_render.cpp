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
#include "tests/unit/engine/GoldenCases.h"

namespace {

using namespace golden;

struct Fnv1a {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
};

// The feed is hashed after every block when withFeed; the output always.
template <typename Sample>
uint64_t render(const Case& c, const std::vector<int>& blocks, bool withFeed) {
    auto fx = std::make_unique<PreampEffect>();
    fx->setSampleRate(static_cast<float>(kRate));
    float settings[kNumParams];
    golden::settingsOf(c, settings);
    for (int32_t i = 0; i < kNumParams; ++i) fx->parameters().set(i, settings[i]);

    const std::vector<double> src[2] = {testSignal(0), testSignal(1)};
    std::vector<Sample> in[2], out[2];
    for (int ch = 0; ch < 2; ++ch) {
        in[ch].resize(kFrames);
        out[ch].assign(kFrames, Sample(0));
        for (int t = 0; t < kFrames; ++t) in[ch][size_t(t)] = static_cast<Sample>(src[ch][size_t(t)]);
    }
    Fnv1a hash;
    PreampEngine& e = fx->engine();
    int done = 0;
    for (int b = 0; done < kFrames; ++b) {
        int n = blocks[size_t(b) % blocks.size()];
        if (n > kFrames - done) n = kFrames - done;
        Sample* ip[2] = {in[0].data() + done, in[1].data() + done};
        Sample* op[2] = {out[0].data() + done, out[1].data() + done};
        if (std::is_same<Sample, float>::value)
            fx->process(reinterpret_cast<float**>(ip), reinterpret_cast<float**>(op), n);
        else
            fx->process(reinterpret_cast<double**>(ip), reinterpret_cast<double**>(op), n);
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
