#pragma once
// The response display's two curves for one engine setting, computed as the
// editor computes them: the frequency table at the oversampled period, the
// product of the PRE-EQ factors, the POST-EQ response, both in decibels.
#include <complex>
#include <cstdint>

#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/ResponseCurves.h"
#include "engine/PreampEngine.h"

namespace displaycurves {

struct Setting {
    double rate;
    int32_t osIndex;
    bool asymmetric, softClip;
    double knobs[10];  // the knobs of parameters kPreamp to kSpkRoll, as recorded
};

// 3 oversampling choices x 4 rates x 3 knob sets: the ends of every knob,
// then two sets spread over their range.
inline Setting setting(int32_t i) {
    static const double kRates[4] = {44100.0, 48000.0, 96000.0, 192000.0};
    Setting s{};
    s.osIndex = i % 3;
    s.rate = kRates[(i / 3) % 4];
    const int32_t set = i / 12;
    uint32_t seed = 2654435761u * static_cast<uint32_t>(i + 1);
    for (int k = 0; k < 10; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const double spread = static_cast<double>(seed >> 8) / 16777216.0;
        s.knobs[k] = set == 0 ? ((i + k) % 2) : static_cast<int32_t>(spread * 100.0) * 0.01;
    }
    s.asymmetric = (i % 2) == 1;
    s.softClip = (i % 4) >= 2;
    return s;
}
constexpr int32_t kSettings = 36;

// The engine's display feed as the plug-in's port shows it to the editor.
class FeedSnapshot final : public ResponseSnapshot {
public:
    explicit FeedSnapshot(const DisplayFeed& feed) : feed(feed) {}
    double oversampledPeriod() const override { return feed.axis().oversampledPeriod; }
    int32_t oversamplingIndex() const override { return feed.axis().oversamplingIndex; }
    float preEqFactor(int32_t factor, std::complex<float> z) const override { return feed.preEqFactor(factor, z); }
    float postEq(std::complex<float> z) const override { return feed.postEq(z); }

private:
    const DisplayFeed& feed;
};

inline void curves(const Setting& s, float pre[kCurvePoints], float post[kCurvePoints]) {
    PreampEngine e;
    e.enabled = 1;
    e.limiterOn = false;
    e.samplePeriod = 1.0 / s.rate;
    e.osIndex = s.osIndex;
    e.asymmetric = s.asymmetric;
    // The recorded knobs; any other at its default.
    for (int32_t p = 0; p < kNumParams; ++p)
        if (kParamTable[p].route == ParamRoute::StageKnob)
            e.setKnob(static_cast<ParamIndex>(p), kParamTable[p].defaultValue);
    for (int k = 0; k < 10; ++k) e.setKnob(static_cast<ParamIndex>(kPreamp + k), s.knobs[k]);
    if (s.softClip) e.setSoftClipCoefficient(40.81632653061224);
    e.stageDirty = PreampEngine::FullRecompute;
    e.update();
    e.displayDirty = PreampEngine::FullRecompute;
    e.snapshotDisplay();
    ResponseCurves read;
    e.display.readResponses(true, [&] { read.read(FeedSnapshot(e.display)); });
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        pre[i] = read.pre[i];
        post[i] = read.post[i];
    }
}

}  // namespace displaycurves
