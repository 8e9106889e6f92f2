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
    {"1x stereo", 0.0f, true, true, false, 0x3056b58d3dc06d13ull, 0xe516456d5844e5cbull},
    {"4x stereo", 0.5f, true, true, false, 0x90b8ab11f5486857ull, 0xcdb02e71189b57a4ull},
    {"16x stereo", 1.0f, true, true, false, 0x332e8dd7f3f00ee9ull, 0x2ff849209b0c59a4ull},
    {"1x mono to both, asymmetric", 0.0f, false, true, true, 0xf12a9ee038496940ull, 0x336b5761a0211d81ull},
    {"4x mono to both, asymmetric", 0.5f, false, true, true, 0x90ff0115470d62e4ull, 0xa3fbea3099d00af8ull},
    {"16x mono to both, asymmetric", 1.0f, false, true, true, 0x5d12b06cd1c898adull, 0x2115a71d212ef0a6ull},
    {"4x stereo, asymmetric", 0.5f, true, true, true, 0xb2e9e44eb121e196ull, 0x1495b83095da3d7dull},
    {"4x stereo bypassed", 0.5f, true, false, false, 0x336703fa44076760ull, 0x44950b89554cdcc1ull},
    {"16x stereo bypassed", 1.0f, true, false, false, 0x8c2bab3f3f0f8e53ull, 0xc8727c07dfffeb23ull},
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
