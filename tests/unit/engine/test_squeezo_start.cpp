// A new instance with the squeezo range on answers silence with silence from
// its first sample: at construction, when the compressor is switched on
// after blocks without it, and when its bias moves before it has run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

const double kQuiet = std::pow(10.0, -90.0 / 20);

using Settings = std::vector<std::pair<int32_t, float>>;

// Silent blocks in either precision; answers the output peak.
template <typename Sample>
double silentPeak(PreampEffect& fx, double seconds) {
    constexpr int kBlock = 256;
    std::vector<Sample> in0(kBlock, Sample(0)), in1(kBlock, Sample(0)), out0(kBlock), out1(kBlock);
    Sample* in[2] = {in0.data(), in1.data()};
    Sample* out[2] = {out0.data(), out1.data()};
    double peak = 0.0;
    for (long done = 0, n = std::lround(seconds * fx.sampleRate()); done < n; done += kBlock) {
        fx.process(in, out, kBlock);
        for (int i = 0; i < kBlock; ++i)
            peak = std::max({peak, std::fabs(double(out0[i])), std::fabs(double(out1[i]))});
    }
    return peak;
}

std::unique_ptr<PreampEffect> effect(const Settings& settings) {
    auto fx = std::make_unique<PreampEffect>();
    fx->setSampleRate(48000.0f);
    for (auto [index, value] : settings) fx->parameters().set(index, value);
    return fx;
}

// With the chain at full gain the compressor's gain of 8 and the chain's
// lift the engine's own dither to about -60 dBFS; there the start may be no
// louder than that floor (+6 dB), elsewhere silence is below -90 dBFS.
struct StartCase {
    const char* what;
    Settings settings;
    bool ditherAudible = false;
};

// The knobs are the parameters of continuous units.
Settings everyKnobAtOne() {
    Settings s;
    for (int32_t i = 0; i < kNumParams; ++i)
        if (kParamTable[i].units == ParamUnits::Linear || kParamTable[i].units == ParamUnits::Cubic)
            s.push_back({i, 1.0f});
    return s;
}

Settings joined(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const StartCase kStartCases[] = {
    {"chain off, OS_Level 1", {{kOsLevel, 1.0f}}},
    {"chain off, every knob at 1", everyKnobAtOne()},
    {"chain on, limiter off, OS_Level 1", {{kEnable, 1.0f}, {kLimiter, 0.0f}, {kOsLevel, 1.0f}}},
    {"chain on, limiter off, every knob at 1", joined({{kEnable, 1.0f}, {kLimiter, 0.0f}}, everyKnobAtOne()), true},
};

// The bound for silence after the start: -90 dBFS, or the settled floor.
double silenceBound(const StartCase& c, const Settings& s) {
    if (!c.ditherAudible) return kQuiet;
    auto fx = effect(s);
    silentPeak<double>(*fx, 3.0);
    return 2 * silentPeak<double>(*fx, 1.0);
}

TEST(SqueezoStart, NewInstanceIsSilentFromTheFirstSample) {
    for (const StartCase& c : kStartCases)
        for (float overSmp : {0.0f, 0.5f, 1.0f})
            for (float stereo : {0.0f, 1.0f}) {
                const Settings s = joined(c.settings, {{kOsEnab, 1.0f}, {kOverSmp, overSmp}, {kStereo, stereo}});
                const std::string what = std::string(c.what) + ", OverSmp " + std::to_string(overSmp) +
                                         ", Stereo " + std::to_string(stereo);
                const double bound = silenceBound(c, s);
                EXPECT_LT(silentPeak<float>(*effect(s), 1.0), bound) << what << " (float)";
                EXPECT_LT(silentPeak<double>(*effect(s), 1.0), bound) << what << " (double)";
            }
}

// Blocks with the compressor off, its bias moving meanwhile, then on.
TEST(SqueezoStart, SwitchedOnLaterIsSilentFromItsFirstSample) {
    for (const StartCase& c : kStartCases) {
        const Settings s = joined(c.settings, {{kStereo, 1.0f}, {kOsBias, 0.0f}});
        auto fx = effect(s);
        silentPeak<double>(*fx, 0.5);
        fx->parameters().set(kOsBias, 0.9f);
        silentPeak<double>(*fx, 0.5);
        fx->parameters().set(kOsEnab, 1.0f);
        const double bound = silenceBound(c, joined(s, {{kOsBias, 0.9f}, {kOsEnab, 1.0f}}));
        EXPECT_TRUE(fx->engine().squeezo.atRestPoint()) << c.what;
        EXPECT_LT(silentPeak<double>(*fx, 1.0), bound) << c.what;
        EXPECT_FALSE(fx->engine().squeezo.atRestPoint()) << c.what;
    }
}

}  // namespace
