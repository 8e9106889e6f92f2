#pragma once
// The golden render cases: settings, test signal and recorded hashes, shared
// by every test that renders them through one build or another.
#include <cmath>
#include <cstdint>
#include <vector>

#include "contract/Parameters.h"

namespace golden {

constexpr double kRate = 48000.0;
constexpr int kFrames = 96000;  // two seconds
// Uneven block sizes, so block boundaries fall everywhere.
constexpr int kBlocks[] = {256, 97, 1, 300, 64, 13};

// Sine, a chirp from 40 Hz to 8 kHz and LCG noise per channel, peaking near 1.6.
inline std::vector<double> testSignal(int channel) {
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

struct Setting {
    ParamIndex parameter;
    float value;
};
// What every case sets besides its own switches; every other parameter
// keeps its default. Each knob off the middle, the input sections on.
constexpr Setting kCommon[] = {
    {kPreamp, 0.9f}, {kPunch, 0.7f},   {kCrunch, 0.6f},  {kDrive, 0.7f},  {kLow, 0.4f},
    {kHigh, 0.6f},   {kLevel, 0.75f},  {kSpkReso, 0.5f}, {kSpkRoll, 0.5f}, {kLimiter, 1.0f},
    {kPsiEn, 1.0f},  {kPsiThr, 0.5f},  {kOsEnab, 1.0f},  {kOsGain, 0.9f}, {kOsBias, 0.5f},
    {kOsLevel, 0.9f},
};

inline const Case kCases[] = {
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

// The parameter values of a case, in table order.
inline void settingsOf(const Case& c, float out[kNumParams]) {
    for (int32_t i = 0; i < kNumParams; ++i) out[i] = kParamTable[i].defaultValue;
    for (const Setting& s : kCommon) out[s.parameter] = s.value;
    out[kEnable] = c.chainOn ? 1.0f : 0.0f;
    out[kAsymm] = out[kSoftClip] = c.asymmetric ? 1.0f : 0.0f;
    out[kStereo] = c.stereo ? 1.0f : 0.0f;
    out[kOverSmp] = c.overSmp;
}

}  // namespace golden
