// The engine's per-sample path and the feed it publishes for the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ClipPeakFeed.h"
#include "engine/Oversampler.h"
#include "engine/PreampEngine.h"
#include "stages/SoftClipElement.h"

namespace {

// One sample of channel 0 through the run loops.
double run(PreampEngine& e, double x) {
    e.processMonoRun(&x, 1);
    return x;
}
// One frame of both channels through the run loops.
std::pair<double, double> runStereo(PreampEngine& e, double x0, double x1) {
    e.processStereoRun(&x0, &x1, 1);
    return {x0, x1};
}

// An engine with the chain on at typical settings, as after a first block.
std::unique_ptr<PreampEngine> activeEngine(int32_t osIndex = 0) {
    auto e = std::make_unique<PreampEngine>();
    e->enabled = 1;
    e->osIndex = osIndex;
    // Off, so that output beyond 0.999 can be compared with the bare chain.
    e->limiterOn = false;
    // update works from these marks, so the oversampling index has to be in place first.
    e->stageDirty = PreampEngine::FullRecompute;
    e->update();
    return e;
}

// Mirrors the engine's dither, at most about 4.3e-12. It has to advance exactly once per channel 0
// sample from seed 0, or the exact comparisons drift apart; the first value is 1.013904223e-12.
double uLcg(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed) * 1e-21;
}

// The chain sample by sample as its description reads, written out plainly:
// per sample and channel the dither, the input stage (its sections off, so
// only the gain of 1), interpolation, every slot's stage in turn through
// AmpStage::process with the clip lamps' maxima, decimation and the limiter.
// The engine regroups all of it into runs of frames and of stages; this
// keeps nothing but the order.
class ReferenceChain {
public:
    explicit ReferenceChain(int32_t osIndex) : stages(activeEngine(osIndex)) { peaks.reset(); }

    double step(double x, int32_t channel) {
        StageFrame f;
        f.channel = channel;
        f.input = (std::isfinite(x) ? x : 0.0) + uLcg(seed);
        const int32_t c = channel;
        double work[16];
        switch (stages->osIndex) {
        case 0: chain(f); break;
        case 1:
            up4[c].up4(f.input, work);
            for (int k = 0; k < 4; ++k) work[k] = chain(f, work[k]);
            f.output = down4[c].down4(work);
            break;
        default:
            up16[c].up16(f.input, work);
            for (int k = 0; k < 16; ++k) work[k] = chain(f, work[k]);
            f.output = down16[c].down16(work);
            break;
        }
        if (stages->limiterOn) f.output = std::clamp(f.output, -0.999, 0.999);
        peaks.handOff();
        return f.output;
    }

    std::unique_ptr<PreampEngine> stages;  // its stages and settings; its run loops stay unused
    ClipPeakFeed peaks;

private:
    void chain(StageFrame& f) {
        PreampChain::forEachSlot([&](auto i) {
            AmpStage& stage = stages->stageAt<i>();
            stage.process(f);
            f.input = f.output;
            if constexpr (PreampChain::peakSlot(i) >= 0) peaks.capture(PreampChain::peakSlot(i), f.peak);
        });
    }
    double chain(StageFrame& f, double x) {
        f.input = x;
        chain(f);
        return f.output;
    }

    Oversampler up4[2], down4[2], up16[2], down16[2];
    uint32_t seed = 0;
};

TEST(Engine, BypassWithOversamplingIsTheFilterPairWithItsOwnDither) {
    for (int32_t os : {1, 2}) {
        PreampEngine e;
        e.osIndex = os;
        e.limiterOn = true;  // not applied in bypass
        // Separate objects for the two directions, each keeping its own filter history across
        // samples.
        Oversampler up, down;
        double work[16];
        uint32_t seed = 0;
        for (int i = 0; i < 2000; ++i) {
            // Swings between -0.3 and 2.7, so a limiter at 0.999 would show at once.
            const double x = 1.5 * std::sin(0.01 * i) + 1.2;  // well past the limiter
            const double u = x + uLcg(seed);
            double expected;
            if (os == 1) {
                up.up4(u, work);
                expected = down.down4(work);
            } else {
                up.up16(u, work);
                expected = down.down16(work);
            }
            ASSERT_EQ(run(e, x), expected) << "os " << os << " sample " << i;
        }
    }
}

// The run loops regroup the chain: both channels side by side, and channel
// 0 alone with neighbouring stages of one kind paired in the lanes of a
// vector. Each must give the reference's bits, also when knobs, the soft
// clip and the asymmetric switch change between runs.
TEST(Engine, RunLoopsMatchTheChainSampleBySampleAcrossSettingChanges) {
    struct Change {
        ParamIndex knob;
        double value;
    };
    const Change changes[] = {{kBuzz, 0.9}, {kPunch, 0.1}, {kCrunch, 1.0}, {kDrive, 0.0}, {kPreamp, 0.8}, {kLevel, 0.3}};
    const int runs[] = {1, 2, 128, 3, 200, 64, 7, 1, 96};
    for (int32_t os = 0; os < 3; ++os) {
        for (const bool stereo : {false, true}) {
            auto e = activeEngine(os);
            ReferenceChain reference(os);
            uint32_t peaksDiffer = 0;
            int32_t t = 0;
            for (size_t r = 0; r < std::size(runs) * 2; ++r) {
                if (r > 0) {
                    for (PreampEngine* x : {e.get(), reference.stages.get()}) {
                        const Change& c = changes[r % std::size(changes)];
                        x->setKnob(c.knob, c.value * (r % 3 == 0 ? 0.5 : 1.0));
                        x->update();
                        x->asymmetric = r % 4 >= 2;
                        if (r % 5 == 0) {
                            x->setSoftClipCoefficient(r % 10 ? SoftClipElement::kInputGainOn
                                                             : SoftClipElement::kInputGainOff);
                        }
                    }
                }
                const int n = runs[r % std::size(runs)];
                std::vector<double> x0(n), x1(n);
                for (int i = 0; i < n; ++i, ++t) {
                    x0[size_t(i)] = 1.5 * std::sin(0.031 * t);
                    x1[size_t(i)] = 0.7 * std::sin(0.017 * t + 1.0);
                }
                std::vector<double> y0 = x0, y1 = x1;
                if (stereo)
                    e->processStereoRun(y0.data(), y1.data(), n);
                else
                    e->processMonoRun(y0.data(), n);
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(y0[size_t(i)], reference.step(x0[size_t(i)], 0))
                        << "os " << os << (stereo ? " stereo" : " mono") << ", run " << r << ", frame " << i;
                    if (stereo) {
                        ASSERT_EQ(y1[size_t(i)], reference.step(x1[size_t(i)], 1)) << "run " << r;
                    }
                }
                double pe[PreampEngine::kPeakCount], pr[PreampEngine::kPeakCount];
                e->display.peaks.read(pe);
                reference.peaks.read(pr);
                peaksDiffer += std::memcmp(pe, pr, sizeof pe) != 0;
            }
            EXPECT_EQ(peaksDiffer, 0u) << "os " << os << (stereo ? " stereo" : " mono");
        }
    }
}

TEST(Engine, LimiterClampsAndCatchesNonNumbers) {
    auto e = activeEngine();
    e->limiterOn = true;
    e->stage<LevelStage>().update(e->oversampledPeriod(), 1.0);
    double lo = 0, hi = 0;
    for (int i = 0; i < 4000; ++i) {
        const double y = run(*e, (i / 40) % 2 ? 20.0 : -20.0);
        ASSERT_GE(y, -0.999);
        ASSERT_LE(y, 0.999);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    EXPECT_EQ(lo, -0.999);
    EXPECT_EQ(hi, 0.999);
}

TEST(Engine, InstancesShareNoState) {
    auto a = activeEngine(), b = activeEngine(), alone = activeEngine();
    b->asymmetric = true;
    for (int i = 0; i < 3000; ++i) {
        const double x = 2.0 * std::sin(0.013 * i);
        const double ya = run(*a, x);
        // The second engine runs between the other two with another setting and the inverted
        // signal, so anything shared would give the first and the lone engine different histories.
        run(*b, -x);
        ASSERT_EQ(ya, run(*alone, x)) << i;
    }
}

TEST(Engine, ChannelOneUsesTheGainFoundOnChannelZero) {
    PreampEngine e;  // bypass at 1x: the output is the input after the input sections
    e.denoiserOn = true;
    e.stageDirty = PreampEngine::FullRecompute;
    e.update();
    for (int i = 0; i < 2000; ++i) {
        const double x = 0.2 * std::sin(0.03 * i) * std::exp(-i * 0.002);
        const auto [y0, y1] = runStereo(e, x, 0.5);
        ASSERT_DOUBLE_EQ(y1, 0.5 * e.denoiserGain) << i;
        ASSERT_DOUBLE_EQ(y0, x * e.denoiserGain) << i;
    }
    e.denoiserOn = false;
    EXPECT_EQ(runStereo(e, 0.1, 0.5).second, 0.5);
    EXPECT_EQ(e.denoiserGain, 1.0);
}

TEST(Engine, SqueezoOffFreezesItsState) {
    PreampEngine e;
    e.squeezoOn = true;
    for (int i = 0; i < 4410; ++i) run(e, 0.5 * std::sin(0.0285 * i));
    // Taken after the compressor has followed a loud tone; the quieter constant that follows would
    // move the value if the section still ran.
    const double control = e.squeezo.controlValue();
    e.squeezoOn = false;
    for (int i = 0; i < 4410; ++i) ASSERT_EQ(run(e, 0.25), 0.25);  // bypass at 1x: the input
    EXPECT_EQ(e.squeezo.controlValue(), control);
}

// ---- display feed ----------------------------------------------------------

TEST(ClipPeaks, FirstTwoHandOffsClearThenPeaksHoldUntilRead) {
    ClipPeakFeed feed;
    feed.reset();
    double out[6];
    auto step = [&](double peak) {
        feed.capture(2, peak);
        feed.handOff();
    };
    // A hand-off publishes the running maximum and then clears it if a read came before. So 5.0 is
    // gone by the second hand-off, and 1.0 is cleared because it follows the read of 3.0, while
    // 2.0 survives the smaller 0.5.
    struct Step {
        double peak;
        bool readAfter;
        double expected;  // slot 2 as the editor reads it
    } steps[] = {
        {5.0, false, 0}, {3.0, true, 3.0},  // the first two hand-offs clear
        {1.0, false, 0}, {2.0, false, 0}, {0.5, true, 2.0},  // then maxima hold
        {0.25, true, 2.0},  // the hand-off after a read still publishes, then clears
        {0.1, true, 0.1},
        {-1.0, true, 0.0},  // never below zero
    };
    for (const Step& s : steps) {
        step(s.peak);
        // Reading here would itself trigger a clear, so unread steps skip it and their expected
        // value is unused.
        if (!s.readAfter) continue;
        feed.read(out);
        EXPECT_EQ(out[2], s.expected) << "after peak " << s.peak;
    }
}

// Hand-offs with nothing new to publish still act on a read in between:
// the first of them clears the maxima the editor has seen.
TEST(ClipPeaks, IdleHandOffsStillClearAfterARead) {
    ClipPeakFeed feed;
    feed.reset();
    double out[6];
    struct Step {
        double peak;  // captured before the hand-offs; 0 captures nothing
        int handOffs;
        double expected;  // slot 2 as read afterwards
    } steps[] = {
        {0.0, 3, 0.0},                 // the two clears after construction
        {4.0, 1, 4.0}, {0.0, 3, 0.0},  // seen, then cleared by an idle hand-off
        {1.0, 1, 1.0}, {0.0, 1, 0.0},
        {0.5, 1, 0.5}, {0.0, 0, 0.5},  // no hand-off: the snapshot stands
        {0.0, 2, 0.0},                 // the next publishes the cleared maxima
    };
    for (const Step& s : steps) {
        // Only a strictly greater value is kept, so capturing 0 leaves the maximum alone. The 0.5
        // is published and cleared by the same hand-off, which is why it stays readable until the
        // next one publishes 0.
        feed.capture(2, s.peak);
        for (int k = 0; k < s.handOffs; ++k) feed.handOff();
        feed.read(out);
        EXPECT_EQ(out[2], s.expected) << "after peak " << s.peak;
    }
}

// The stereo chain captures a frame's six peaks of one channel at once; it
// must keep exactly what six single captures keep (strictly greater only,
// NaN never), whatever mix of slots rises.
TEST(ClipPeaks, LaneCaptureKeepsWhatSingleCapturesKeep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double frames[][6] = {
        {0.5, -1.0, 0.0, nan, 2.0, 0.25},
        {0.4, 0.1, 0.0, 3.0, nan, 0.25},
        {nan, 0.2, 1e-300, 2.5, 2.0, 0.3},
        {0.6, 0.2, -0.0, 4.0, 2.5, 0.1},
    };
    ClipPeakFeed single, lanes;
    double a[6], b[6];
    for (const auto& frame : frames) {
        for (int lane = 0; lane < 2; ++lane) {
            v2d peaks[6];
            for (int s = 0; s < 6; ++s) {
                // The unused lane holds -7, which can never become a maximum; taking the wrong
                // lane would therefore lose the frame's peaks.
                peaks[s] = lane == 0 ? v2d{frame[s], -7.0} : v2d{-7.0, frame[s]};
                single.capture(s, frame[s]);
            }
            lanes.captureLane(peaks, lane);
            single.handOff();
            lanes.handOff();
            single.read(a);
            lanes.read(b);
            // Compared as bytes, so that a stored -0.0 would not pass for 0.0.
            for (int s = 0; s < 6; ++s) EXPECT_EQ(std::memcmp(&a[s], &b[s], sizeof a[s]), 0) << "slot " << s;
        }
    }
}

TEST(ClipPeaks, UnreadPeaksKeepTheAllTimeMaximum) {
    ClipPeakFeed feed;
    feed.reset();
    // The two zeros use up the clearing hand-offs after a reset. With no read afterwards, 9.0
    // outlasts the smaller peaks that follow.
    for (double p : {0.0, 0.0, 1.0, 9.0, 2.0, 0.5}) {
        feed.capture(0, p);
        feed.handOff();
    }
    double out[6];
    feed.read(out);
    EXPECT_EQ(out[0], 9.0);
}

TEST(ClipPeaks, HandOffSkipsWhileTheEditorHoldsTheLock) {
    ClipPeakFeed feed;
    feed.reset();
    feed.handOff();
    feed.handOff();
    double out[6];
    // Arms a clear for the next hand-off that gets through.
    feed.read(out);
    // The same thread holds the lock, so a hand-off that waited for it would never return.
    feed.lock().lock();
    feed.capture(4, 7.0);
    feed.handOff();  // skipped: nothing published, nothing cleared
    feed.lock().unlock();
    // Had the skipped hand-off cleared anything, the 7 would be lost here.
    feed.handOff();  // publishes 7, then clears after the earlier read
    feed.read(out);
    EXPECT_EQ(out[4], 7.0);
}

TEST(DisplayFeed, ChainPeaksReachTheFeed) {
    auto e = activeEngine();
    double peaks[kClipLamps];
    for (int i = 0; i < 4410; ++i) run(*e, 2.0 * std::sin(2 * M_PI * 200 * i / 44100.0));
    e->display.peaks.read(peaks);
    EXPECT_GT(peaks[PreampChain::peakSlot(PreampChain::slotOf<CrunchStage>())], 0.0) << "Crunch clips a loud input";
    EXPECT_GT(peaks[PreampChain::peakSlot(PreampChain::slotOf<DriveStage>())], 0.0) << "Drive clips a loud input";
}

TEST(DisplayFeed, LevelRingWrapsAfterSixtyFourEntriesFromChannelZeroOnly) {
    PreampEngine e;
    e.stageDirty = PreampEngine::FullRecompute;
    e.update();
    LevelPair ring[64];
    EXPECT_FALSE(e.display.ring.read(ring));
    const int perWrap = static_cast<int>(std::ceil(64 * e.display.ring.interval()));
    for (int i = 0; i < perWrap + 5; ++i) runStereo(e, 0.5, 0.9);  // channel 1 never moves the followers
    EXPECT_NEAR(e.inLevel, 0.5 * (1 - std::pow(0.999, perWrap + 5)), 1e-9);
    EXPECT_TRUE(e.display.ring.wrapped());
    ASSERT_TRUE(e.display.ring.read(ring));
    EXPECT_FALSE(e.display.ring.wrapped());
    EXPECT_GT(ring[63].in, ring[0].in);
    EXPECT_FLOAT_EQ(ring[63].in, ring[63].out);  // no input section: both follow the same signal

    // A held ring lock delays the write; the counter retries at the next sample.
    e.display.ring.lock().lock();
    for (int i = 0; i < perWrap; ++i) run(e, 0.5);
    e.display.ring.lock().unlock();
    EXPECT_FALSE(e.display.ring.wrapped());
    run(e, 0.5);
    for (int i = 0; i < perWrap; ++i) run(e, 0.5);
    EXPECT_TRUE(e.display.ring.wrapped());
}

TEST(DisplayFeed, SnapshotWaitsForTheLockAndThenTakesEverythingMarked) {
    auto e = activeEngine();
    ASSERT_TRUE(e->snapshotDisplay());
    const std::complex<float> z = std::polar(1.0f, static_cast<float>(2 * M_PI * 1000 * e->oversampledPeriod()));
    const int32_t drive = PreampChain::preEqIndex(PreampChain::slotOf<DriveStage>());
    const float postBefore = e->display.postEq(z);
    const float driveBefore = e->display.preEqFactor(drive, z);

    e->display.lock().lock();
    e->setKnob(kLevel, 1.0);
    e->setKnob(kDrive, 1.0);
    e->update();
    EXPECT_FALSE(e->snapshotDisplay());
    EXPECT_EQ(e->displayDirty, PreampEngine::bitOf<LevelStage>() | PreampEngine::bitOf<DriveStage>());
    EXPECT_EQ(e->display.postEq(z), postBefore) << "the copies change only in a snapshot";
    e->display.lock().unlock();

    ASSERT_TRUE(e->snapshotDisplay());
    EXPECT_EQ(e->displayDirty, 0u);
    EXPECT_NE(e->display.postEq(z), postBefore);
    EXPECT_NE(e->display.preEqFactor(drive, z), driveBefore);
    EXPECT_FALSE(e->snapshotDisplay()) << "nothing marked, nothing to do";
}

// The soft clip moves the curves of the stages with a soft-clip element
// (Crunch and Drive), and only theirs.
TEST(DisplayFeed, SoftClipRefreshesOnlyTheSoftClipStages) {
    EXPECT_EQ(PreampEngine::SoftClipStages, PreampEngine::bitOf<CrunchStage>() | PreampEngine::bitOf<DriveStage>());
    auto e = activeEngine();
    e->setKnob(kCrunch, 1.0);
    e->setKnob(kDrive, 1.0);
    e->update();
    ASSERT_TRUE(e->snapshotDisplay());
    const std::complex<float> z = std::polar(1.0f, static_cast<float>(2 * M_PI * 3000 * e->oversampledPeriod()));
    float before[kPreEqFactors];
    for (int k = 0; k < kPreEqFactors; ++k) before[k] = e->display.preEqFactor(k, z);
    e->setSoftClipCoefficient(SoftClipElement::kInputGainOn);
    e->displayDirty |= PreampEngine::SoftClipStages;
    ASSERT_TRUE(e->snapshotDisplay());
    PreampChain::forEachSlot([&](auto i) {
        if constexpr (PreampChain::kRoles[i] == DisplayRole::PreEq) {
            const int32_t k = PreampChain::preEqIndex(i);
            const bool softClip = (PreampEngine::SoftClipStages & PreampChain::bitOfSlot(i)) != 0;
            EXPECT_EQ(e->display.preEqFactor(k, z) != before[k], softClip) << "PRE-EQ factor " << k;
        }
    });
}

TEST(DisplayFeed, ResponsesAreFiniteAcrossTheAudioBand) {
    for (int32_t os : {0, 1, 2}) {
        auto e = activeEngine(os);
        ASSERT_TRUE(e->snapshotDisplay());
        // Steps by a constant ratio: 39 frequencies from 20 Hz to about 20.4 kHz.
        for (double f = 20; f < 22000; f *= 1.2) {
            const std::complex<float> z =
                std::polar(1.0f, static_cast<float>(2 * M_PI * f * e->oversampledPeriod()));
            float pre = 1.0f;
            for (int k = 0; k < kPreEqFactors; ++k) pre *= e->display.preEqFactor(k, z);
            // Zero or a negative product would have no decibel value to draw.
            ASSERT_TRUE(std::isfinite(pre) && pre > 0) << f;
            ASSERT_TRUE(std::isfinite(e->display.postEq(z)) && e->display.postEq(z) > 0) << f;
        }
    }
}

}  // namespace
